#include "gui/widgets/CyclicPcSender.h"

#include "drivers/interface/CANMessage.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using GUI::Widgets::CyclicPcSender;

namespace {

std::shared_ptr<const Drivers::BaseMessage> pcSenderFrame(uint32_t id)
{
    return std::make_shared<Drivers::CANMessage>(id, 0, std::vector<uint8_t>{1, 2}, false);
}

} // namespace

// Due times count from the moment given to add (the start of sending), not from the call: an
// entry of 2 s added 1.95 s after its start is due about 50 ms later, not 2 s later.
TEST(CyclicPcSender, DueTimesCountFromTheGivenStart)
{
    std::atomic<int> sends{0};
    CyclicPcSender sender([&](std::shared_ptr<Drivers::BaseMessage>) {
        ++sends;
        return true;
    });
    const auto started = CyclicPcSender::Clock::now() - std::chrono::milliseconds(1950);
    const int id = sender.add(2000, 0, 0, started);
    sender.setFrame(id, pcSenderFrame(0x10), true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sends.load() >= 1; }, std::chrono::milliseconds(1500)));
    EXPECT_EQ(sender.sent(id), 1);
}

// The thread waits for the entry due first; one added meanwhile with an earlier due time, and a
// stop, end that wait at once.
TEST(CyclicPcSender, AddAndStopEndALongWait)
{
    std::atomic<int> sends{0};
    CyclicPcSender sender([&](std::shared_ptr<Drivers::BaseMessage> frame) {
        if (frame->id == 0x20)
            ++sends;
        return true;
    });
    const int slow = sender.add(600000, 0, 0);
    sender.setFrame(slow, pcSenderFrame(0x10), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread now waits for 10 minutes
    const int fast = sender.add(5, 3, 0);
    sender.setFrame(fast, pcSenderFrame(0x20), true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sender.finished(fast); }, std::chrono::seconds(10)));
    EXPECT_EQ(sends.load(), 3);
    EXPECT_EQ(sender.sent(fast), 3);
    EXPECT_FALSE(sender.finished(slow));

    const auto before = CyclicPcSender::Clock::now();
    sender.stop();
    EXPECT_LT(CyclicPcSender::Clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(sender.sent(slow), 0);
}
