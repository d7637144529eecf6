// The device back-end against the stand-in of the maker's device library: what it hands the
// library, how the library's codes and buffers come back, and the device's keep-alive.

#include "core/diagnostics/NvbDiagBackend.h"
#include "core/projects/DiagnosticsConfig.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Drivers::DiagResult;
using Drivers::DiagStatus;
using Drivers::NvbDiagBackend;
using Bytes = std::vector<uint8_t>;
using Level = TestSupport::LogCapture::Level;

namespace {

// Each test gets a fresh NvbStandin and its own NvbApi on the same library file. That lets it open
// channels and read frames beside the backend under test, which loads the library by itself.
class NvbDiagBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging is started in a temporary folder before anything else, so the backend's warnings
        // can be captured. The ASSERTs end the test at once if the library cannot be opened or its
        // functions cannot be resolved.
        TestSupport::startLogInTemporaryFolder();
        ASSERT_TRUE(m_library.open(TestSupport::NvbStandin::path()));
        ASSERT_TRUE(m_api.resolve(m_library)) << m_library.lastError();
    }

    // Opens CAN channel n (library channel n) of the first interface.
    void openChannel(uint8_t channel) { ASSERT_EQ(m_api.initialize(channel, 500000), 0u); }

    // The preset is the default one except for its channel. That channel must already be opened
    // through openChannel, or configure reports NotConnected. A failed configure is only recorded
    // by EXPECT, and the backend is still returned, so the later checks show what went wrong.
    std::unique_ptr<NvbDiagBackend> configured(uint8_t channel = 1)
    {
        auto backend = std::make_unique<NvbDiagBackend>(1, TestSupport::NvbStandin::path());
        Core::Models::EcuPreset preset;
        preset.channel = channel;
        EXPECT_EQ(backend->configure(preset).status, DiagStatus::Positive);
        return backend;
    }

    // Frames that reached `channel` from the bus, by polling.
    std::vector<Drivers::NvbCanFrame> received(uint8_t channel)
    {
        std::vector<Drivers::NvbCanFrame> frames;
        Drivers::NvbCanFrame frame;
        Drivers::NvbTimestamp time;
        // Reads until can_read stops returning Ok, so each call empties the channel's queue.
        // Calling it once before a wait discards frames received earlier.
        while (m_api.can_read(channel, &frame, &time) == Drivers::NvbStatus::Ok)
            frames.push_back(frame);
        return frames;
    }

    TestSupport::NvbStandin m_standin;
    Drivers::SharedLibrary m_library;
    Drivers::NvbApi m_api;
};

TEST_F(NvbDiagBackendTest, LibraryCodesBecomeStatuses)
{
    struct Case {
        uint32_t code;
        DiagStatus status;
        const char* errorText; // null: none expected
    };
    // Each library code is paired with the status and error text it must give. Positive and
    // Negative carry no text. The last code, 0x12345678, matches none of the others and gives
    // Error with an empty text.
    const Case cases[] = {
        {0x0, DiagStatus::Positive, nullptr},
        {0x2000000, DiagStatus::Positive, nullptr},
        {0x100000, DiagStatus::Negative, nullptr},
        {0x200000, DiagStatus::Timeout, "Response timeout"},
        {0x400000, DiagStatus::Busy, "Device busy"},
        {0x20000, DiagStatus::Mismatch, "Invalid or mismatching data"},
        {0x4000000, DiagStatus::NotConnected, "Not connected"},
        {0x8000000, DiagStatus::NotSupported, "Rejected by the device"},
        {0x8000, DiagStatus::InvalidRequest, "Invalid request"},
        {0x2000, DiagStatus::Error, "USB transfer failed"},
        {0x1, DiagStatus::Error, "Invalid parameter"},
        {0x12345678, DiagStatus::Error, ""},
    };
    openChannel(1);
    auto backend = configured();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NvbDiagBackend::statusFromCode(c.code), c.status);

        // With the ECU's bytes, as the library hands them back.
        const Bytes reply{0x7F, 0x22, 0x31};
        // Each code is checked twice. Here a reply of 7F 22 31 is queued on channel 1 with the
        // code, and the bytes must come back unchanged whatever the status is.
        m_standin.queueUdsReply(1, reply, c.code);
        DiagResult result = backend->request({0x22, 0xF1, 0x90}, false);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.response, reply);
        // The NRC is taken from the third byte only when the status is Negative. For example, code
        // 0x100000 with these bytes gives nrc 0x31, while code 0x0 with the same bytes gives 0.
        EXPECT_EQ(result.nrc, c.status == DiagStatus::Negative ? 0x31 : 0);
        EXPECT_EQ(result.errorText, c.errorText ? c.errorText : "");

        // Without any bytes received.
        m_standin.force("uds_request", c.code, 0, 1);
        // The forced call returns the code with nothing received. The status must still follow the
        // code, and with no third byte nrc stays 0 even for Negative.
        result = backend->request({0x22, 0xF1, 0x90}, false);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.response.empty());
        EXPECT_EQ(result.nrc, 0);
    }
}

