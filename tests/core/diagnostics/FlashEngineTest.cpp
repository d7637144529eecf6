/*
 * Drives FlashEngine through whole flash runs against RecordingBackend. RecordingBackend journals
 * each request as hex text, prefixed "F " when the request is sent functionally, and then hands it
 * to a simulated ECU unless the test's fault callback answers it first. runEngine builds an
 * engine, collects its logLine and progress signals into an EngineRun, and runs it on the calling
 * thread. The tests then compare the outcome, step, message and resume point with the order of
 * requests in the journal. Each test starts from a fresh backend and the two-segment fixture
 * image, and simulatedKey answers security access with the simulator's own key so unlocking
 * succeeds.
 */
#include "HexText.h"
#include "TarvoPaths.h"
#include "core/diagnostics/FlashEngine.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "core/diagnostics/UdsTexts.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Core::Diagnostics::FlashCustomStep;
using Core::Diagnostics::FlashEngine;
using Core::Diagnostics::FlashImage;
using Core::Diagnostics::FlashResumePoint;
using Core::Diagnostics::FlashRunResult;
using Core::Diagnostics::FlashSegments;
using Core::Diagnostics::FlashSequence;
using Drivers::DiagResult;
using Drivers::DiagStatus;
using Bytes = std::vector<uint8_t>;

namespace {

using TestSupport::hexOf;

// The simulated ECU behind a journal of requests; `fault` may answer a request in its place.
class RecordingBackend : public Drivers::DiagBackend {
public:
    using Fault = std::function<bool(const Bytes& request, DiagResult& answer)>;

    RecordingBackend() : m_ecu(0, 0) {}

    DiagResult configure(const Core::Models::EcuPreset& preset) override
    {
        // A configureStatus other than Positive fails configuration before the simulator sees the
        // preset. This is how RunsThatCannotStart reaches the transport and addressing failures
        // without a single request being journaled.
        if (configureStatus != DiagStatus::Positive) {
            DiagResult result;
            result.status = configureStatus;
            return result;
        }
        return m_ecu.configure(preset);
    }
    DiagResult request(const Bytes& request, bool functional) override
    {
        // The hook is copied under the lock and called after the lock is released. m_mutex is not
        // recursive, so a hook that called count() while the lock was held would deadlock on its
        // own thread.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Entries read like "10 03" for a physical request and "F 85 82" for a functional one,
            // which is the form of the expected strings throughout the tests.
            journal.push_back((functional ? "F " : "") + hexOf(request));
            hook = onRequest;
        }
        if (hook)
            hook();
        DiagResult answer;
        // The fault sees the request only after it is journaled, so a faulted request still
        // counts. When the fault returns true, its answer is returned and the simulator never
        // receives that request.
        if (fault && fault(request, answer))
            return answer;
        return m_ecu.request(request, functional);
    }
    // Tester present always succeeds and is not journaled, so it never shows up in the order
    // checks.
    bool setTesterPresent(int) override { return true; }

