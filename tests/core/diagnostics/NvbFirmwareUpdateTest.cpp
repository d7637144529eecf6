// The firmware update of the maker's interface against the stand-in device library: result
// codes, progress, and the restart wait on a test clock that moves the stand-in's time along, so
// no test waits in real time for the interface to go and come back.

#include "core/diagnostics/NvbFirmwareUpdate.h"
#include "support/FirmwarePackages.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

using Core::Diagnostics::FirmwareUpdateCallbacks;
using Core::Diagnostics::FirmwareVersion;
using Core::Diagnostics::NvbFirmwareUpdater;
using Core::Diagnostics::runFirmwareUpdate;
namespace Result = Core::Diagnostics::FirmwareResult;

namespace {

// Each test gets a fresh NvbStandin, whose time moves only when the updater sleeps. The fixture
// also keeps the sleeps, the progress percents and the restart count that run() records.
class NvbFirmwareUpdateTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::startLogInTemporaryFolder(); }

    // Each sleep of the procedure passes on the stand-in at once and is recorded.
    NvbFirmwareUpdater updater()
    {
        // The sleep callback replaces real waiting. Each duration is recorded and handed to
        // passTime, so even a 120-second wait for the interface ends at once.
        return NvbFirmwareUpdater(TestSupport::NvbStandin::path(), [this](std::chrono::milliseconds duration) {
            m_sleeps.push_back(static_cast<int>(duration.count()));
            m_standin.passTime(static_cast<uint32_t>(duration.count()));
        });
    }

    // Counts the sleeps of exactly ms milliseconds. The tests use it for the 250 ms, 500 ms and
    // 1500 ms waits of the procedure.
    int sleepsOf(int ms) const { return static_cast<int>(std::count(m_sleeps.begin(), m_sleeps.end(), ms)); }

    std::string version()
    {
        FirmwareVersion read;
        const int code = updater().readVersion(read);
        // A failed read turns into "code N", so a single string comparison checks either the
        // version or the result code.
        return code == Result::Ok ? read.toString().toStdString() : "code " + std::to_string(code);
    }

    // The whole procedure, recording what it reported.
    Core::Diagnostics::FirmwareUpdateOutcome run(const QByteArray& package, int waitSeconds = 120)
    {
        FirmwareUpdateCallbacks callbacks;
        callbacks.progress = [this](int percent) {
            // Any progress reported after the restart callback would mean a percent arrived after
            // the transfer had ended.
            EXPECT_EQ(m_restarting, 0) << "progress after the transfer";
            m_percents.push_back(percent);
        };
        callbacks.restarting = [this] { ++m_restarting; };
        auto worker = updater();
        // waitSeconds bounds how long the procedure waits for the interface to come back; it is
        // 120 by default.
        return runFirmwareUpdate(worker, package, callbacks, waitSeconds);
    }

    TestSupport::NvbStandin m_standin;
    std::vector<int> m_sleeps;
    std::vector<int> m_percents;
    int m_restarting = 0;
};

