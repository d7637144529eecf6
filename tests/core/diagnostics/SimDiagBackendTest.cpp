/*
 * Drives a simulated UDS ECU with raw request bytes and checks each reply, status and negative
 * response code. Table-driven scenarios feed one fresh backend a Step at a time through
 * expectStep, so each step depends on the session, security and download state left by the steps
 * before it. bytesOf turns hex text into bytes and splices in the ECU's seed and key. The download
 * tests build transfer, erase and CRC-check requests with small helpers, then compare the ECU's
 * check with a zlib CRC-32 of the bytes they expect it to hold. Separate tests cover the
 * constructor delays, memory growth during a large download, and a request arriving while another
 * runs on a second thread.
 */
#include "HexText.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "core/diagnostics/UdsTexts.h"

#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Drivers::DiagResult;
using Drivers::DiagStatus;
using Drivers::SimDiagBackend;
using Bytes = std::vector<uint8_t>;

namespace {

using TestSupport::hexOf;

// Hex text with the placeholders SEED and KEY for the simulated ECU's seed and expected key.
Bytes bytesOf(std::string text)
{
    // Only the first occurrence of a word is replaced, so a text can use each placeholder once.
    // The bytes are rendered with hexOf, in the same spaced hex form the tests compare against.
    const auto replace = [&text](const std::string& word, const SimDiagBackend::Seed& bytes) {
        const size_t at = text.find(word);
        if (at != std::string::npos)
            text.replace(at, word.size(), hexOf(Bytes(bytes.begin(), bytes.end())));
    };
    // SEED is replaced before KEY. Hex digits never contain K or Y, so the inserted seed cannot
    // create a false KEY match.
    replace("SEED", SimDiagBackend::seed());
    replace("KEY", SimDiagBackend::keyForSeed(SimDiagBackend::seed()));
    Bytes bytes;
    // An empty text skips parsing and yields no bytes, which is how expectStep expects "no
    // response". Bad hex is recorded as a failure, but the vector is still returned as the parser
    // left it.
    if (!text.empty() && !Core::Diagnostics::parseHexBytes(QString::fromStdString(text), bytes))
        ADD_FAILURE() << "bad hex in test: " << text;
    return bytes;
}

// a is taken by value, so the caller's vector is copied and extended. This lets calls nest, as in
// requestDownload.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Most significant byte first: 0x12345678 gives 12 34 56 78. This matches the address, size and
// CRC fields in the requests below.
Bytes bigEndian32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

uint32_t crc32Of(const Bytes& bytes)
{
    // crc32(0, Z_NULL, 0) gives zlib's starting value, so an empty vector yields the CRC of no
    // data. That is what the erase-everything check expects.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Turns statuses into names so a mismatch in expectStep prints readable text. Every status not
// listed prints as "other", so two different unlisted statuses would compare equal.
const char* statusName(DiagStatus status)
{
    switch (status) {
    case DiagStatus::Positive: return "Positive";
    case DiagStatus::Negative: return "Negative";
    case DiagStatus::Busy: return "Busy";
    case DiagStatus::InvalidRequest: return "InvalidRequest";
    default: return "other";
    }
}

// One request and what the ECU must answer; an empty `response` expects no response at all.
struct Step {
    // Hex text of the request, which may contain SEED or KEY.
    const char* request;
    // Expected reply in hex. For Negative steps the third byte is the expected NRC.
    const char* response;
    DiagStatus status;
};

// Single letters keep the scenario rows short.
constexpr DiagStatus P = DiagStatus::Positive;
constexpr DiagStatus N = DiagStatus::Negative;

struct Scenario {
    // Becomes the gtest parameter name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::vector<Step> steps;
};

void expectStep(SimDiagBackend& ecu, const Step& step, size_t index)
{
    // Every scenario step is sent with the functional flag off.
    const DiagResult result = ecu.request(bytesOf(step.request), false);
    const Bytes expected = bytesOf(step.response);
    EXPECT_EQ(hexOf(result.response), hexOf(expected)) << "step " << index << ": " << step.request;
    EXPECT_EQ(statusName(result.status), statusName(step.status)) << "step " << index << ": " << step.request;
    // For negative steps the NRC is the third byte of the expected 7F reply, e.g. "7F 27 35" gives
    // 0x35. Positive steps must report 0. at(2) throws if a Negative step's reply is shorter than
    // three bytes.
    const uint8_t nrc = step.status == N ? expected.at(2) : 0;
    EXPECT_EQ(result.nrc, nrc) << "step " << index << ": " << step.request;
    // Negative replies are protocol answers, not transport errors, so errorText stays empty for
    // them too.
    EXPECT_TRUE(result.errorText.empty());
}

class SimEcuScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(SimEcuScenario, AnswersEachRequestInTurn)
{
    // Both delays are zero, so scenarios run without waiting. Each scenario gets its own backend,
    // so state carries from step to step but never between scenarios.
    SimDiagBackend ecu(0, 0);
    const std::vector<Step>& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i)
        expectStep(ecu, steps[i], i);
}

// The tables show these rules. A positive reply's first byte is the service byte plus 0x40 (10
// gives 50, 22 gives 62). A sub-function with its top bit set, like 3E 80, gets no bytes but still
// reports Positive, while negative replies are always sent. A wrong key uses up the seed, so the
// correct KEY then gets 24 instead of 35. A new RequestDownload makes the next block counter 01
// again.
INSTANTIATE_TEST_SUITE_P(
    Services, SimEcuScenario,
    ::testing::Values(
        Scenario{"Sessions",
                 {{"22 F1 86", "62 F1 86 01", P},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"22 F1 86", "62 F1 86 03", P},
                  {"10 02", "50 02 00 32 01 F4", P},
                  {"22 F1 86", "62 F1 86 02", P},
                  {"10 04", "7F 10 12", N},
                  {"10 00", "7F 10 12", N},
                  {"10 03 00", "7F 10 13", N},
                  {"10", "7F 10 13", N},
                  {"11 01", "51 01", P},
                  {"22 F1 86", "62 F1 86 01", P},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"11 03", "51 03", P},
                  {"22 F1 86", "62 F1 86 01", P},
                  {"11 02", "7F 11 12", N},
                  {"11 01 00", "7F 11 12", N},
                  {"11", "7F 11 12", N}}},
        Scenario{"SecurityAccess",
                 {{"27 01", "7F 27 7F", N},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"27", "7F 27 13", N},
                  {"27 02 KEY", "7F 27 24", N},
                  {"27 03", "7F 27 12", N},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 00 00 00 00", "7F 27 35", N},
                  {"27 02 KEY", "7F 27 24", N},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 KEY 00", "7F 27 35", N},
                  {"27 01", "67 01 SEED", P},
                  {"27 02", "7F 27 35", N},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 KEY", "67 02", P},
                  {"27 01", "67 01 00 00 00 00", P},
                  {"27 02 KEY", "67 02", P}}},
        Scenario{"ResetLocksButKeepsTheRequestedSeed",
                 {{"10 03", "50 03 00 32 01 F4", P},
                  {"27 01", "67 01 SEED", P},
                  {"11 01", "51 01", P},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"27 02 KEY", "67 02", P},
                  {"11 03", "51 03", P},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"27 01", "67 01 SEED", P}}},
        Scenario{"DefaultSessionForgetsTheSeed",
                 {{"10 03", "50 03 00 32 01 F4", P},
                  {"27 01", "67 01 SEED", P},
                  {"10 01", "50 01 00 32 01 F4", P},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"27 02 KEY", "7F 27 24", N}}},
        Scenario{"WriteVinNeedsUnlocking",
                 {{"2E F1 90 57 56 57 5A 5A 5A 31 4B 5A 42 57 31 32 33 34 35 36", "7F 2E 33", N},
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 KEY", "67 02", P},
                  {"2E F1 90 57 56 57 5A 5A 5A 31 4B 5A 42 57 31 32 33 34 35 36", "6E F1 90", P},
                  {"22 F1 90", "62 F1 90 57 56 57 5A 5A 5A 31 4B 5A 42 57 31 32 33 34 35 36", P},
                  {"2E F1 90 41", "7F 2E 13", N},
                  {"2E F1 8C 41 42", "7F 2E 31", N},
                  {"2E F1", "7F 2E 13", N},
                  {"10 01", "50 01 00 32 01 F4", P},
                  {"2E F1 90 57 56 57 5A 5A 5A 31 4B 5A 42 57 31 32 33 34 35 36", "7F 2E 33", N}}},
        Scenario{"DataIdentifiers",
                 {{"22 F1 90", "62 F1 90 49 46 58 45 45 4A 42 59 44 46 53 5A 34 31 31 31 33", P},
                  {"22 F1 8C", "62 F1 8C 53 4E 2D 30 30 30 31", P},
                  {"22 F1 87", "7F 22 31", N},
                  {"22 F1 89", "7F 22 31", N},
                  {"22 F1", "7F 22 13", N},
                  {"22 F1 90 F1 8C", "7F 22 13", N}}},
        Scenario{"TroubleCodes",
                 {{"19 02 08", "59 02 FF 01 23 45 09 C0 73 00 08 9A BC 01 2F", P},
                  {"19 02 04", "59 02 FF 9A BC 01 2F", P},
                  {"19 02 01", "59 02 FF 01 23 45 09 9A BC 01 2F", P},
                  {"19 02 40", "59 02 FF", P},
                  {"19 01 FF", "7F 19 12", N},
                  {"19 02", "7F 19 12", N},
                  {"14 FF FF", "7F 14 13", N},
                  {"14 FF FF FF", "54", P},
                  {"19 02 FF", "59 02 FF", P}}},
        Scenario{"SuppressedPositiveResponses",
                 {{"3E 80", "", P},
                  {"3E 81", "7F 3E 12", N},
                  {"10 83", "", P},
                  {"22 F1 86", "62 F1 86 03", P},
                  {"27 81", "", P},
                  {"85 82", "", P},
                  {"28 83 01", "", P},
                  {"31 81 02 03", "", P},
                  {"11 82", "7F 11 12", N},
                  {"27 82", "7F 27 35", N},
                  {"22 F1 8C", "62 F1 8C 53 4E 2D 30 30 30 31", P}}},
        Scenario{"OtherServices",
                 {{"3E 00", "7E 00", P},
                  {"3E 00 00", "7F 3E 12", N},
                  {"3E", "7F 3E 12", N},
                  {"28 03 01", "68 03", P},
                  {"28 03", "7F 28 13", N},
                  {"85 02", "C5 02", P},
                  {"85", "7F 85 13", N},
                  {"2F F1 90 03", "7F 2F 11", N},
                  {"23", "7F 23 11", N},
                  {"31 01 02 03", "71 01 02 03 00", P},
                  {"31 01 FF 01", "71 01 FF 01 00", P},
                  {"31 02 FF 00", "7F 31 31", N},
                  {"31 01 12 34", "7F 31 31", N},
                  {"31 01 FF", "7F 31 13", N}}},
        Scenario{"DownloadChecks",
                 {{"34 00 44 00 00 10 00 00 00 00 10", "7F 34 22", N},
                  {"10 02", "50 02 00 32 01 F4", P},
                  {"34 00 44 00 00 10 00 00 00 00 10", "7F 34 33", N},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 KEY", "67 02", P},
                  {"34 00", "7F 34 13", N},
                  {"34 00 05 00 00 10 00 00", "7F 34 31", N},
                  {"34 00 50 00 00 10 00 00", "7F 34 31", N},
                  {"34 00 44 00 00 10 00 00 00 10", "7F 34 31", N},
                  {"34 00 44 00 00 10 00 00 00 00 00", "7F 34 31", N},
                  {"34 00 44 FF FF FF 00 00 00 01 01", "7F 34 31", N},
                  {"36 01 AA", "7F 36 24", N},
                  {"37", "7F 37 24", N},
                  {"36", "7F 36 13", N},
                  {"34 00 11 00 04", "74 20 04 02", P},
                  {"36 02 AA BB", "7F 36 73", N},
                  {"36 00 AA BB", "7F 36 73", N},
                  {"36 01 AA BB", "76 01", P},
                  {"36 01 AA BB", "76 01", P},
                  {"37", "7F 37 24", N},
                  {"36 02 CC DD EE", "7F 36 71", N},
                  {"36 02 CC DD", "76 02", P},
                  {"31 01 FF 01 BA 74 3A 46", "71 01 FF 01 01", P},
                  {"37", "77", P},
                  {"37", "7F 37 24", N},
                  {"36 03 00", "7F 36 24", N}}},
        Scenario{"DownloadReplacesAnActiveOne",
                 {{"10 02", "50 02 00 32 01 F4", P},
                  {"27 01", "67 01 SEED", P},
                  {"27 02 KEY", "67 02", P},
                  {"34 00 11 00 04", "74 20 04 02", P},
                  {"36 01 AA BB", "76 01", P},
                  {"34 00 12 00 00 02", "74 20 04 02", P},
                  {"36 02 CC DD", "7F 36 73", N},
                  {"36 01 CC DD", "76 01", P},
                  {"37", "77", P},
                  // Leaving the programming session neither locks a download nor clears memory.
                  {"10 03", "50 03 00 32 01 F4", P},
                  {"31 01 FF 00 00 00 00 00 00 00 FF FF", "71 01 FF 00 00", P}}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// A zero-length request reports InvalidRequest with no reply bytes. setTesterPresent returns true
// both for 2000 and for 0.
TEST(SimDiagBackend, EmptyRequestIsInvalidAndConfigureAndKeepAliveAlwaysSucceed)
{
    SimDiagBackend ecu(0, 0);
    const DiagResult empty = ecu.request({}, false);
    EXPECT_EQ(empty.status, DiagStatus::InvalidRequest);
    EXPECT_TRUE(empty.response.empty());
    EXPECT_TRUE(ecu.setTesterPresent(2000));
    EXPECT_TRUE(ecu.setTesterPresent(0));
    // The functional flag is ignored.
    EXPECT_EQ(ecu.request({0x3E, 0x00}, true).response, Bytes({0x7E, 0x00}));
}

// Guards the placeholder scheme: a key equal to its seed would let SEED and KEY swap unnoticed.
// Seed{} is value-initialised, so the second check needs at least one non-zero seed byte. That
// keeps SEED distinct from the 00 00 00 00 reply an unlocked ECU gives.
TEST(SimDiagBackend, KeyDiffersFromSeed)
{
    const SimDiagBackend::Seed seed = SimDiagBackend::seed();
    EXPECT_NE(SimDiagBackend::keyForSeed(seed), seed);
    EXPECT_NE(seed, SimDiagBackend::Seed{});
}

// The F1 A0 reply is 4095 bytes, the largest length a classic ISO-TP first frame can announce.
// That is three echo bytes plus 4092 data bytes counting 00, 01, ... FF, 00, and so on.
TEST(SimDiagBackend, LargestDataIdentifierFillsOneIsoTpTransfer)
{
    SimDiagBackend ecu(0, 0);
    const DiagResult result = ecu.request({0x22, 0xF1, 0xA0}, false);
    ASSERT_EQ(result.status, DiagStatus::Positive);
    ASSERT_EQ(result.response.size(), 4095u);
    EXPECT_EQ(Bytes(result.response.begin(), result.response.begin() + 3), Bytes({0x62, 0xF1, 0xA0}));
    // ASSERT stops at the first wrong byte instead of reporting up to 4092 failures.
    for (size_t i = 0; i < 4092; ++i)
        ASSERT_EQ(result.response[3 + i], static_cast<uint8_t>(i % 256)) << i;
}

// A fresh ECU in the programming session, unlocked.
std::unique_ptr<SimDiagBackend> programmingEcu(int longDelayMs = 0)
{
    // Only the long delay is configurable; the other delay is zero. The order matters: the default
    // session refuses 27 01 with 7F 27 7F, and KEY is only accepted right after its seed. EXPECT
    // reports a failed step but still returns the backend.
    auto ecu = std::make_unique<SimDiagBackend>(longDelayMs, 0);
    for (const char* request : {"10 02", "27 01", "27 02 KEY"})
        EXPECT_EQ(ecu->request(bytesOf(request), false).status, DiagStatus::Positive) << request;
    return ecu;
}

Bytes requestDownload(uint32_t address, uint32_t size)
{
    // Uses the 44 form with a four-byte address and four-byte size. For example,
    // requestDownload(0x1000, 16) gives 34 00 44 00 00 10 00 00 00 00 10.
    return concat(concat({0x34, 0x00, 0x44}, bigEndian32(address)), bigEndian32(size));
}

Bytes checkMemory(uint32_t crc)
{
    // Routine FF 01 carries the expected CRC-32. The last reply byte is 00 when the stored bytes
    // match and 01 otherwise.
    return concat({0x31, 0x01, 0xFF, 0x01}, bigEndian32(crc));
}

Bytes erase(uint32_t address, uint32_t size)
{
    // Routine FF 00 takes a four-byte start and length. The ECU answers 71 01 FF 00 00 whether or
    // not it erased anything, so tests confirm an erase with the CRC check.
    return concat(concat({0x31, 0x01, 0xFF, 0x00}, bigEndian32(address)), bigEndian32(size));
}

// Downloads `image` to `address` in blocks of at most `blockData` bytes.
void download(SimDiagBackend& ecu, uint32_t address, const Bytes& image, size_t blockData)
{
    // The whole image size is announced up front. ASSERT_* here only leaves this helper; the
    // calling test carries on after a failure.
    ASSERT_EQ(hexOf(ecu.request(requestDownload(address, static_cast<uint32_t>(image.size())), false).response),
              "74 20 04 02");
    // The uint8_t counter starts at 1 and wraps from FF to 00 after 255 blocks, which the ECU
    // accepts.
    uint8_t counter = 1;
    for (size_t offset = 0; offset < image.size(); offset += blockData, ++counter) {
        Bytes block{0x36, counter};
        // std::min keeps the last, possibly shorter, block inside the image. For example, 2048
        // bytes in steps of 1024 give exactly two full blocks.
        block.insert(block.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                     image.begin() + static_cast<std::ptrdiff_t>(std::min(offset + blockData, image.size())));
        // Each block must be confirmed with 76 and its own counter.
        ASSERT_EQ(ecu.request(block, false).response, Bytes({0x76, counter})) << offset;
    }
    // The exit is only accepted once exactly the announced number of bytes has arrived.
    ASSERT_EQ(ecu.request({0x37}, false).response, Bytes({0x77}));
}

// Byte i is (i * 7 + seed) mod 256, so seed 3 gives 03 0A 11 and so on. Different seeds give
// different images, so overwrite tests can tell them apart.
Bytes patternImage(size_t size, uint8_t seed)
{
    Bytes image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + seed);
    return image;
}