    // Requests whose bytes start with `prefix`, to either id.
    int count(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& line : journal) {
            // rfind(x, 0) == 0 is a starts-with test. Skipping the "F " marker lets one prefix
            // count a request whether it went physically or functionally, e.g. "85 82" matches "F
            // 85 82".
            const size_t bytesAt = line.rfind("F ", 0) == 0 ? 2 : 0;
            n += line.compare(bytesAt, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }

    // While this is Positive, configure is passed through to the simulator.
    DiagStatus configureStatus = DiagStatus::Positive;
    // Fills the answer and returns true to answer in the ECU's place; returning false lets the
    // request through to the simulator.
    Fault fault;
    // Called on the requesting thread before the fault and the simulator, e.g. to cancel the
    // engine in the middle of a transfer.
    std::function<void()> onRequest;
    // Tests read this directly once a run has finished, or from onRequest on the thread that made
    // the request; count() takes the lock.
    std::vector<std::string> journal;

private:
    mutable std::mutex m_mutex;
    Drivers::SimDiagBackend m_ecu;
};

// Zero-fills a fixed Seed array and copies at most its size from the received seed, so a short
// seed leaves trailing zeros and a long one is cut. The level and error text are ignored, and a
// key is always produced.
bool simulatedKey(const Bytes& seed, uint8_t, Bytes* key, QString*)
{
    Drivers::SimDiagBackend::Seed sent{};
    std::copy_n(seed.begin(), std::min(seed.size(), sent.size()), sent.begin());
    const auto bytes = Drivers::SimDiagBackend::keyForSeed(sent);
    key->assign(bytes.begin(), bytes.end());
    return true;
}

FlashSegments twoSegmentImage()
{
    FlashSegments image;
    QString error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in void functions. If
    // the load fails the test reports the error and gets an empty image, since a failed load
    // leaves the caller's image as it was.
    EXPECT_TRUE(FlashImage::load(QStringLiteral(TARVO_FIXTURES_DIR "/flash/two_segments.hex"), 0, image, &error))
        << error.toStdString();
    return image;
}

// lastWritten and total stay -1 unless the engine emits progress, so a run that never reported
// progress shows up in the checks.
struct EngineRun {
    FlashRunResult result;
    QStringList log;
    qint64 lastWritten = -1;
    qint64 total = -1;
};

// Runs the engine on the calling thread. The lambdas are connected without a context object, so
// they are invoked directly as each signal is emitted and write straight into run. The engine
// lives only for this call, so the captured reference to run never outlives it.
EngineRun runEngine(const std::shared_ptr<RecordingBackend>& backend, const FlashSequence& sequence,
              const FlashSegments& image, std::optional<FlashResumePoint> from = std::nullopt,
              FlashEngine::KeySource keys = simulatedKey)
{
    EngineRun run;
    FlashEngine engine(backend, Core::Models::EcuPreset{}, sequence, image, std::move(keys));
    QObject::connect(&engine, &FlashEngine::logLine, [&run](const QString& line) { run.log << line; });
    QObject::connect(&engine, &FlashEngine::progress, [&run](qint64 written, qint64 total) {
        run.lastWritten = written;
        run.total = total;
    });
    // With no resume point the whole sequence runs. With one, the download continues from that
    // segment and offset without a new erase, as the resume test shows.
    run.result = engine.run(from);
    return run;
}

class FlashEngineTest : public ::testing::Test {
protected:
    // Fresh for each test, so one test's journal never leaks into another; tests that need several
    // independent runs make their own backends.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    FlashSegments image = twoSegmentImage();
};

// The fixture holds 3000 (0x0BB8) bytes at 0x1000 and 700 bytes at 0x00012000, which gives the
// 3700 bytes in the message and the progress.
TEST_F(FlashEngineTest, WholeRunOfTwoSegmentsEndsInTheCheckWithTheImageCrc)
{
    ASSERT_EQ(image.size(), 2u);
    const EngineRun run = runEngine(backend, FlashSequence{}, image);

    EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Done) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.result.message, QStringLiteral("Done: 3700 bytes written"));
    EXPECT_EQ(run.lastWritten, 3700);
    EXPECT_EQ(run.total, 3700);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Check (CRC32 13A88287)")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("Erase 0x00012000, 700 bytes")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("  Unlocked")));

    // The order of the procedure as the ECU saw it.
    const std::vector<std::string> expectedHeads = {
        "10 03", "F 85 82", "F 28 83 01", "10 02", "27 01", "27 02", "31 01 FF 00 00 00 10 00 00 00 0B B8",
        "34 00 44 00 00 10 00 00 00 0B B8"};
    // Each entry only has to start with its expected head, so the key bytes after "27 02" are not
    // compared. In "34 00 44" the byte 0x44 declares four length bytes in its high nibble and four
    // address bytes in its low one, matching the 4-byte address and length of the erase request.
    for (size_t i = 0; i < expectedHeads.size(); ++i)
        EXPECT_EQ(backend->journal.at(i).rfind(expectedHeads[i], 0), 0u) << backend->journal.at(i);
    // The check routine carries the image CRC 0x13A88287 as four big-endian bytes, the same value
    // as in the "Check (CRC32 ...)" log line.
    EXPECT_EQ(backend->count("31 01 FF 01 13 A8 82 87"), 1);
    // 0x402-byte requests carry 0x400 data bytes: 3 blocks for 3000 bytes, 1 for 700.
    EXPECT_EQ(backend->count("36 "), 4);
    // The run ends with the ECU reset, then re-enables communication and then DTC setting, both
    // sent functionally.
    EXPECT_EQ(backend->journal.at(backend->journal.size() - 3), "11 01");
    EXPECT_EQ(backend->journal.at(backend->journal.size() - 2), "F 28 80 01");
    EXPECT_EQ(backend->journal.back(), "F 85 81");
}

