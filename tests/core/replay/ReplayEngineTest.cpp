/*
 * Exercises ReplayEngine on a virtual clock: parsing and matching of identifier filters, pacing by
 * recorded time stamps, speed or a fixed interval, channel mapping and send filters, breakpoints,
 * loops, refused sends and stop, and the lower-level waitUntilOrStopped and OversleepEstimate that
 * time each send. ReplayRun bundles a clock, a send recorder and an engine; start hands the engine
 * a callback that records each frame and refuses sends from a chosen count, and finish waits for
 * the run to end on its own before reading why. Send times are compared as whole microseconds
 * after VirtualReplayClock::kStart.
 */
#include "core/replay/ReplayEngine.h"
#include "ReplayTestSupport.h"
#include "support/SendRecorder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using namespace Core::Services;
using TestSupport::canFrame;
using TestSupport::linFrame;
using TestSupport::VirtualReplayClock;

namespace {

// Nanoseconds in a millisecond; clock readings and frame time stamps are in nanoseconds.
constexpr int64_t kMs = 1000000;

// Channels 0 and 1 go out on themselves; a frame on any other channel has no entry and is skipped,
// as the channel 2 frame shows below.
ReplaySendFilter channelsAsRecorded()
{
    ReplaySendFilter filter;
    filter.channelMap = {{0, 0}, {1, 1}};
    return filter;
}

// One engine on a virtual clock, recording what it sends.
struct ReplayRun {
    // Shared with the engine, so the test can read and steer the time the engine sees.
    std::shared_ptr<VirtualReplayClock> clock = std::make_shared<VirtualReplayClock>();
    TestSupport::SendRecorder recorder;
    int refuseFrom = std::numeric_limits<int>::max(); // the n-th send (from 0) and later are refused
    int sends = 0;
    ReplayEngine engine {clock}; // last: it goes first, joining its thread before what it uses

    void start(const std::vector<ReplayFrame>& frames, int startIndex = 0, ReplayPacing pacing = {},
               ReplaySendFilter filter = channelsAsRecorded())
    {
        // The engine gets a pointer to the frames, so the caller's vector has to outlive the run
        // until it is joined. Returning false from the callback ends the run with SendFailed.
        engine.start(&frames, startIndex, std::move(pacing), std::move(filter),
                     [this](std::shared_ptr<Drivers::BaseMessage> frame) {
                         // Attempts are counted, refused ones included, so refuseFrom 1 lets
                         // exactly the first frame through.
                         if (sends++ >= refuseFrom)
                             return false;
                         recorder.record(frame);
                         return true;
                     });
    }

    // Waits for the run to end on its own, joins it and gives its reason.
    ReplayEndReason finish()
    {
        // A wall-clock limit, so a run that never ends fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(engine.running());
        // Called even after the run ended so its thread is joined before endReason is read.
        engine.stop();
        return engine.endReason();
    }

