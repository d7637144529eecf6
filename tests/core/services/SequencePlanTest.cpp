/*
 * Checks SequencePlan and SequenceRunner. SequencePlan turns sequence steps into bus messages and
 * walks the enabled steps round by round with their delays. SequenceRunner sends prepared frames
 * at those delays through a caller-supplied send function. Tests cover buildMessage with a table
 * of accepted and refused steps and with the fields it fills, and the plan with cursor positions
 * and clamped waits. The runner is observed through RecordingSend, which records or refuses each
 * send; waitIdle polls until the run ends, then stop() and reason() report how it ended.
 */
#include "core/services/SequencePlan.h"
#include "core/services/SequenceRunner.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using Core::Models::SequenceStep;
using Core::Services::SequenceCursor;
using Core::Services::SequenceEndReason;
using Core::Services::SequencePlan;
using Core::Services::SequenceRunner;

namespace {

// Sets only the channel, identifier text, data text and delay; every other field keeps its
// SequenceStep default.
SequenceStep step(const QString& channel, const QString& id, const QString& data, int delayMs = 0)
{
    SequenceStep s;
    s.channel = channel;
    s.canId = id;
    s.data = data;
    s.delayMs = delayMs;
    return s;
}

// A recognisable name lets refused builds be checked for leaving the output message untouched.
Core::Bus::Message placeholder()
{
    return Core::Bus::Message(Core::Bus::FrameId{0x55, false}, "untouched", 0, Core::Bus::Protocol::CAN);
}

struct BuildCase {
    const char* label;
    SequenceStep step;
    const char* error;  // nullptr: builds
};

TEST(SequencePlanTest, BuildMessageChecksStepsInOrder)
{
    // 0x1FFFFFFF is the largest 29-bit value; it is accepted because extended is set.
    SequenceStep extended = step("CAN1", "1FFFFFFF", "");
    extended.extended = true;
    SequenceStep extendedTooBig = extended;
    // One above the 29-bit range, so it is refused even as an extended identifier.
    extendedTooBig.canId = "0x20000000";
    // 65 tokens is one more than the 64 bytes an FD frame can carry.
    SequenceStep fdTooLong = step("CAN1", "0x1", QString("00 ").repeated(65));
    fdTooLong.canFd = true;
    // Channels are trimmed and matched case-insensitively. Identifiers are hex with an optional 0x
    // or 0X prefix and capped at 0x7FF standard, 29 bits extended and 0x3F on LIN. Data tokens are
    // one or two hex digits, at most 8 bytes on classic CAN and LIN and 64 on FD.
    const BuildCase cases[] = {
        {"lower case channel with blanks", step(" can1 ", "0x100", ""), nullptr},
        {"LIN2", step("LIN2", "0x3F", ""), nullptr},
        {"CAN0", step("CAN0", "0x1", ""), "Unknown channel"},
        {"CAN33", step("CAN33", "0x1", ""), "Unknown channel"},
        {"ETH1", step("ETH1", "0x1", ""), "Unknown channel"},
        {"7FF without prefix", step("CAN1", "7FF", ""), nullptr},
        {"0x7ff", step("CAN1", "0x7ff", ""), nullptr},
        {"0X prefix", step("CAN1", "0X12", ""), nullptr},
        {"0x800 standard", step("CAN1", "0x800", ""), "Invalid ID"},
        {"prefix alone", step("CAN1", "0x", ""), "Invalid ID"},
        {"empty id", step("CAN1", "", ""), "Invalid ID"},
        {"not hex", step("CAN1", "0xZZ", ""), "Invalid ID"},
        {"0x40 on LIN", step("LIN1", "0x40", ""), "Invalid ID"},
        {"29-bit limit", extended, nullptr},
        {"above 29 bits", extendedTooBig, "Invalid ID"},
        {"three-digit token", step("CAN1", "0x1", "123"), "Invalid data"},
        {"non-hex token", step("CAN1", "0x1", "0g"), "Invalid data"},
        {"nine bytes classic", step("CAN1", "0x1", "1 2 3 4 5 6 7 8 9"), "Too many data bytes"},
        {"nine bytes LIN", step("LIN1", "0x1", "1 2 3 4 5 6 7 8 9"), "Too many data bytes"},
        {"65 bytes FD", fdTooLong, "Too many data bytes"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.label);
        Core::Bus::Message message = placeholder();
        QString error;
        // A refusal must leave the exact error text and an unchanged message, so buildMessage has
        // to check everything before it writes the output.
        const bool ok = SequencePlan::buildMessage(c.step, message, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, QString(c.error));
            EXPECT_EQ(message.name(), "untouched");
        } else {
            EXPECT_TRUE(ok) << error.toStdString();
        }
    }
}