TEST_F(NvbDiagBackendTest, ResponsesAreCutToTheBufferAndShortNegativesHaveNoCode)
{
    openChannel(1);
    auto backend = configured();
    struct Case {
        size_t length;
        uint32_t code;
        size_t kept;
    };
    // The backend keeps at most 4096 bytes. Replies of 4097 and 10000 bytes are cut to 4096, and
    // replies of 4095, 4096 and 1 byte are kept whole.
    const Case cases[] = {{4095, 0, 4095}, {4096, 0, 4096}, {4097, 0, 4096}, {10000, 0, 4096}, {1, 0, 1}};
    for (const Case& c : cases) {
        Bytes reply(c.length);
        // Filling byte i with i*13 (mod 256) makes each prefix differ from a shifted or zeroed
        // copy. A cut at the wrong place therefore shows up in the comparison.
        for (size_t i = 0; i < reply.size(); ++i)
            reply[i] = static_cast<uint8_t>(i * 13);
        m_standin.queueUdsReply(1, reply, c.code);
        const DiagResult result = backend->request({0x22, 0xF1, 0xA0}, false);
        EXPECT_EQ(result.status, DiagStatus::Positive);
        EXPECT_EQ(result.response, Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(c.kept)))
            << c.length;
    }

    // A negative reply of only two bytes has no code byte, so nrc stays 0. Code 0x100000 still
    // maps to Negative with no error text.
    m_standin.queueUdsReply(1, {0x7F, 0x22}, 0x100000);
    const DiagResult shortNegative = backend->request({0x22, 0xF1, 0x90}, false);
    EXPECT_EQ(shortNegative.status, DiagStatus::Negative);
    EXPECT_EQ(shortNegative.response, Bytes({0x7F, 0x22}));
    EXPECT_EQ(shortNegative.nrc, 0);
    EXPECT_TRUE(shortNegative.errorText.empty());

    // The echoing ECU of the stand-in answers what is not queued.
    const DiagResult echoed = backend->request({0x10, 0x03}, false);
    EXPECT_EQ(echoed.status, DiagStatus::Positive);
    EXPECT_EQ(echoed.response, Bytes({0x50, 0x03}));
}

TEST_F(NvbDiagBackendTest, ErrorTextFillingTheWholeBufferIsReadWithinIt)
{
    openChannel(1);
    auto backend = configured();
    // An error text of exactly 256 characters fills the library's text buffer and must come back
    // whole. The shorter text read next must come back without any of the earlier 'x' characters.
    const std::string full(256, 'x');
    m_standin.setErrorText(0x200000, full);
    m_standin.force("uds_request", 0x200000, 0, 1);
    EXPECT_EQ(backend->request({0x3E, 0x00}, false).errorText, full);

    m_standin.setErrorText(0x200000, "Late");
    m_standin.force("uds_request", 0x200000, 0, 1);
    EXPECT_EQ(backend->request({0x3E, 0x00}, false).errorText, "Late");
}