    // Due time of each sent frame after the clock's start, in microseconds.
    std::vector<int64_t> sentOffsetsUs()
    {
        std::vector<int64_t> offsets;
        for (const auto& frame : recorder.sentFrames())
            offsets.push_back((frame->timestamp - VirtualReplayClock::kStart) / 1000);
        return offsets;
    }
};

std::vector<ReplayFrame> framesAt(const std::vector<double>& times)
{
    std::vector<ReplayFrame> frames;
    for (std::size_t i = 0; i < times.size(); ++i)
        frames.push_back(canFrame(times[i], 0x100 + static_cast<uint32_t>(i)));
    return frames;
}

// parse reads hexadecimal identifiers and first-last ranges separated by spaces, tabs, line ends,
// commas or semicolons, each up to 0x1FFFFFFF, keeping overlaps and order; nine digits fail even
// for a small value. On failure it returns false, reports the whole offending token and keeps the
// old ranges.
TEST(ReplayIdFilterTest, ParsesIdentifiersAndRanges)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<std::pair<uint32_t, uint32_t>> ranges; // on success
        std::string badToken;                              // on failure
    };
    const std::vector<Case> cases = {
        {"identifier and range", "7DF, 7E0-7EF", true, {{0x7DF, 0x7DF}, {0x7E0, 0x7EF}}, ""},
        {"0x on both ends of a range", "0x7E0-0X7EF", true, {{0x7E0, 0x7EF}}, ""},
        {"every separator, runs and ends", ";\t7df\r\n,  18FEF100;;", true, {{0x7DF, 0x7DF}, {0x18FEF100, 0x18FEF100}}, ""},
        {"empty text", "", true, {}, ""},
        {"separators only", " ,; \t", true, {}, ""},
        {"29-bit limit", "1FFFFFFF", true, {{0x1FFFFFFF, 0x1FFFFFFF}}, ""},
        {"overlaps kept in order", "10-20 15", true, {{0x10, 0x20}, {0x15, 0x15}}, ""},
        {"end below start", "100 7EF-7E0", false, {}, "7EF-7E0"},
        {"nothing before the dash", "-7E0", false, {}, "-7E0"},
        {"nothing after the dash", "7E0-", false, {}, "7E0-"},
        {"0x alone", "0x", false, {}, "0x"},
        {"nine digits", "000000001", false, {}, "000000001"},
        {"above 29 bits", "20000000", false, {}, "20000000"},
        {"not hexadecimal", "7DF,7G0", false, {}, "7G0"},
        {"two dashes", "1-2-3", false, {}, "1-2-3"},
        {"full-width comma is no separator", "1\xEF\xBC\x8C" "2", false, {}, "1\xEF\xBC\x8C" "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayIdFilter filter;
        // A non-empty filter and a marker string show what parse leaves alone: mode in every row,
        // the token on success and the ranges on failure.
        filter.mode = 2;
        filter.ranges = {{1, 2}};
        std::string bad = "untouched";
        EXPECT_EQ(c.ok, filter.parse(c.text, &bad));
        EXPECT_EQ(2, filter.mode);
        if (c.ok) {
            EXPECT_EQ("untouched", bad);
            std::vector<std::pair<uint32_t, uint32_t>> got;
            for (const IdRange& r : filter.ranges)
                got.emplace_back(r.first, r.last);
            EXPECT_EQ(c.ranges, got);
        } else {
            EXPECT_EQ(c.badToken, bad);
            ASSERT_EQ(1u, filter.ranges.size()); // the old list stays
            EXPECT_EQ(1u, filter.ranges[0].first);
            // A null token pointer is allowed; the call still just fails.
            EXPECT_FALSE(filter.parse(c.text, nullptr)); // no token wanted: no crash
        }
    }
}

TEST(ReplayIdFilterTest, ContainsScansInclusiveRanges)
{
    ReplayIdFilter filter;
    // Both ends of a range match; one past either end, and 0, do not.
    ASSERT_TRUE(filter.parse("7DF 7E0-7EF", nullptr));
    for (uint32_t id : {0x7DFu, 0x7E0u, 0x7E8u, 0x7EFu})
        EXPECT_TRUE(filter.contains(id)) << std::hex << id;
    for (uint32_t id : {0x7DEu, 0x7F0u, 0u})
        EXPECT_FALSE(filter.contains(id)) << std::hex << id;
}

// A frame's offset is (its time stamp minus the start frame's) divided by speed, cut to whole
// microseconds; zero, negative or NaN speed counts as 1. A fixed interval above zero gives index
// distance times the interval and ignores speed. Worked: at speed 2, 0.0255 s gives 25500 / 2 =
// 12750 µs; from start index 2, 0.503 - 0.5 gives 3000 µs; a stamp before the start frame's goes
// out at once.
TEST(ReplayEngineTest, PacesByTimeStampsOrFixedInterval)
{
    auto pacing = [](double speed, int fixedMs) {
        ReplayPacing p;
        p.speed = speed;
        p.fixedIntervalMs = fixedMs;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<double> times;
        int startIndex;
        ReplayPacing pacing;
        std::vector<int64_t> offsetsUs;
    };
    const std::vector<double> times = {0.0, 0.010, 0.0255, 1.5};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"recorded pace", times, 0, pacing(1.0, 0), {0, 10000, 25500, 1500000}},
        {"speed 2 halves every gap", times, 0, pacing(2.0, 0), {0, 5000, 12750, 750000}},
        {"speed 0 paces as 1", times, 0, pacing(0.0, 0), {0, 10000, 25500, 1500000}},
        {"negative speed paces as 1", times, 0, pacing(-3.0, 0), {0, 10000, 25500, 1500000}},
        {"speed that is no number paces as 1", times, 0, pacing(nan, 0), {0, 10000, 25500, 1500000}},
        {"fixed interval ignores time stamps", times, 0, pacing(5.0, 10), {0, 10000, 20000, 30000}},
        {"earlier time stamp is due at once", {1.0, 0.5, 1.002}, 0, pacing(1.0, 0), {0, 0, 2000}},
        {"start frame is the reference", {0.0, 0.01, 0.5, 0.503}, 2, pacing(1.0, 0), {0, 3000}},
        {"fixed interval counts from the start frame", {0.0, 0.01, 0.5, 0.503}, 2, pacing(1.0, 7), {0, 7000}},
        {"offset cut to whole microseconds", {0.0, 0.0000019}, 0, pacing(1.0, 0), {0, 1}},
        {"negative start index starts at frame 0", {0.0, 0.004}, -5, pacing(1.0, 0), {0, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ReplayFrame> frames = framesAt(c.times);
        ReplayRun run;
        run.start(frames, c.startIndex, c.pacing);
        EXPECT_EQ(ReplayEndReason::Finished, run.finish());
        EXPECT_EQ(c.offsetsUs, run.sentOffsetsUs());
        EXPECT_EQ(static_cast<int>(c.offsetsUs.size()), run.engine.sentCount());
        // A finished run leaves currentIndex at the frame count, one past the last frame.
        EXPECT_EQ(static_cast<int>(frames.size()), run.engine.currentIndex());
    }
}