TEST_F(FlashEngineTest, SmallerBlockLengthAndNarrowAddressFormat)
{
    FlashSequence sequence;
    // 0x102-byte requests carry 0x100 data bytes. 3000 bytes take 12 blocks (11 full blocks and
    // 184 bytes left over) and 700 bytes take 3, hence 15 transfers. The format byte 0x23 means
    // two length bytes and three address bytes.
    sequence.maxBlockLength = 0x102;
    sequence.addressBytes = 3;
    sequence.lengthBytes = 2;
    sequence.erase = false;
    const EngineRun run = runEngine(backend, sequence, image);
    EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Done) << run.log.join('\n').toStdString();
    EXPECT_EQ(backend->count("34 00 23 00 10 00 0B B8"), 1);
    EXPECT_EQ(backend->count("36 "), 12 + 3);
}

TEST_F(FlashEngineTest, WrongCrcIsReportedByTheCheck)
{
    FlashSegments other = image;
    FlashSequence sequence;
    sequence.reset = false;
    sequence.restoreComm = false;
    // The ECU first receives an image with one byte changed; a resumed run that downloads only the
    // second segment of the file leaves that byte, so the memory's CRC is not the file's.
    other[0].data[5] ^= 0xFF;
    ASSERT_EQ(runEngine(backend, sequence, other).result.outcome, FlashRunResult::Outcome::Done);
    FlashSequence checkOnly = sequence;
    // With erase off, the byte altered by the first run stays in the simulated memory when the
    // resumed run reaches the check.
    checkOnly.erase = false;
    const EngineRun run = runEngine(backend, checkOnly, image, FlashResumePoint{1, 0});
    EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Failed);
    EXPECT_EQ(run.result.step, QStringLiteral("Check memory"));
    EXPECT_EQ(run.result.message, QStringLiteral("The ECU reports the check failed (status 0x01)"));
    // A failed check offers no resume point, unlike a block that runs out of retries.
    EXPECT_FALSE(run.result.resume.has_value());
    EXPECT_TRUE(run.log.contains(QStringLiteral("Stopped at \"Check memory\": The ECU reports the check failed (status 0x01)")));
}

