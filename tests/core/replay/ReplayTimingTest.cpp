#include "core/replay/ReplayEngine.h"
#include "ReplayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Core::Services;

namespace {

// 2,000 frames 1 ms apart on the steady clock. The bounds are what a loaded machine meets; the
// benchmark measures the real lateness.
TEST(ReplayTimingTest, TwoThousandFramesAtOneMillisecond)
{
    constexpr int kFrames = 2000;
    constexpr int64_t kMs = 1000000;
    std::vector<ReplayFrame> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(TestSupport::canFrame(i * 0.001, 0x100));
    std::vector<int64_t> sentAt;
    sentAt.reserve(kFrames);
    auto clock = std::make_shared<TestSupport::StartRecordingClock>();
    ReplayEngine engine(clock);
    ReplaySendFilter filter;
    filter.channelMap = {{0, 0}};
    engine.start(&frames, 0, {}, filter, [&](std::shared_ptr<Drivers::BaseMessage> frame) {
        sentAt.push_back(frame->timestamp);
        return true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.stop();
    ASSERT_EQ(ReplayEndReason::Finished, engine.endReason());
    ASSERT_EQ(static_cast<std::size_t>(kFrames), sentAt.size());

    const int64_t t0 = clock->first();
    std::vector<int64_t> latenessUs;
    for (int i = 0; i < kFrames; ++i) {
        const int64_t due = t0 + i * kMs;
        ASSERT_GE(sentAt[i], due) << "frame " << i << " went out early";
        latenessUs.push_back((sentAt[i] - due) / 1000);
    }
    std::sort(latenessUs.begin(), latenessUs.end());
    EXPECT_LT(latenessUs[kFrames / 2], 50000);
    EXPECT_LT(latenessUs[kFrames * 99 / 100], 500000);
    // Late frames do not carry their lag on: the run ends close to the last frame's due time.
    EXPECT_LT(sentAt.back() - t0, (kFrames - 1) * kMs + 1000 * kMs);
}

} // namespace