uint8_t checkResult(SimDiagBackend& ecu, uint32_t crc)
{
    const DiagResult result = ecu.request(checkMemory(crc), false);
    EXPECT_EQ(result.response.size(), 5u);
    // A reply of any other length is flagged and turned into FF, so it can never pass as 0.
    return result.response.size() == 5 ? result.response[4] : 0xFF;
}

TEST(SimDiagBackendDownload, WholeSequenceIsCheckedByCrc)
{
    SimDiagBackend ecu(0, 0);
    // The FF 00 erase of 0x800 bytes at 0 comes before the download of the same range, in the
    // order a flashing tool would use.
    const Step steps[] = {
        {"10 02", "50 02 00 32 01 F4", P},
        {"27 01", "67 01 SEED", P},
        {"27 02 KEY", "67 02", P},
        {"31 01 02 03", "71 01 02 03 00", P},
        {"31 01 FF 00 00 00 00 00 00 00 08 00", "71 01 FF 00 00", P},
        {"34 00 44 00 00 00 00 00 00 08 00", "74 20 04 02", P},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        expectStep(ecu, steps[i], i);

    const Bytes image = patternImage(2048, 3);
    // 2048 bytes go as two blocks of 1024 data bytes, so each request is 1026 bytes. That is the
    // most the ECU accepts, as the next test shows.
    for (uint8_t counter = 1; counter <= 2; ++counter) {
        Bytes block{0x36, counter};
        block.insert(block.end(), image.begin() + (counter - 1) * 1024, image.begin() + counter * 1024);
        ASSERT_EQ(block.size(), 1026u);
        const DiagResult result = ecu.request(block, false);
        EXPECT_EQ(result.status, DiagStatus::Positive);
        EXPECT_EQ(result.response, Bytes({0x76, counter}));
    }
    EXPECT_EQ(ecu.request({0x37}, false).response, Bytes({0x77}));

    const uint32_t crc = crc32Of(image);
    EXPECT_EQ(ecu.request(checkMemory(crc), false).response, Bytes({0x71, 0x01, 0xFF, 0x01, 0x00}));
    // Flipping the lowest bit makes the CRC wrong. The reply stays positive, but its last byte
    // turns to 01.
    EXPECT_EQ(ecu.request(checkMemory(crc ^ 1), false).response, Bytes({0x71, 0x01, 0xFF, 0x01, 0x01}));
}

// With 4096 bytes announced, a 1027-byte request (1025 data bytes) is refused with 13 even though
// room remains. After dropping one byte it is accepted as block 01, so the refusal did not advance
// the counter.
TEST(SimDiagBackendDownload, BlocksLongerThanAnnouncedAreRefused)
{
    auto ecu = programmingEcu();
    ASSERT_EQ(ecu->request(requestDownload(0, 4096), false).status, DiagStatus::Positive);
    Bytes block(1027, 0x55);
    block[0] = 0x36;
    block[1] = 0x01;
    EXPECT_EQ(hexOf(ecu->request(block, false).response), "7F 36 13");
    block.pop_back();
    EXPECT_EQ(hexOf(ecu->request(block, false).response), "76 01");
}

TEST(SimDiagBackendDownload, RepeatedBlockAfterTheCounterWrappedToZeroIsConfirmed)
{
    // 300 one-byte blocks: counters 01..FF, then 00, 01, ...
    auto ecu = programmingEcu();
    const Bytes image = patternImage(300, 9);
    ASSERT_EQ(ecu->request(requestDownload(0x8000, 300), false).status, DiagStatus::Positive);
    for (size_t i = 0; i < image.size(); ++i) {
        // For i = 254 the counter is FF, for i = 255 it wraps to 00, and for i = 256 it is 01
        // again.
        const uint8_t counter = static_cast<uint8_t>(i + 1);
        ASSERT_EQ(ecu->request({0x36, counter, image[i]}, false).response, Bytes({0x76, counter})) << i;
        if (counter == 0x00) {
            // The tester did not hear the reply to block 00 and sends it again.
            EXPECT_EQ(ecu->request({0x36, 0x00, image[i]}, false).response, Bytes({0x76, 0x00}));
        }
    }
    // Nothing stored twice: the announced size is met exactly and the image is intact.
    EXPECT_EQ(ecu->request({0x37}, false).response, Bytes({0x77}));
    // If the repeated block 00 had been stored, the size would be exceeded and the CRC would
    // differ.
    EXPECT_EQ(checkResult(*ecu, crc32Of(image)), 0);
}

// Directly after RequestDownload, a block 00 is not a repeat of any earlier block. It is refused
// as a wrong sequence with 73.
TEST(SimDiagBackendDownload, CounterZeroIsNoRepeatBeforeTheFirstBlock)
{
    auto ecu = programmingEcu();
    ASSERT_EQ(ecu->request(requestDownload(0, 2), false).status, DiagStatus::Positive);
    EXPECT_EQ(hexOf(ecu->request({0x36, 0x00, 0x11}, false).response), "7F 36 73");
}

TEST(SimDiagBackendDownload, EraseRemovesOnlyItsRangeInTheProgrammingSession)
{
    auto ecu = programmingEcu();
    const Bytes image = patternImage(16, 1);
    // The image fills 0x1000 to 0x100F in a single block.
    download(*ecu, 0x1000, image, 16);

    // Outside the programming session nothing is erased, yet the answer is the same.
    ASSERT_EQ(ecu->request({0x10, 0x03}, false).status, DiagStatus::Positive);
    EXPECT_EQ(hexOf(ecu->request(erase(0x1000, 0x10), false).response), "71 01 FF 00 00");
    EXPECT_EQ(checkResult(*ecu, crc32Of(image)), 0);

    // Too short for a range: nothing erased either.
    ASSERT_EQ(ecu->request({0x10, 0x02}, false).status, DiagStatus::Positive);
    EXPECT_EQ(hexOf(ecu->request({0x31, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00}, false).response),
              "71 01 FF 00 00");
    EXPECT_EQ(checkResult(*ecu, crc32Of(image)), 0);

    // This removes 0x1004 to 0x1007, i.e. image bytes 4 to 7. The check then runs over the
    // remaining 12 bytes in address order and skips the gap.
    EXPECT_EQ(hexOf(ecu->request(erase(0x1004, 4), false).response), "71 01 FF 00 00");
    Bytes kept(image.begin(), image.begin() + 4);
    kept.insert(kept.end(), image.begin() + 8, image.end());
    EXPECT_EQ(checkResult(*ecu, crc32Of(kept)), 0);

    // A length of 0xFFFFFFFF from address 0 removes everything, so the check expects the CRC of no
    // bytes.
    EXPECT_EQ(hexOf(ecu->request(erase(0, 0xFFFFFFFF), false).response), "71 01 FF 00 00");
    EXPECT_EQ(checkResult(*ecu, crc32Of({})), 0);
    // Without the expected value the check passes.
    EXPECT_EQ(hexOf(ecu->request({0x31, 0x01, 0xFF, 0x01, 0x00}, false).response), "71 01 FF 01 00");
}

TEST(SimDiagBackendDownload, EraseReachingPastTheTopOfMemoryStopsThere)
{
    auto ecu = programmingEcu();
    const Bytes low = patternImage(8, 2);
    const Bytes high = patternImage(16, 5);
    download(*ecu, 0x00000000, low, 8);
    // high covers 0xFFFFFFF0 to 0xFFFFFFFF, the last 16 addresses of the 32-bit space.
    download(*ecu, 0xFFFFFFF0, high, 16);

    // 0xFFFFFFF8 + 0x100 would wrap to 0xF8 in 32 bits and take the low bytes with it.
    EXPECT_EQ(hexOf(ecu->request(erase(0xFFFFFFF8, 0x100), false).response), "71 01 FF 00 00");
    // Only high bytes 8 to 15 are erased. The check sees the low bytes first, then the first eight
    // high bytes, because it runs in address order.
    Bytes kept = low;
    kept.insert(kept.end(), high.begin(), high.begin() + 8);
    EXPECT_EQ(checkResult(*ecu, crc32Of(kept)), 0);
}

TEST(SimDiagBackendDownload, DataWrittenOverOlderDataReplacesJustThoseBytes)
{
    auto ecu = programmingEcu();
    const Bytes first = patternImage(16, 1);
    const Bytes second = patternImage(4, 40);
    download(*ecu, 0x1000, first, 16);
    // second covers 0x1004 to 0x1007 and replaces only bytes 4 to 7 of first.
    download(*ecu, 0x1004, second, 4);
    Bytes expected = first;
    std::copy(second.begin(), second.end(), expected.begin() + 4);
    EXPECT_EQ(checkResult(*ecu, crc32Of(expected)), 0);
    // Data written just below keeps address order in the check.
    const Bytes below = patternImage(8, 77);
    // below covers 0x0FF8 to 0x0FFF, ending where first begins, so its bytes come first in the
    // expected data.
    download(*ecu, 0x0FF8, below, 8);
    expected.insert(expected.begin(), below.begin(), below.end());
    EXPECT_EQ(checkResult(*ecu, crc32Of(expected)), 0);
}

TEST(SimDiagBackendDownload, MegabytesOfDownloadKeepTheProcessSmall)
{
    auto ecu = programmingEcu();
    // 8 << 20 is 8388608 bytes. This is allocated before the first reading, so the image itself is
    // not counted as growth.
    const Bytes image = patternImage(8 << 20, 3);
    const long before = TestSupport::statusKiB("VmRSS:");
    // That is 8192 blocks of 1024 bytes, so the block counter wraps many times.
    download(*ecu, 0x08000000, image, 1024);
    const long grown = TestSupport::statusKiB("VmRSS:") - before;
    EXPECT_EQ(checkResult(*ecu, crc32Of(image)), 0);
    // The 8 MiB kept once, with room for growth; a byte-by-byte store takes hundreds of MiB.
    EXPECT_LT(grown, 64 * 1024) << grown << " KiB";
}

TEST(SimDiagBackendDownload, RepeatedBlockKeepsTheFirstData)
{
    auto ecu = programmingEcu();
    // Announces four bytes at 0x20.
    ASSERT_EQ(ecu->request(requestDownload(0x20, 4), false).status, DiagStatus::Positive);
    EXPECT_EQ(hexOf(ecu->request({0x36, 0x01, 0x01, 0x02}, false).response), "76 01");
    // The repeated block 01 carries different data. It is confirmed, but its bytes are dropped, so
    // the stored data stays 01 02 03 04.
    EXPECT_EQ(hexOf(ecu->request({0x36, 0x01, 0x09, 0x09}, false).response), "76 01");
    EXPECT_EQ(hexOf(ecu->request({0x36, 0x02, 0x03, 0x04}, false).response), "76 02");
    EXPECT_EQ(checkResult(*ecu, crc32Of({0x01, 0x02, 0x03, 0x04})), 0);
}

TEST(SimDiagBackendTiming, AnswersAfterItsDelays)
{
    using Clock = std::chrono::steady_clock;
    // The test shows what the two delays do: a suppressed reply takes at least 40 ms and an erase
    // at least 300 ms. Only lower bounds are checked, so slow machines don't fail.
    SimDiagBackend ecu(300, 40);
    // The first erase runs in the programming session, so its delay can be compared with the
    // default-session erase below.
    ASSERT_EQ(ecu.request({0x10, 0x02}, false).status, DiagStatus::Positive);

    auto start = Clock::now();
    const DiagResult suppressed = ecu.request({0x3E, 0x80}, false);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(suppressed.status, DiagStatus::Positive);
    EXPECT_TRUE(suppressed.response.empty());

    start = Clock::now();
    EXPECT_EQ(hexOf(ecu.request(erase(0, 16), false).response), "71 01 FF 00 00");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));

    // Outside the programming session the erase takes just as long.
    ASSERT_EQ(ecu.request({0x10, 0x01}, false).status, DiagStatus::Positive);
    start = Clock::now();
    EXPECT_EQ(hexOf(ecu.request(erase(0, 16), false).response), "71 01 FF 00 00");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
}