// A negative response to the first request of each step stops the run at that step.
TEST_F(FlashEngineTest, NegativeResponseAtEachStepStopsThere)
{
    struct Case {
        std::string requestHead;
        const char* step;
    };
    // Both halves of security access report the same step name. The pre-check row only applies
    // because the loop turns preCheck on.
    const std::vector<Case> cases = {
        {"10 03", "Extended session"},
        {"31 01 02 03", "Pre-programming check"},
        {"85 82", "Disable DTC setting (functional)"},
        {"28 83", "Disable communication (functional)"},
        {"10 02", "Programming session"},
        {"27 01", "Security access"},
        {"27 02", "Security access"},
        {"31 01 FF 00", "Erase memory"},
        {"34", "Request download"},
        {"37", "Request transfer exit"},
        {"31 01 FF 01", "Check memory"},
        {"11 01", "ECU reset"},
        {"28 80", "Enable communication"},
        {"85 81", "Enable DTC setting"},
    };
    for (const Case& c : cases) {
        auto recording = std::make_shared<RecordingBackend>();
        // Each case gets its own backend whose fault answers NRC 0x22, in the 7F <service> <code>
        // form, to any request starting with the head. count() == 1 then shows the engine sent
        // that request once and did not retry or repeat it.
        recording->fault = [head = c.requestHead](const Bytes& request, DiagResult& answer) {
            if (hexOf(request).rfind(head, 0) != 0)
                return false;
            answer.status = DiagStatus::Negative;
            answer.nrc = 0x22;
            answer.response = {0x7F, request[0], 0x22};
            return true;
        };
        FlashSequence sequence;
        sequence.preCheck = true;
        const EngineRun run = runEngine(recording, sequence, image);
        // The expected message joins the code with nrcName's text, so it follows whatever name
        // UdsTexts gives 0x22.
        const QString expected = QStringLiteral("Negative response NRC 0x22 %1").arg(Core::Diagnostics::nrcName(0x22));
        EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Failed) << c.step;
        EXPECT_EQ(run.result.step.toStdString(), c.step);
        EXPECT_EQ(run.result.message, expected) << c.step;
        EXPECT_EQ(recording->count(c.requestHead), 1) << c.step;
    }
}

TEST_F(FlashEngineTest, FailureTextsOfOtherOutcomes)
{
    // Busy and Error share the generic text; only timeouts and lost connections get their own
    // wording.
    const std::vector<std::pair<DiagStatus, QString>> cases = {
        {DiagStatus::Timeout, QStringLiteral("No response from the ECU")},
        {DiagStatus::NotConnected, QStringLiteral("The device is not connected")},
        {DiagStatus::Busy, QStringLiteral("Request failed")},
        {DiagStatus::Error, QStringLiteral("Request failed")},
    };
    for (const auto& [status, text] : cases) {
        DiagResult result;
        result.status = status;
        EXPECT_EQ(Core::Diagnostics::flashRequestFailureText(result), text);
    }
}

TEST_F(FlashEngineTest, BlockThatFailsItsRetriesResumesFromThatBlockWithoutErasing)
{
    // The second block of the first segment (at 0x1400) fails three times: one try and two retries.
    int failures = 0;
    // request[1] is the block sequence counter of a 36 request, so the value 2 picks the second
    // block. After the third failure the fault lets every request pass, which is what lets the
    // resumed run succeed.
    backend->fault = [&failures](const Bytes& request, DiagResult& answer) {
        if (request.size() < 2 || request[0] != 0x36 || request[1] != 2 || failures >= 3)
            return false;
        ++failures;
        answer.status = DiagStatus::Timeout;
        return true;
    };
    const EngineRun failed = runEngine(backend, FlashSequence{}, image);
    ASSERT_EQ(failed.result.outcome, FlashRunResult::Outcome::Failed);
    EXPECT_EQ(failed.result.step, QStringLiteral("Transfer data"));
    EXPECT_EQ(failed.result.message, QStringLiteral("No response from the ECU (block at 0x00001400)"));
    // Two retry lines, because the first of the three failures is the initial try. The block
    // address in the message is 0x1000 + 0x400.
    EXPECT_EQ(failed.log.count(QStringLiteral("  Block 2 at 0x00001400 failed (No response from the ECU), retrying")), 2);
    ASSERT_TRUE(failed.result.resume.has_value());
    EXPECT_EQ(failed.result.resume->segment, 0u);
    // The resume point is the segment and the offset of the first byte not written: one 0x400-byte
    // block had gone through, as lastWritten also shows.
    EXPECT_EQ(failed.result.resume->offset, 0x400u);
    EXPECT_EQ(failed.lastWritten, 0x400);

    // Counted before the resumed run, so the check below shows that resuming sends no erase of its
    // own.
    const int erasesBefore = backend->count("31 01 FF 00");
    const EngineRun resumed = runEngine(backend, FlashSequence{}, image, failed.result.resume);
    EXPECT_EQ(resumed.result.outcome, FlashRunResult::Outcome::Done) << resumed.log.join('\n').toStdString();
    EXPECT_TRUE(resumed.log.contains(QStringLiteral("Resume from 0x00001400")));
    EXPECT_EQ(backend->count("31 01 FF 00"), erasesBefore);
    // The new download starts at 0x1400 for 0xBB8 - 0x400 = 0x7B8 bytes, the rest of the first
    // segment. Progress still ends at the full 3700 bytes.
    EXPECT_EQ(backend->count("34 00 44 00 00 14 00 00 00 07 B8"), 1);
    EXPECT_EQ(resumed.lastWritten, 3700);
}