TEST(SequencePlanTest, BuildMessageFillsTheFrame)
{
    Core::Bus::Message message = placeholder();
    // "can2" becomes channel index 1, one-based in the text and zero-based on the message; data
    // tokens may be separated by several blanks or a tab.
    ASSERT_TRUE(SequencePlan::buildMessage(step("can2", "0x1ab", "1  2\tff"), message));
    EXPECT_EQ(message.id(), 0x1ABu);
    EXPECT_EQ(message.channel, 1);
    EXPECT_EQ(message.data(), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
    EXPECT_EQ(message.name(), "Sequence");
    EXPECT_EQ(message.protocol(), Core::Bus::Protocol::CAN);

    SequenceStep fd = step("CAN1", "0x10", "1 2 3 4 5 6 7 8 9");
    fd.canFd = true;
    fd.brs = true;
    fd.remote = true;
    fd.name = "Burst";
    ASSERT_TRUE(SequencePlan::buildMessage(fd, message));
    // Nine bytes on FD are padded with zeros up to 12, the next length an FD frame allows.
    EXPECT_EQ(message.length(), 12);
    EXPECT_EQ(message.data(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    EXPECT_TRUE(message.fd);
    EXPECT_TRUE(message.brs);
    EXPECT_FALSE(message.remote) << "an FD step goes out as a data frame";
    EXPECT_EQ(message.name(), "Burst");

    SequenceStep classic = step("CAN1", "0x10", "");
    classic.brs = true;
    classic.remote = true;
    classic.extended = true;
    ASSERT_TRUE(SequencePlan::buildMessage(classic, message));
    EXPECT_FALSE(message.brs) << "BRS belongs to FD frames only";
    EXPECT_TRUE(message.remote);
    EXPECT_TRUE(message.extended());

    SequenceStep request = step("CAN1", "0x7df", "aa bb cc");
    request.remote = true;
    ASSERT_TRUE(SequencePlan::buildMessage(request, message));
    EXPECT_TRUE(message.remote);
    // On a remote frame, the data tokens only set the requested length (3); the bytes go out as
    // zeros.
    EXPECT_EQ(message.data(), std::vector<uint8_t>(3, 0)) << "a remote frame asks for three bytes and carries none";

    SequenceStep lin = step("LIN3", "0x3c", "1 2");
    lin.extended = true;
    lin.canFd = true;
    lin.remote = true;
    // On LIN, extended and FD are dropped while remote is kept, and "LIN3" maps to index 2.
    ASSERT_TRUE(SequencePlan::buildMessage(lin, message));
    EXPECT_EQ(message.protocol(), Core::Bus::Protocol::LIN);
    EXPECT_EQ(message.channel, 2);
    EXPECT_FALSE(message.extended());
    EXPECT_FALSE(message.fd);
    EXPECT_TRUE(message.remote) << "on LIN the flag means header only";
}

TEST(SequencePlanTest, PlanSkipsDisabledStepsClampsWaitsAndCountsRounds)
{
    // A negative delay clamps up to 0, and 700000 clamps down to 600000 as enabledDelays shows.
    SequenceStep a = step("CAN1", "1", "", -5);
    SequenceStep off = step("CAN1", "2", "", 1000);
    off.enabled = false;
    SequenceStep b = step("CAN1", "3", "", 700000);
    SequencePlan plan({a, off, b}, 2);
    EXPECT_EQ(plan.enabledDelays(), (QVector<int>{0, 600000}));

    struct Expected {
        int step;
        int64_t elapsed;
        int round;
        int position;
    };
    // A delay is waited after its step. a waits 0, so b also starts at 0, and round 1 starts after
    // b's 600000 ms. stepIndex counts every step, so b is index 2, while position counts only
    // enabled steps.
    const Expected expected[] = {{0, 0, 0, 0}, {2, 0, 0, 1}, {0, 600000, 1, 0}, {2, 600000, 1, 1}};
    SequenceCursor cursor;
    for (const Expected& e : expected) {
        ASSERT_TRUE(plan.next(cursor));
        EXPECT_EQ(cursor.stepIndex, e.step);
        EXPECT_EQ(cursor.elapsedMs, e.elapsed);
        EXPECT_EQ(cursor.round, e.round);
        EXPECT_EQ(cursor.position, e.position);
    }
    // Two rounds of two enabled steps give four positions; the fifth next() returns false.
    EXPECT_FALSE(plan.next(cursor));

    // A plan with no enabled steps, or no steps at all, is finished from the start.
    EXPECT_TRUE(SequencePlan({off}, 1).isFinished());
    EXPECT_TRUE(SequencePlan({}, 0).isFinished());
    // A negative loop count is stored as 0, the value EndlessRunStopsWithinOneSlice passes for an
    // endless run.
    EXPECT_EQ(SequencePlan({a}, -3).loopCount(), 0);
}

std::shared_ptr<Drivers::BaseMessage> canFrame(uint32_t id)
{
    return std::make_shared<Drivers::CANMessage>(id, 0, std::vector<uint8_t>{1}, false);
}

struct Sent {
    uint32_t id;
    std::chrono::nanoseconds at;  // the frame's stamp: the waits run from there
};

class RecordingSend {
public:
    int refuseAt = 0;  // 1-based send to refuse; 0: none

    SequenceRunner::SendFunction function()
    {
        return [this](std::shared_ptr<Drivers::BaseMessage> frame) {
            std::lock_guard<std::mutex> lock(mutex);
            // Refuses the send whose 1-based number equals refuseAt, counted from frames already
            // recorded; refuseAt = 3 lets two frames through and refuses the third.
            if (refuseAt > 0 && int(sent.size()) + 1 == refuseAt)
                return false;
            // Stores the frame's own timestamp rather than the time of the call, so the wait
            // checks measure what the runner stamped on each frame.
            sent.push_back({frame->id, std::chrono::nanoseconds(frame->timestamp)});
            return true;
        };
    }
    std::vector<Sent> frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }

private:
    std::mutex mutex;
    std::vector<Sent> sent;
};

// Polls every millisecond until the runner stops running or the limit passes, and returns whether
// it stopped.
bool waitIdle(SequenceRunner& runner, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (runner.running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !runner.running;
}

TEST(SequenceRunnerTest, TwoStepsTwoRoundsKeepTheirWaits)
{
    RecordingSend recorder;
    SequenceRunner runner;
    runner.start({step("CAN1", "A", "", 10), step("CAN1", "B", "", 0)}, {canFrame(0xA), canFrame(0xB)}, 2,
                 recorder.function());
    ASSERT_TRUE(waitIdle(runner, std::chrono::seconds(5)));
    runner.stop();
    EXPECT_EQ(runner.reason(), SequenceEndReason::Finished);
    EXPECT_EQ(runner.sentCount, 4);
    const std::vector<Sent> sent = recorder.frames();
    ASSERT_EQ(sent.size(), 4u);
    const uint32_t ids[] = {0xA, 0xB, 0xA, 0xB};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sent[i].id, ids[i]);
    using std::chrono::milliseconds;
    // A's 10 ms wait separates A from B in both rounds, while B's 0 ms wait lets the next round's
    // A follow at once.
    EXPECT_GE(sent[1].at - sent[0].at, milliseconds(10));
    EXPECT_LT(sent[2].at - sent[1].at, milliseconds(5)) << "B waits 0 ms";
    EXPECT_GE(sent[3].at - sent[2].at, milliseconds(10));
    // currentStep and currentRound stay at the last frame sent, zero-based: step 1 of round 1.
    EXPECT_EQ(runner.currentStep, 1);
    EXPECT_EQ(runner.currentRound, 1);
}

TEST(SequenceRunnerTest, EndlessRunStopsWithinOneSlice)
{
    RecordingSend recorder;
    SequenceRunner runner;
    runner.start({step("CAN1", "1", "", 250)}, {canFrame(1)}, 0, recorder.function());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto before = std::chrono::steady_clock::now();
    runner.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    // stop() has to return within one 50 ms sleep slice; 75 ms leaves some margin.
    EXPECT_LT(took, std::chrono::milliseconds(75)) << "one sleep slice is 50 ms";
    EXPECT_EQ(runner.reason(), SequenceEndReason::Stopped);
    EXPECT_FALSE(runner.running);
    // After 600 ms with a 250 ms wait, sends have happened at 0, 250 and 500 ms.
    EXPECT_EQ(recorder.frames().size(), 3u) << "sent at 0, 250 and 500 ms";
}

TEST(SequenceRunnerTest, RefusedSendEndsTheRunOnThePreviousStep)
{
    RecordingSend recorder;
    recorder.refuseAt = 3;
    SequenceRunner runner;
    runner.start({step("CAN1", "1", ""), step("CAN1", "2", ""), step("CAN1", "3", "")},
                 {canFrame(1), canFrame(2), canFrame(3)}, 1, recorder.function());
    ASSERT_TRUE(waitIdle(runner, std::chrono::seconds(5)));
    runner.stop();
    // The refused third send ends the run with SendFailed; two frames went out, and currentStep
    // still points at the last successful step, index 1.
    EXPECT_EQ(runner.reason(), SequenceEndReason::SendFailed);
    EXPECT_EQ(runner.sentCount, 2);
    EXPECT_EQ(runner.currentStep, 1);
}

TEST(SequenceRunnerTest, EmptyFrameEntriesAndMissingSendFunction)
{
    RecordingSend recorder;
    SequenceRunner runner;
    // The enabled second step has no frame: nothing goes out for it and it is not counted.
    runner.start({step("CAN1", "1", ""), step("CAN1", "2", "")}, {canFrame(1), nullptr}, 1, recorder.function());
    ASSERT_TRUE(waitIdle(runner, std::chrono::seconds(5)));
    runner.stop();
    EXPECT_EQ(runner.reason(), SequenceEndReason::Finished);
    EXPECT_EQ(runner.sentCount, 1);
    EXPECT_EQ(runner.currentStep, 1);

    // With no send function, the run ends with SendFailed before anything is sent.
    runner.start({step("CAN1", "1", "")}, {canFrame(1)}, 1, nullptr);
    ASSERT_TRUE(waitIdle(runner, std::chrono::seconds(5)));
    runner.stop();
    EXPECT_EQ(runner.reason(), SequenceEndReason::SendFailed);
    EXPECT_EQ(runner.sentCount, 0);
}

TEST(SequenceRunnerTest, ClonesAreFreshCopiesStampedAtSending)
{
    auto lin = std::make_shared<Drivers::LINMessage>(0x3C, 1, std::vector<uint8_t>{1, 2});
    lin->isPublisher = false;
    lin->isTx = true;
    lin->timestamp = 5;
    // cloneFrame returns a new object of the same concrete type, copying id and data, clearing
    // isTx and stamping a fresh timestamp, while the source keeps its 5.
    const auto copy = std::dynamic_pointer_cast<Drivers::LINMessage>(SequencePlan::cloneFrame(lin));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), lin.get());
    EXPECT_EQ(copy->id, 0x3Cu);
    EXPECT_EQ(copy->data, lin->data);
    EXPECT_FALSE(copy->isPublisher);
    EXPECT_FALSE(copy->isTx);
    EXPECT_GT(copy->timestamp, 5);
    EXPECT_EQ(lin->timestamp, 5) << "the prepared frame stays as it was";
    // A plain BaseMessage cannot be cloned, so cloneFrame returns an empty pointer.
    EXPECT_FALSE(SequencePlan::cloneFrame(std::make_shared<Drivers::BaseMessage>()));
}

} // namespace