TEST_F(NvbFirmwareUpdateTest, ResultTextsAndProgressPercent)
{
    EXPECT_TRUE(Core::Diagnostics::firmwareResultText(Result::Ok).isEmpty());
    EXPECT_EQ(Core::Diagnostics::firmwareResultText(Result::SeveralDevices),
              "More than one device is connected. Keep only the device to be updated connected.");
    EXPECT_EQ(Core::Diagnostics::firmwareResultText(Result::NoReconnect), "The device did not reconnect in time.");
    // Codes outside the known results, such as -1, 9 and 0x200, get an empty text rather than
    // failing.
    for (int code : {-1, 9, 0x200})
        EXPECT_TRUE(Core::Diagnostics::firmwareResultText(code).isEmpty()) << code;

    struct Case {
        uint32_t done;
        uint32_t total;
        int percent;
    };
    // 0/0 and 5/0 give 0 instead of dividing by zero, and 1/3 is cut down to 33.
    // 0xFFFFFFFF/0xFFFFFFFF gives 100 and 0x80000000/0xFFFFFFFF gives 50, so done*100 must not
    // overflow in 32 bits.
    const Case cases[] = {{0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {50, 200, 25}, {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
                          {0x80000000u, 0xFFFFFFFFu, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(Core::Diagnostics::firmwareProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST_F(NvbFirmwareUpdateTest, VersionReadCodes)
{
    struct Case {
        const char* name;
        uint32_t devices;
        const char* forcedFunction; // null: none
        uint32_t forcedStatus;
        std::string result;
        bool valueAsked;
    };
    // Zero or two interfaces stop before any get_value call. A forced status on get_value still
    // counts as one read and gives the code in the table.
    const Case cases[] = {
        {"one interface", 1, nullptr, 0, "1.4.2", true},
        {"no interface", 0, nullptr, 0, "code 1", false},
        {"two interfaces", 2, nullptr, 0, "code 2", false},
        {"count fails", 1, "get_device_count", 0x2000, "code 1", false},
        {"gone during the read", 1, "get_value", 0x200, "code 1", true},
        {"read fails", 1, "get_value", 0x2000, "code 7", true},
    };
    for (const Case& c : cases) {
        // reset sets the number of connected interfaces and clears the recorded calls. That is why
        // each case's call counts start again from zero.
        m_standin.reset(c.devices);
        if (c.forcedFunction)
            m_standin.force(c.forcedFunction, c.forcedStatus);
        EXPECT_EQ(version(), c.result) << c.name;
        const auto values = m_standin.calls("get_value");
        EXPECT_EQ(values.size(), c.valueAsked ? 1u : 0u) << c.name;
        if (c.valueAsked) {
            EXPECT_EQ(values[0].rfind("get_value(1, 41, ", 0), 0u) << values[0];
            // Released after every read, whatever it gave.
            EXPECT_EQ(m_standin.calls("close_device").size(), 1u) << c.name;
        }
    }
}

TEST_F(NvbFirmwareUpdateTest, UpdateCodes)
{
    struct Case {
        const char* name;
        uint32_t devices;
        std::function<void(TestSupport::NvbStandin&)> setUp;
        QByteArray package;
        int code;
        bool transferred;
    };
    const QByteArray good = TestSupport::firmwarePackage(1, 5, 0);
    QByteArray wrongMagic = good;
    // Zeroing the first byte gives a package that must be refused as invalid.
    wrongMagic[0] = 0;
    const auto forced = [](uint32_t status) {
        return [status](TestSupport::NvbStandin& s) { s.force("update_firmware", status); };
    };
    const auto none = [](TestSupport::NvbStandin&) {};
    // transferred tells whether update_firmware was called. The package is checked first, so a bad
    // package with no interface is still InvalidPackage. The device count comes next. In-use,
    // wrong hardware and library failures show only at the transfer.
    const Case cases[] = {
        {"accepted", 1, none, good, Result::Ok, true},
        {"no interface", 0, none, good, Result::NoDevice, false},
        {"two interfaces", 2, none, good, Result::SeveralDevices, false},
        {"in use", 1, [](TestSupport::NvbStandin& s) { s.setUnavailable(0); }, good, Result::DeviceInUse, true},
        {"not a package", 1, none, wrongMagic, Result::InvalidPackage, false},
        {"no package, no interface", 0, none, wrongMagic, Result::InvalidPackage, false},
        {"empty", 1, none, QByteArray(), Result::InvalidPackage, false},
        {"library: not a package", 1, forced(0x20000), good, Result::InvalidPackage, true},
        {"other hardware", 1, none, TestSupport::firmwarePackage(1, 5, 0, 7), Result::WrongHardware, true},
        {"library: no device", 1, forced(0x200), good, Result::NoDevice, true},
        {"library: rejected", 1, forced(0x8000000), good, Result::Rejected, true},
        {"library: USB failure", 1, forced(0x2000), good, Result::CommunicationFailed, true},
        {"library: unknown code", 1, forced(0x1), good, Result::CommunicationFailed, true},
    };
    for (const Case& c : cases) {
        m_standin.reset(c.devices);
        c.setUp(m_standin);
        EXPECT_EQ(updater().update(c.package, {}), c.code) << c.name;
        const auto transfers = m_standin.calls("update_firmware");
        EXPECT_EQ(transfers.size(), c.transferred ? 1u : 0u) << c.name;
        if (c.transferred) {
            EXPECT_EQ(transfers[0], "update_firmware(null, " + std::to_string(c.package.size()) + ", 1)") << c.name;
        }
    }
}

TEST_F(NvbFirmwareUpdateTest, InterfaceComesBackWithItsNewVersion)
{
    // The bounds below follow from these times. 600 ms of 250 ms looks is at most 3 while the
    // interface is still there, and 2000 ms of 500 ms looks is at most 4 while it is away.
    m_standin.setFirmwareRestart(600, 2000);
    const auto outcome = run(TestSupport::firmwarePackage(2, 5, 7));

    EXPECT_EQ(outcome.code, Result::Ok);
    EXPECT_TRUE(outcome.versionRead);
    EXPECT_EQ(outcome.version.toString(), "2.5.7");
    // Four progress steps reach 100 before the single restart report.
    EXPECT_EQ(m_percents, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(m_restarting, 1);
    // Looked for it to go while it was there, for it to come back while it was away, then let
    // it finish starting.
    EXPECT_GE(sleepsOf(250), 1);
    EXPECT_LE(sleepsOf(250), 3);
    EXPECT_GE(sleepsOf(500), 1);
    EXPECT_LE(sleepsOf(500), 4);
    ASSERT_FALSE(m_sleeps.empty());
    // The last wait, 1500 ms, lets the interface finish starting before its new version is read.
    EXPECT_EQ(m_sleeps.back(), 1500);
    EXPECT_EQ(version(), "2.5.7");
}

TEST_F(NvbFirmwareUpdateTest, InterfaceThatNeverDropsOffIsLookedForAfterTenSeconds)
{
    m_standin.setFirmwareRestart(TestSupport::NvbStandin::kForever, 0);
    const auto outcome = run(TestSupport::firmwarePackage(1, 6, 0));

    EXPECT_EQ(outcome.code, Result::Ok);
    EXPECT_TRUE(outcome.versionRead);
    EXPECT_EQ(outcome.version.toString(), "1.6.0");
    // Forty looks of 250 ms make 10 seconds. After that the interface is treated as gone and is
    // found again at once, so no 500 ms looks follow, only the 1500 ms wait.
    std::vector<int> expected(40, 250);
    expected.push_back(1500);
    EXPECT_EQ(m_sleeps, expected);
}

TEST_F(NvbFirmwareUpdateTest, InterfaceThatNeverComesBackRunsOutOfTime)
{
    struct Case {
        int seconds;
        int looks;
    };
    // The number of 500 ms looks is what fits in the wait: 120 s gives 240, 3 s gives 6, and 0 s
    // gives none.
    for (const Case& c : {Case{120, 240}, Case{3, 6}, Case{0, 0}}) {
        m_standin.reset(1);
        m_sleeps.clear();
        m_restarting = 0;
        // The interface drops off at once and never returns. So there are no 250 ms looks and no
        // 1500 ms wait, and the outcome has no version.
        m_standin.setFirmwareRestart(0, TestSupport::NvbStandin::kForever);
        const auto outcome = run(TestSupport::firmwarePackage(1, 6, 0), c.seconds);

        EXPECT_EQ(outcome.code, Result::NoReconnect) << c.seconds;
        EXPECT_FALSE(outcome.versionRead) << c.seconds;
        EXPECT_EQ(m_restarting, 1) << c.seconds;
        EXPECT_EQ(sleepsOf(250), 0) << c.seconds;
        EXPECT_EQ(sleepsOf(500), c.looks) << c.seconds;
        EXPECT_EQ(sleepsOf(1500), 0) << c.seconds;
        // The interface is still gone after the timeout, so reading the version gives code 1.
        EXPECT_EQ(version(), "code 1") << c.seconds;
    }
}

TEST_F(NvbFirmwareUpdateTest, FailedTransferKeepsTheOldFirmwareAndDoesNotWait)
{
    // The transfer fails with the rejected code after two of its four progress steps. After that
    // there is no restart report and no waiting at all.
    m_standin.failFirmwareUpdate(0x8000000, 2);
    const auto outcome = run(TestSupport::firmwarePackage(3, 0, 0));

    EXPECT_EQ(outcome.code, Result::Rejected);
    EXPECT_FALSE(outcome.versionRead);
    EXPECT_EQ(m_percents, (std::vector<int>{25, 50}));
    EXPECT_EQ(m_restarting, 0);
    EXPECT_TRUE(m_sleeps.empty());
    // 1.4.2 is what the interface reported before the update, as in the version-read test, so the
    // old firmware is still in place.
    EXPECT_EQ(version(), "1.4.2");
}

TEST_F(NvbFirmwareUpdateTest, NoInterfaceOrTwoStopBeforeTheTransfer)
{
    // A fresh fixture per test keeps m_restarting at 0. m_percents is cleared so the second pass
    // checks only its own progress.
    for (uint32_t devices : {0u, 2u}) {
        m_standin.reset(devices);
        m_percents.clear();
        const auto outcome = run(TestSupport::firmwarePackage(3, 0, 0));
        EXPECT_EQ(outcome.code, devices == 0 ? Result::NoDevice : Result::SeveralDevices);
        EXPECT_FALSE(outcome.versionRead);
        EXPECT_TRUE(m_percents.empty());
        EXPECT_EQ(m_restarting, 0);
        EXPECT_TRUE(m_standin.calls("update_firmware").empty());
    }
}

TEST_F(NvbFirmwareUpdateTest, MissingLibraryFindsNoDevice)
{
    NvbFirmwareUpdater missing("/nonexistent/libtarvo_device_lib.so");
    EXPECT_FALSE(missing.loadError().empty());
    FirmwareVersion read;
    // A library that cannot be loaded counts as no device found, both for reading the version and
    // for updating.
    EXPECT_EQ(missing.readVersion(read), Result::NoDevice);
    EXPECT_EQ(missing.update(TestSupport::firmwarePackage(1, 0, 0), {}), Result::NoDevice);
}

} // namespace