TEST_F(FlashEngineTest, CancelMidTransferStopsAfterTheCurrentRequest)
{
    auto engine = std::make_unique<FlashEngine>(backend, Core::Models::EcuPreset{}, FlashSequence{}, image, simulatedKey);
    // The raw pointer lets the hook cancel the same engine whose run() is on the stack. onRequest
    // fires before each request reaches the simulator.
    FlashEngine* raw = engine.get();
    int blocks = 0;
    backend->onRequest = [&] {
        // journal.back() is the request just recorded. Cancelling during the second block still
        // lets that block finish, so exactly two 36 requests and no transfer exit are journaled.
        if (backend->journal.back().rfind("36 ", 0) == 0 && ++blocks == 2)
            raw->cancel();
    };
    const FlashRunResult result = engine->run();
    EXPECT_EQ(result.outcome, FlashRunResult::Outcome::Cancelled);
    EXPECT_EQ(result.message, QStringLiteral("Cancelled"));
    EXPECT_EQ(backend->count("36 "), 2);
    EXPECT_EQ(backend->count("37"), 0);
}

TEST_F(FlashEngineTest, RunOnItsOwnThreadReportsTheOutcome)
{
    FlashEngine engine(backend, Core::Models::EcuPreset{}, FlashSequence{}, image, simulatedKey);
    std::optional<FlashRunResult> outcome;
    QObject::connect(&engine, &FlashEngine::finished, [&outcome](const FlashRunResult& result) { outcome = result; });
    // start() runs the sequence on another thread and wait() blocks until it returns. The lambda,
    // connected without a context object, runs on the emitting thread, and outcome is read only
    // after wait().
    engine.start();
    engine.wait();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->outcome, FlashRunResult::Outcome::Done);
    EXPECT_FALSE(engine.isRunning());
}

TEST_F(FlashEngineTest, CustomStepsRunAtTheirStages)
{
    FlashSequence sequence;
    // The steps are listed out of stage order to show that the stage, not the list position,
    // decides when each one runs.
    sequence.customSteps = {
        {FlashCustomStep::End, QStringLiteral("22 F1 90"), false, false},
        {FlashCustomStep::BeforeProgramming, QStringLiteral("22 F1 86"), false, false},
        {FlashCustomStep::AfterSecurity, QStringLiteral("22 F1 8C"), true, false},
        {FlashCustomStep::AfterDownload, QStringLiteral("3E 00"), false, false},
    };
    const EngineRun run = runEngine(backend, sequence, image);
    ASSERT_EQ(run.result.outcome, FlashRunResult::Outcome::Done) << run.log.join('\n').toStdString();
    // Index of the first journal line equal to line, or journal.size() when none matches.
    const auto at = [this](const std::string& line) {
        const auto found = std::find(backend->journal.begin(), backend->journal.end(), line);
        return found - backend->journal.begin();
    };
    // BeforeProgramming runs ahead of the extended session. AfterSecurity (functional, hence the
    // F) runs between unlocking and erasing, AfterDownload between transfer exit and the check,
    // and End after every other request.
    EXPECT_LT(at("22 F1 86"), at("10 03"));
    EXPECT_GT(at("F 22 F1 8C"), at("10 02"));
    EXPECT_LT(at("F 22 F1 8C"), at("31 01 FF 00 00 00 10 00 00 00 0B B8"));
    EXPECT_GT(at("3E 00"), at("37"));
    EXPECT_LT(at("3E 00"), at("31 01 FF 01 13 A8 82 87"));
    EXPECT_EQ(at("22 F1 90"), static_cast<std::ptrdiff_t>(backend->journal.size()) - 1);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Custom step 2")));
}

