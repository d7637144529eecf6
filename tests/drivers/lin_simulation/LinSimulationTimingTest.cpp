#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "support/FrameCollector.h"

#include <gtest/gtest.h>

using namespace Drivers;
using Frames = TestSupport::FrameCollector::Frames;
using TestSupport::FrameCollector;

// Bounds a loaded two-core machine meets; the exact lateness is in the benchmark.
TEST(LinSimulationTiming, TenMillisecondSlotGivesCountingFramesAboutTenMillisecondsApart)
{
    FrameCollector collector;
    LinSimulationDriver driver("lin-timing");
    ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
    ASSERT_TRUE(driver.connect());
    driver.setMessageCallback(collector.callback());

    LinScheduleEntry entry;
    entry.id = 0x20;
    entry.slotTimeUs = 10000;
    ASSERT_TRUE(driver.setLinSchedule(0, {entry}));
    ASSERT_TRUE(driver.startLinSchedule(0));

    constexpr size_t kFrames = 30;
    ASSERT_TRUE(collector.waitFor([](const Frames& f) { return f.size() >= kFrames; }));
    const Frames frames = collector.snapshot();
    driver.setMessageCallback(nullptr);

    // Every served slot is one frame, so the n-th frame carries the n-th header's byte.
    for (size_t i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i]->id, 0x20u);
        ASSERT_EQ(frames[i]->data.size(), 1u);
        EXPECT_EQ(frames[i]->data[0], ((i + 1) / 5) & 0x0F);
    }
    // Slot starts lie on an absolute time line: a late slot is caught up, so over 29 slots
    // the span cannot fall far below 290 ms (only by the first frame's own lateness) and
    // stays near it unless the machine stalls the runner.
    const double spanMs = static_cast<double>(frames[kFrames - 1]->timestamp - frames[0]->timestamp) / 1e6;
    EXPECT_GT(spanMs, 200.0);
    EXPECT_LT(spanMs, 1500.0);
}