TEST(ReplayEngineTest, FiltersAndMapsChannels)
{
    // Every frame is either sent or counted as skipped. The error, error-frame, null and LIN
    // frames are sent in no row; the isTx frame goes out unless skipTx is on; channel 2's frame
    // only where the map names channel 2.
    std::vector<ReplayFrame> frames = {
        canFrame(0, 0x100, 0),
        linFrame(0, 0x10, 0),
        canFrame(0, 0x101, 0),
        canFrame(0, 0x102, 0),
        canFrame(0, 0x103, 0),
        canFrame(0, 0x7E5, 1),
        canFrame(0, 0x200, 2),
        ReplayFrame {0, nullptr},
    };
    frames[2].message->isError = true;
    static_cast<Drivers::CANMessage&>(*frames[3].message).isErrorFrame = true;
    frames[4].message->isTx = true;

    // The EXPECT_TRUE catches a bad identifier text in a row, which would otherwise leave the list
    // empty unnoticed.
    auto filterWith = [](std::map<int, int> map, int mode = 0, const std::string& ids = "", bool skipTx = false) {
        ReplaySendFilter filter;
        filter.channelMap = std::move(map);
        filter.idFilter.mode = mode;
        EXPECT_TRUE(filter.idFilter.parse(ids, nullptr));
        filter.skipTx = skipTx;
        return filter;
    };
    using Sent = std::vector<std::pair<uint32_t, int>>;
    const std::map<int, int> same = {{0, 0}, {1, 1}};
    struct Case {
        const char* name;
        ReplaySendFilter filter;
        Sent sent; // identifier and channel of each frame sent
    };
    // A map target of -1 or 256 drops the frame; mode 1 sends only listed identifiers, so nothing
    // without a list, mode 2 all but listed, and mode 0 ignores the list.
    const std::vector<Case> cases = {
        {"channels as recorded", filterWith(same), {{0x100, 0}, {0x103, 0}, {0x7E5, 1}}},
        {"transmitted frames skipped", filterWith(same, 0, "", true), {{0x100, 0}, {0x7E5, 1}}},
        {"mapping moves and drops channels", filterWith({{0, 3}, {1, -1}, {2, 0}}), {{0x100, 3}, {0x103, 3}, {0x200, 0}}},
        {"target beyond a channel byte not sent", filterWith({{0, 256}, {1, 1}}), {{0x7E5, 1}}},
        {"empty map sends nothing", filterWith({}), {}},
        {"only listed identifiers", filterWith(same, 1, "7E0-7EF"), {{0x7E5, 1}}},
        {"all but listed identifiers", filterWith(same, 2, "7E0-7EF"), {{0x100, 0}, {0x103, 0}}},
        {"only listed with no list", filterWith(same, 1), {}},
        {"all but listed with no list", filterWith(same, 2), {{0x100, 0}, {0x103, 0}, {0x7E5, 1}}},
        {"all identifiers ignores the list", filterWith(same, 0, "7E5"), {{0x100, 0}, {0x103, 0}, {0x7E5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayRun run;
        run.start(frames, 0, {}, c.filter);
        EXPECT_EQ(ReplayEndReason::Finished, run.finish());
        Sent sent;
        for (const auto& frame : run.recorder.sentFrames())
            sent.emplace_back(frame->id, frame->channel);
        EXPECT_EQ(c.sent, sent);
        EXPECT_EQ(static_cast<int>(c.sent.size()), run.engine.sentCount());
        // Sent plus skipped equals the frame count, so the null entry counts as skipped.
        EXPECT_EQ(static_cast<int>(frames.size() - c.sent.size()), run.engine.skippedCount());
    }
}

// The sent frame is a new CANMessage: type follows isFD, channel comes from the map (0 to 2), isTx
// and isESI are cleared, BRS, FD, extended and the 12 data bytes are kept, and the stamp is the
// send time, 3 ms after start. The loaded frame keeps every value it had.
TEST(ReplayEngineTest, SendsAFreshCopyAndLeavesTheLoadedFrameAlone)
{
    auto fd = std::make_shared<Drivers::CANMessage>(0x18FEF100, 0, std::vector<uint8_t>(12, 0xAB), true);
    fd->isExtended = true;
    fd->type = Drivers::FrameType::Can20B; // as a reader that set only the flag might leave it
    fd->isTx = true;
    fd->isESI = true;
    fd->isBRS = true;
    fd->timestamp = 42;
    const std::vector<ReplayFrame> frames = {canFrame(0.0, 0x10), ReplayFrame {0.003, fd}};
    ReplaySendFilter filter;
    filter.channelMap = {{0, 2}};
    ReplayRun run;
    run.start(frames, 0, {}, filter);
    EXPECT_EQ(ReplayEndReason::Finished, run.finish());
    const auto sent = run.recorder.sentFrames();
    ASSERT_EQ(2u, sent.size());
    const auto* copy = dynamic_cast<const Drivers::CANMessage*>(sent[1].get());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(fd.get(), copy);
    EXPECT_EQ(Drivers::FrameType::CanFd, copy->type);
    EXPECT_EQ(2, copy->channel);
    EXPECT_FALSE(copy->isTx);
    EXPECT_FALSE(copy->isESI);
    EXPECT_TRUE(copy->isBRS);
    EXPECT_TRUE(copy->isFD);
    EXPECT_TRUE(copy->isExtended);
    EXPECT_EQ(fd->data, copy->data);
    EXPECT_EQ(VirtualReplayClock::kStart + 3 * kMs, copy->timestamp);
    EXPECT_TRUE(fd->isTx);
    EXPECT_TRUE(fd->isESI);
    EXPECT_EQ(0, fd->channel);
    EXPECT_EQ(42, fd->timestamp);
}

// A breakpoint on the start frame is passed over; any other stops the run before that frame's
// wait, so its due time is never reached.
TEST(ReplayEngineTest, BreakpointsStopBeforeTheirFrame)
{
    const std::vector<ReplayFrame> frames = framesAt({0.0, 0.01, 0.02, 0.03});
    {
        SCOPED_TRACE("a breakpoint on the start frame does not stop the run");
        ReplayRun run;
        ReplayPacing pacing;
        pacing.breakpoints = {1};
        run.start(frames, 1, pacing);
        EXPECT_EQ(ReplayEndReason::Finished, run.finish());
        EXPECT_EQ(3, run.engine.sentCount());
    }
    {
        SCOPED_TRACE("a later breakpoint ends the run before its wait");
        ReplayRun run;
        ReplayPacing pacing;
        pacing.breakpoints = {2, 3};
        run.start(frames, 0, pacing);
        EXPECT_EQ(ReplayEndReason::Breakpoint, run.finish());
        EXPECT_EQ(2, run.engine.sentCount());
        EXPECT_EQ(2, run.engine.currentIndex());
        EXPECT_EQ(VirtualReplayClock::kStart + 10 * kMs, run.clock->nowNs()); // frame 2's due time not waited for
    }
    {
        SCOPED_TRACE("with loop on, a breakpoint on frame 0 ends the second pass at its start");
        ReplayRun run;
        ReplayPacing pacing;
        pacing.loop = true;
        pacing.loopDelayMs = 100;
        pacing.breakpoints = {0};
        run.start(frames, 0, pacing);
        EXPECT_EQ(ReplayEndReason::Breakpoint, run.finish());
        EXPECT_EQ(4, run.engine.sentCount());
        EXPECT_EQ(0, run.engine.currentIndex());
        // The first pass ends with frame 3 at 30 ms, the 100 ms loop delay is waited out, and only
        // then does the breakpoint on frame 0 stop the second pass, at 130 ms with 4 frames sent.
        EXPECT_EQ(VirtualReplayClock::kStart + 130 * kMs, run.clock->nowNs());
    }
}

// From start index 1, frame 1's 0.51 s is the reference; each later pass measures from frame 0's
// 0.5 s. refuseFrom 5 refuses the sixth attempt, the first frame of the third pass.
TEST(ReplayEngineTest, LoopsWithTheirDelayUntilASendIsRefused)
{
    const std::vector<ReplayFrame> frames = framesAt({0.5, 0.51, 0.52});
    ReplayRun run;
    run.refuseFrom = 5;
    ReplayPacing pacing;
    pacing.loop = true;
    pacing.loopDelayMs = 100;
    run.start(frames, 1, pacing);
    EXPECT_EQ(ReplayEndReason::SendFailed, run.finish());
    // Frames 1 and 2, then two passes from frame 0, each 100 ms after the last frame of the one before.
    EXPECT_EQ((std::vector<int64_t> {0, 10000, 110000, 120000, 130000}), run.sentOffsetsUs());
    EXPECT_EQ((std::vector<uint32_t> {0x101, 0x102, 0x100, 0x101, 0x102}), run.recorder.sentIds());
    EXPECT_EQ(5, run.engine.sentCount());
    EXPECT_EQ(0, run.engine.currentIndex()); // the refused first frame of the third pass
}

// A start index at or past the end sends nothing, ends Finished without moving the clock and
// leaves currentIndex at the index given, even 7 for two frames.
TEST(ReplayEngineTest, EndsAtOnceWithoutFramesToSend)
{
    const std::vector<ReplayFrame> frames = framesAt({0.0, 1.0});
    for (int start : {2, 7}) {
        SCOPED_TRACE(start);
        ReplayRun run;
        run.start(frames, start);
        EXPECT_EQ(ReplayEndReason::Finished, run.finish());
        EXPECT_EQ(0, run.engine.sentCount());
        EXPECT_EQ(start, run.engine.currentIndex());
        EXPECT_EQ(VirtualReplayClock::kStart, run.clock->nowNs());
    }
    ReplayRun run;
    const std::vector<ReplayFrame> none;
    run.start(none, 0);
    EXPECT_EQ(ReplayEndReason::Finished, run.finish());
}

TEST(ReplayEngineTest, RefusedOrMissingSendEndsTheRun)
{
    const std::vector<ReplayFrame> frames = framesAt({0.0, 0.01, 0.02});
    {
        SCOPED_TRACE("refused frame");
        ReplayRun run;
        // sentCount counts only accepted sends; currentIndex stops on the refused frame.
        run.refuseFrom = 1;
        run.start(frames);
        EXPECT_EQ(ReplayEndReason::SendFailed, run.finish());
        EXPECT_EQ(1, run.engine.sentCount());
        EXPECT_EQ(1, run.engine.currentIndex());
    }
    {
        SCOPED_TRACE("no callback");
        // Without a callback the run ends at frame 0 with SendFailed and nothing sent.
        ReplayEngine engine(std::make_shared<VirtualReplayClock>());
        engine.start(&frames, 0, {}, channelsAsRecorded(), nullptr);
        while (engine.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine.stop();
        EXPECT_EQ(ReplayEndReason::SendFailed, engine.endReason());
        EXPECT_EQ(0, engine.sentCount());
        EXPECT_EQ(0, engine.currentIndex());
    }
}

// The engine keeps its oversleep estimate across runs. In the first run only frame 1's sleep,
// ending at 7.8 ms, wakes late, at 10.8 ms; the second run on the same engine has no late frame.
TEST(ReplayEngineTest, LearnsHowLateSleepsWakeAndKeepsItForTheNextRun)
{
    const std::vector<ReplayFrame> frames = framesAt({0.0, 0.01, 0.02, 0.03});
    ReplayRun run;
    run.clock->setOversleep(3 * kMs);
    run.start(frames);
    EXPECT_EQ(ReplayEndReason::Finished, run.finish());
    // Only the first sleep finds out that the timer wakes 3 ms late (it ended 2.2 ms early).
    EXPECT_EQ((std::vector<int64_t> {0, 10800, 20000, 30000}), run.sentOffsetsUs());

    // The second run's start frame goes out at the clock's time now, so its offsets are measured
    // from there.
    const int64_t secondStartUs = (run.clock->nowNs() - VirtualReplayClock::kStart) / 1000;
    run.start(frames);
    EXPECT_EQ(ReplayEndReason::Finished, run.finish());
    std::vector<int64_t> second = run.sentOffsetsUs();
    // The recorder still holds the first run's four frames.
    second.erase(second.begin(), second.begin() + 4);
    for (int64_t& offset : second)
        offset -= secondStartUs;
    EXPECT_EQ((std::vector<int64_t> {0, 10000, 20000, 30000}), second);
}

TEST(ReplayEngineTest, StopEndsAWaitingRun)
{
    {
        SCOPED_TRACE("during the wait for a frame");
        const std::vector<ReplayFrame> frames = framesAt({0.0, 100.0});
        ReplayRun run;
        // Parked 1 ms in, inside the 100 s wait for frame 1, so stop() lands mid-wait; frame 1
        // stays unsent and currentIndex stays on it.
        run.clock->parkAt(VirtualReplayClock::kStart + kMs);
        run.start(frames);
        ASSERT_TRUE(run.clock->waitUntilParked());
        EXPECT_TRUE(run.engine.running());
        run.engine.stop();
        EXPECT_FALSE(run.engine.running());
        EXPECT_EQ(ReplayEndReason::Stopped, run.engine.endReason());
        EXPECT_EQ(1, run.engine.sentCount());
        EXPECT_EQ(1, run.engine.currentIndex());
    }
    {
        SCOPED_TRACE("during the loop delay");
        const std::vector<ReplayFrame> frames = framesAt({0.0, 0.02});
        ReplayRun run;
        // Parked at 21 ms, after frame 1 at 20 ms, so stop() lands in the loop delay with both
        // frames sent.
        run.clock->parkAt(VirtualReplayClock::kStart + 21 * kMs);
        ReplayPacing pacing;
        pacing.loop = true;
        run.start(frames, 0, pacing);
        ASSERT_TRUE(run.clock->waitUntilParked());
        run.engine.stop();
        EXPECT_EQ(ReplayEndReason::Stopped, run.engine.endReason());
        EXPECT_EQ(2, run.engine.sentCount());
        EXPECT_EQ(2, run.engine.currentIndex());
    }
    {
        SCOPED_TRACE("a new start stops the run before");
        const std::vector<ReplayFrame> slow = framesAt({0.0, 100.0});
        const std::vector<ReplayFrame> quick = framesAt({0.0, 0.001, 0.002});
        ReplayRun run;
        run.clock->parkAt(VirtualReplayClock::kStart + kMs);
        run.start(slow);
        ASSERT_TRUE(run.clock->waitUntilParked());
        // The parking point moves out of reach so the new run is not held. Starting again stops
        // the slow run and the counts start over: 2 sent and none skipped for frames 1 and 2 of
        // the quick list.
        run.clock->parkAt(std::numeric_limits<int64_t>::max());
        run.start(quick, 1);
        EXPECT_EQ(ReplayEndReason::Finished, run.finish());
        EXPECT_EQ(2, run.engine.sentCount());
        EXPECT_EQ(0, run.engine.skippedCount());
        EXPECT_EQ(3, run.engine.currentIndex());
    }
}

TEST(ReplayEngineTest, StopDuringTheLastSendCountsAsStopped)
{
    const std::vector<ReplayFrame> frames = framesAt({0.0, 0.01});
    TestSupport::SendRecorder recorder;
    ReplayEngine engine(std::make_shared<VirtualReplayClock>());
    // The recorder holds the 0x101 send until release(), so stop() is called while the last send
    // is in progress; that send still counts, giving 2, but the reason is Stopped, not Finished.
    recorder.holdId = 0x101;
    engine.start(&frames, 0, {}, channelsAsRecorded(), [&](std::shared_ptr<Drivers::BaseMessage> frame) {
        recorder.record(frame);
        return true;
    });
    recorder.waitUntilHolding();
    std::thread stopper([&] { engine.stop(); });
    // stop() sets its flag first and then waits for the send to return.
    const bool stopBegan = TestSupport::waitUntil([&] { return engine.stopRequested(); });
    recorder.release();
    stopper.join();
    ASSERT_TRUE(stopBegan);
    EXPECT_EQ(ReplayEndReason::Stopped, engine.endReason());
    EXPECT_EQ(2, engine.sentCount());
}

TEST(ReplayWaitTest, StopFlagSetOnEntryReturnsAtOnce)
{
    VirtualReplayClock clock;
    std::atomic<bool> stop {true};
    // With the stop flag already set, the wait returns false without moving the clock; otherwise
    // it returns true once the deadline is reached, at once for a past deadline. The last call,
    // using the default clock, returns at once despite its far deadline.
    EXPECT_FALSE(waitUntilOrStopped(VirtualReplayClock::kStart + 10 * kMs, stop, clock));
    EXPECT_EQ(VirtualReplayClock::kStart, clock.nowNs());
    stop = false;
    EXPECT_TRUE(waitUntilOrStopped(VirtualReplayClock::kStart + 10 * kMs, stop, clock));
    EXPECT_EQ(VirtualReplayClock::kStart + 10 * kMs, clock.nowNs());
    EXPECT_TRUE(waitUntilOrStopped(0, stop, clock)); // a past deadline
    stop = true;
    EXPECT_FALSE(waitUntilOrStopped(std::numeric_limits<int64_t>::max(), stop));
}

using SleepsUs = std::vector<std::pair<int64_t, int64_t>>;

// The sleeps a clock was asked for after the first `skip`, as microseconds after `from`: when
// asked, until when.
SleepsUs sleepsUs(VirtualReplayClock& clock, int64_t from, std::size_t skip = 0)
{
    SleepsUs out;
    const auto sleeps = clock.sleeps();
    for (std::size_t i = skip; i < sleeps.size(); ++i)
        out.emplace_back((sleeps[i].askedAtNs - from) / 1000, (sleeps[i].untilNs - from) / 1000);
    return out;
}

// wokeAt keeps the highest lateness seen, early or on-time wakes counting as 0, capped at kMaxNs.
// marginNs halves it once per whole half-life since the wake that set the peak: 300 µs stays until
// one half-life, then 150, then 75, and is 0 after 100. At three half-lives it is 37.5 µs, so a
// new 200 µs replaces it.
TEST(OversleepEstimateTest, KeepsTheHighestRecentOversleepHalvingItOverTime)
{
    constexpr int64_t kUs = 1000;
    constexpr int64_t kHalfLife = OversleepEstimate::kHalfLifeNs;
    struct Step {
        const char* what;
        int64_t sleptUntilNs; // negative: only read the estimate
        int64_t atNs;         // woke at, or read at
        int64_t expectedNs;
    };
    const Step steps[] = {
        {"nothing seen yet", -1, 0, 0},
        {"woke on time", 10 * kMs, 10 * kMs, 0},
        {"woke early (a coarse clock)", 11 * kMs, 10 * kMs + 999 * kUs, 0},
        {"woke late", 20 * kMs, 20 * kMs + 300 * kUs, 300 * kUs},
        {"a smaller oversleep keeps the higher one", 30 * kMs, 30 * kMs + 100 * kUs, 300 * kUs},
        {"just before a half-life", -1, 20 * kMs + 300 * kUs + kHalfLife - 1, 300 * kUs},
        {"one half-life later", -1, 20 * kMs + 300 * kUs + kHalfLife, 150 * kUs},
        {"two half-lives later", -1, 20 * kMs + 300 * kUs + 2 * kHalfLife, 75 * kUs},
        {"an oversleep above the decayed one takes over", 3 * kHalfLife, 3 * kHalfLife + 200 * kUs, 200 * kUs},
        {"a freak wake-up counts only up to the bound", 4 * kHalfLife, 5 * kHalfLife, OversleepEstimate::kMaxNs},
        {"the bound decays too", -1, 6 * kHalfLife, OversleepEstimate::kMaxNs / 2},
        {"long after, nothing is left", -1, 100 * kHalfLife, 0},
        {"a reading from before the peak counts as no time passed", -1, 4 * kHalfLife, OversleepEstimate::kMaxNs},
    };
    OversleepEstimate estimate;
    for (const Step& step : steps) {
        if (step.sleptUntilNs >= 0)
            estimate.wokeAt(step.sleptUntilNs, step.atNs);
        EXPECT_EQ(step.expectedNs, estimate.marginNs(step.atNs)) << step.what;
    }
}

// With the timer on time, a wait sleeps in steps of at most 50 ms, then to 2 ms and to 200 µs
// before a floor of a fiftieth of the wait (at most 2 ms), leaving out a step with no room, and
// yields the rest. Worked: 4 ms has an 80 µs floor, so sleeps end at 1920 and 3720 µs; 250 µs has
// a 5 µs floor, so one sleep to 45 µs. The estimate learns nothing either way.
TEST(ReplayWaitTest, ATimerThatWakesOnTimeGetsThePlainSteps)
{
    struct Case {
        int64_t deadlineUs;
        SleepsUs sleeps;
    };
    const Case cases[] = {
        // A 50 ms step, then steps ending 2 ms and 200 us before the busy wait's floor (1.2 ms
        // here, a fiftieth of the wait).
        {60000, {{0, 50000}, {50000, 56800}, {56800, 58600}}},
        {4000, {{0, 1920}, {1920, 3720}}},
        {1000, {{0, 780}}}, // room to sleep even at a 1 ms spacing
        {300000, {{0, 50000}, {50000, 100000}, {100000, 150000}, {150000, 200000}, {200000, 250000},
                  {250000, 296000}, {296000, 297800}}}, // the floor stops at 2 ms
        {250, {{0, 45}}},
        {204, {}}, // yields only
        {200, {}},
    };
    for (const Case& c : cases) {
        for (bool learning : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.deadlineUs << " us, learning " << learning);
            VirtualReplayClock clock;
            OversleepEstimate estimate;
            std::atomic<bool> stop {false};
            const int64_t deadline = VirtualReplayClock::kStart + c.deadlineUs * 1000;
            EXPECT_TRUE(waitUntilOrStopped(deadline, stop, clock, learning ? &estimate : nullptr));
            EXPECT_EQ(deadline, clock.nowNs());
            EXPECT_EQ(c.sleeps, sleepsUs(clock, VirtualReplayClock::kStart));
            EXPECT_EQ(0, estimate.marginNs(clock.nowNs()));
        }
    }
}

TEST(ReplayWaitTest, SleepsEndAsMuchEarlierAsTheTimerWakesLate)
{
    VirtualReplayClock clock;
    clock.setOversleep(3 * kMs);
    OversleepEstimate estimate;
    std::atomic<bool> stop {false};
    const int64_t start = VirtualReplayClock::kStart;
    struct Wait {
        int64_t deadlineMs;
        int64_t reachedUs;
        SleepsUs sleeps;
    };
    // After learning 3 ms, the wait to 20 ms from 10.8 ms sleeps to 15 ms, 2 ms plus 3 ms before
    // the deadline, wakes at 18 ms and yields the rest.
    const Wait waits[] = {
        // Nothing learnt yet: the sleep ending 2 ms before the floor (200 us) wakes 0.8 ms late.
        {10, 10800, {{0, 7800}}},
        // From then on the sleeps end 3 ms earlier still and wake before the deadline.
        {20, 20000, {{10800, 15000}}},
        {30, 30000, {{20000, 25000}}},
        // A wait shorter than twice the oversleep still sleeps half of it and goes out late, rather
        // than yielding from start to end.
        {34, 34800, {{30000, 31800}}},
        {41, 41000, {{34800, 36000}}}, // twice the oversleep: on time again
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(testing::Message() << "deadline " << w.deadlineMs << " ms");
        const std::size_t before = clock.sleeps().size();
        EXPECT_TRUE(waitUntilOrStopped(start + w.deadlineMs * kMs, stop, clock, &estimate));
        EXPECT_EQ(w.reachedUs, (clock.nowNs() - start) / 1000);
        EXPECT_EQ(w.sleeps, sleepsUs(clock, start, before));
    }

    // A long wait still sleeps in steps of at most 50 ms, so a stop takes effect as soon as before.
    std::size_t before = clock.sleeps().size();
    const int64_t longDeadline = clock.nowNs() + 1000 * kMs;
    EXPECT_TRUE(waitUntilOrStopped(longDeadline, stop, clock, &estimate));
    EXPECT_EQ(longDeadline, clock.nowNs());
    const auto longWait = sleepsUs(clock, start, before);
    // 1000 ms in steps of at most 50 ms needs at least 20 sleeps; more than 10 is the looser bound
    // checked.
    EXPECT_GT(longWait.size(), 10u);
    for (const auto& sleep : longWait)
        EXPECT_LE(sleep.second - sleep.first, 50000);

    // Once the timer wakes on time again the estimate fades, and the plain steps come back.
    clock.setOversleep(0);
    // Sixty half-lives without oversleep halve the learnt 3 ms to nothing, so the next 60 ms wait
    // gets the same steps as a timer that never oversleeps.
    EXPECT_TRUE(waitUntilOrStopped(clock.nowNs() + 60 * OversleepEstimate::kHalfLifeNs, stop, clock, &estimate));
    const int64_t from = clock.nowNs();
    before = clock.sleeps().size();
    EXPECT_TRUE(waitUntilOrStopped(from + 60 * kMs, stop, clock, &estimate));
    EXPECT_EQ((SleepsUs {{0, 50000}, {50000, 56800}, {56800, 58600}}), sleepsUs(clock, from, before));
}

} // namespace