TEST_F(FlashEngineTest, CustomStepNegativeResponseStopsUnlessIgnored)
{
    for (const bool ignore : {false, true}) {
        // A fresh backend for each pass. The simulator answers 22 12 34 with NRC 0x31, and
        // ignoreNegative decides whether that ends the run.
        auto recording = std::make_shared<RecordingBackend>();
        FlashSequence sequence;
        sequence.customSteps = {{FlashCustomStep::AfterSecurity, QStringLiteral("22 12 34"), false, ignore}};
        const EngineRun run = runEngine(recording, sequence, image);
        if (ignore) {
            EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Done);
            EXPECT_TRUE(run.log.contains(QStringLiteral("  Custom step 1: negative response NRC 0x31 (%1), continuing")
                                             .arg(Core::Diagnostics::nrcName(0x31))));
        } else {
            EXPECT_EQ(run.result.outcome, FlashRunResult::Outcome::Failed);
            EXPECT_EQ(run.result.step, QStringLiteral("Custom step 1"));
            EXPECT_TRUE(run.result.message.startsWith(QStringLiteral("Negative response NRC 0x31")));
        }
    }
}

TEST_F(FlashEngineTest, RunsThatCannotStart)
{
    FlashSequence badStep;
    badStep.customSteps = {{FlashCustomStep::BeforeProgramming, QStringLiteral("zz"), false, false}};
    // The invalid hex step fails before any request is sent. The empty-journal check after the
    // next run covers this run too, since both use the same backend.
    EngineRun run = runEngine(backend, badStep, image);
    EXPECT_EQ(run.result.step, QStringLiteral("Custom step 1"));
    EXPECT_EQ(run.result.message, QStringLiteral("The request is not valid hex"));

    run = runEngine(backend, FlashSequence{}, FlashSegments{});
    EXPECT_EQ(run.result.message, QStringLiteral("The file contains no data."));
    EXPECT_TRUE(backend->journal.empty());

    // With nullptr as the key source the run fails at security access with a message of its own.
    run = runEngine(backend, FlashSequence{}, image, std::nullopt, nullptr);
    EXPECT_EQ(run.result.step, QStringLiteral("Security access"));
    EXPECT_EQ(run.result.message, QStringLiteral("No way to calculate the key: select a seed-key DLL"));

    const std::vector<std::pair<DiagStatus, FlashRunResult::Failure>> configureCases = {
        {DiagStatus::NotSupported, FlashRunResult::Failure::TransportNotSupported},
        {DiagStatus::Error, FlashRunResult::Failure::Addressing},
    };
    // Each configuration refusal maps to its own failure kind, and no request at all is sent after
    // a refused configure.
    for (const auto& [status, failure] : configureCases) {
        auto refusing = std::make_shared<RecordingBackend>();
        refusing->configureStatus = status;
        run = runEngine(refusing, FlashSequence{}, image);
        EXPECT_EQ(run.result.failure, failure);
        EXPECT_TRUE(refusing->journal.empty());
    }
}

TEST_F(FlashEngineTest, KeySourceRefusalStopsSecurityAccess)
{
    const EngineRun run = runEngine(backend, FlashSequence{}, image, std::nullopt,
                              [](const Bytes&, uint8_t, Bytes*, QString* error) {
                                  *error = QStringLiteral("No key was entered");
                                  return false;
                              });
    // The key source's error text becomes the run's message, and no 27 02 key request is sent.
    EXPECT_EQ(run.result.step, QStringLiteral("Security access"));
    EXPECT_EQ(run.result.message, QStringLiteral("No key was entered"));
    EXPECT_EQ(backend->count("27 02"), 0);
}

} // namespace