TEST_F(NvbDiagBackendTest, ConfigureHandsTheAddressingToTheLibrary)
{
    openChannel(1);
    // Channel 2 must be open as well, because the preset moves the backend onto it.
    openChannel(2);
    NvbDiagBackend backend(1, TestSupport::NvbStandin::path());
    Core::Models::EcuPreset preset;
    preset.name = "Body";
    preset.channel = 2;
    preset.requestId = 0x18DA10F1;
    preset.responseId = 0x18DAF110;
    preset.functionalId = 0;
    preset.extendedId = true;
    preset.p2TimeoutMs = 2500;
    preset.txPadding = false;
    preset.padByte = 0x55;
    preset.fcBlockSize = 0;
    preset.fcStMin = 20;
    preset.nBsMs = 1500;
    preset.nCrMs = 65535;
    // Clearing the recorded calls leaves only configure's own library call to check.
    m_standin.clearCalls();
    const DiagResult result = backend.configure(preset);
    EXPECT_EQ(result.status, DiagStatus::Positive);
    EXPECT_TRUE(result.response.empty());
    EXPECT_TRUE(result.errorText.empty());
    EXPECT_EQ(backend.channel(), 2);

    // The record must be exactly these twelve 32-bit values, 48 bytes in native byte order. For
    // example, extendedId true becomes 1 in the fourth value and txPadding false becomes 0 in the
    // seventh.
    const uint32_t expected[12] = {0x18DA10F1, 0x18DAF110, 0, 1, 2500, 1, 0, 0x55, 0, 20, 1500, 65535};
    const Bytes record = m_standin.lastRecord("uds_set_config");
    ASSERT_EQ(record.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(record.data(), expected, sizeof(expected)), 0);
    ASSERT_EQ(m_standin.calls("uds_set_config").size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with check. It shows the configuration went to channel 2,
    // the preset's channel.
    EXPECT_EQ(m_standin.calls("uds_set_config")[0].rfind("uds_set_config(2, ", 0), 0u);

    // Defaults: 11-bit OBD addressing with padding.
    const auto defaults = NvbDiagBackend::parameterTable(Core::Models::EcuPreset());
    // A default preset gives 11-bit ids 7E0, 7E8 and 7DF, with padding on and pad byte CC.
    EXPECT_EQ(defaults, (NvbDiagBackend::ParameterTable{0x7E0, 0x7E8, 0x7DF, 0, 1000, 1, 1, 0xCC, 8, 0, 1000, 1000}));

    // Requests follow the configured channel, physical or functional.
    m_standin.clearCalls();
    EXPECT_EQ(backend.request({0x3E, 0x00}, true).status, DiagStatus::Positive);
    EXPECT_EQ(backend.request({0x3E, 0x00}, false).status, DiagStatus::Positive);
    const auto requests = m_standin.calls("uds_request");
    ASSERT_EQ(requests.size(), 2u);
    // The fourth argument follows the functional flag, 1 for true and 0 for false. 4096 is the
    // response buffer size behind the cut seen in the earlier test.
    EXPECT_EQ(requests[0], "uds_request(2, 3e00, 2, 1, out, 4096, out)");
    EXPECT_EQ(requests[1], "uds_request(2, 3e00, 2, 0, out, 4096, out)");
}

TEST_F(NvbDiagBackendTest, FailedConfigureCarriesTheLibraryTextAndIsLogged)
{
    TestSupport::LogCapture log;
    NvbDiagBackend backend(1, TestSupport::NvbStandin::path());
    Core::Models::EcuPreset preset;

    // Channel not open.
    DiagResult result = backend.configure(preset);
    EXPECT_EQ(result.status, DiagStatus::NotConnected);
    EXPECT_EQ(result.errorText, "Not connected");

    // Success after response pending still reports the text.
    openChannel(1);
    // A forced positive code after response pending still gives Positive, but it keeps the
    // library's text. Both this call and the earlier one are logged as warnings with the hex code
    // and the CAN channel.
    m_standin.force("uds_set_config", 0x2000000, 0, 1);
    result = backend.configure(preset);
    EXPECT_EQ(result.status, DiagStatus::Positive);
    EXPECT_EQ(result.errorText, "Positive response after response pending");

    EXPECT_TRUE(log.contains(Level::Warning, "[NvbDiagBackend] uds_set_config CAN1 failed: 0x4000000 Not connected"));
    EXPECT_TRUE(log.contains(
        Level::Warning, "[NvbDiagBackend] uds_set_config CAN1 failed: 0x2000000 Positive response after response pending"));

    // A channel number the library's byte cannot carry is refused, not wrapped.
    preset.channel = 257;
    m_standin.clearCalls();
    EXPECT_EQ(backend.configure(preset).status, DiagStatus::InvalidRequest);
    EXPECT_TRUE(m_standin.calls("uds_set_config").empty());
    EXPECT_EQ(backend.channel(), 1);
}

TEST_F(NvbDiagBackendTest, RequestWithoutOpenChannelIsNotConnected)
{
    NvbDiagBackend backend(1, TestSupport::NvbStandin::path());
    const DiagResult result = backend.request({0x10, 0x01}, false);
    EXPECT_EQ(result.status, DiagStatus::NotConnected);
    EXPECT_TRUE(result.response.empty());
    EXPECT_EQ(result.errorText, "Not connected");
    // The keep-alive cannot be started either while no channel is open.
    EXPECT_FALSE(backend.setTesterPresent(2000));
}

TEST_F(NvbDiagBackendTest, DeviceRunsTheKeepAliveUntilTheBackEndGoes)
{
    openChannel(1);
    openChannel(2);
    auto backend = configured(1);
    // Drops whatever channel 2 has received so far, so the frames collected below come from the
    // keep-alive.
    received(2);
    ASSERT_TRUE(backend->setTesterPresent(20));
    // testerPresentMs reports the period NvbStandin holds for channel 1, so the device itself runs
    // the keep-alive.
    EXPECT_EQ(m_standin.testerPresentMs(1), 20u);

    // Tester present 3E 80 to the functional id, padded with CC, seen by the other channel.
    std::vector<Drivers::NvbCanFrame> frames;
    // With a 20 ms period, two frames arrive long before the limit. The 10-second deadline only
    // keeps a hung test from running forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto& frame : received(2))
            frames.push_back(frame);
    }
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 0x7DFu);
    EXPECT_EQ(frames[0].flags, 0);
    // A single CAN frame: the length byte 02, then 3E 80, padded to eight bytes with CC, the
    // default preset's pad byte.
    EXPECT_EQ(Bytes(frames[0].data, frames[0].data + frames[0].length),
              Bytes({0x02, 0x3E, 0x80, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));

    // A period of 0 stops the keep-alive, and a later nonzero period starts it again with the new
    // value.
    ASSERT_TRUE(backend->setTesterPresent(0));
    EXPECT_EQ(m_standin.testerPresentMs(1), 0u);
    ASSERT_TRUE(backend->setTesterPresent(1000));
    EXPECT_EQ(m_standin.testerPresentMs(1), 1000u);

    m_standin.clearCalls();
    // Destroying the backend must stop the device's keep-alive with exactly one
    // uds_tester_present(1, 0) call.
    backend.reset();
    EXPECT_EQ(m_standin.testerPresentMs(1), 0u);
    EXPECT_EQ(m_standin.calls("uds_tester_present"), std::vector<std::string>{"uds_tester_present(1, 0)"});
}