TEST(SimDiagBackendThreads, RequestDuringAnotherIsBusyAndTheRunningOneOutlivesItsOwner)
{
    // The 2000 ms long delay keeps the worker's erase running while the main thread sends probes.
    auto owner = std::make_shared<SimDiagBackend>(2000, 0);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The worker keeps its own copy, as a page does while the main window replaces the
        // back-end.
        std::shared_ptr<Drivers::DiagBackend> copy = owner;
        // The lambda captures copy by value, so the task holds its own shared_ptr for as long as
        // it runs.
        auto slow = std::async(std::launch::async, [copy] { return copy->request({0x31, 0x01, 0xFF, 0x00}, false); });
        bool sawBusy = false;
        // Polls every 5 ms until a probe sees Busy or the worker finishes.
        while (!sawBusy && slow.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            const DiagResult probe = owner->request({0x3E, 0x00}, false);
            sawBusy = probe.status == DiagStatus::Busy;
            if (sawBusy) {
                EXPECT_TRUE(probe.response.empty());
            }
        }
        // After both local owners are dropped, the lambda's copy is the last one. The running
        // request must then finish on a backend nobody else holds. owner is only dropped once Busy
        // proved the worker was running.
        copy.reset();
        if (sawBusy)
            owner.reset();
        // get() waits for the worker to end.
        const DiagResult result = slow.get();
        if (result.status == DiagStatus::Busy)
            continue; // a probe held the lock just as the worker arrived; try again
        EXPECT_TRUE(sawBusy);
        // The reply matches the erase reply from the scenario tables, even though the request has
        // no range.
        EXPECT_EQ(result.status, DiagStatus::Positive);
        EXPECT_EQ(hexOf(result.response), "71 01 FF 00 00");
        return;
    }
    // Reached only if every attempt collided with a probe.
    FAIL() << "the long request never ran";
}

} // namespace