TEST_F(NvbDiagBackendTest, KeepAliveRunsWhileRequestsGoOnAnotherThread)
{
    openChannel(1);
    // The unique_ptr becomes a shared_ptr so that the worker lambda shares ownership of the
    // backend with this thread.
    std::shared_ptr<NvbDiagBackend> backend = configured(1);
    std::thread worker([backend] {
        Core::Models::EcuPreset preset;
        for (int i = 0; i < 200; ++i) {
            backend->configure(preset);
            backend->request({0x3E, 0x00}, false);
        }
    });
    for (int i = 0; i < 200; ++i)
        backend->setTesterPresent(i % 2 ? 0 : 500);
    worker.join();
    EXPECT_TRUE(backend->setTesterPresent(0));
}

TEST(NvbDiagBackendLoading, MissingLibraryFailsEveryOperationWithItsReason)
{
    TestSupport::startLogInTemporaryFolder();
    // An absolute path to no file and a bare file name both fail to load. The error text must name
    // the file, and request and setTesterPresent must fail with the same reason as configure.
    for (const std::string path : {"/nonexistent/libtarvo_device_lib.so", "libtarvo_device_lib.so"}) {
        NvbDiagBackend backend(1, path);
        const DiagResult configured = backend.configure(Core::Models::EcuPreset());
        EXPECT_EQ(configured.status, DiagStatus::Error);
        EXPECT_NE(configured.errorText.find("libtarvo_device_lib.so"), std::string::npos) << configured.errorText;
        const DiagResult requested = backend.request({0x3E, 0x00}, false);
        EXPECT_EQ(requested.status, DiagStatus::Error);
        EXPECT_EQ(requested.errorText, configured.errorText);
        EXPECT_FALSE(backend.setTesterPresent(2000));
    }
}

} // namespace
