#include "gui/widgets/CyclicPcSender.h"

#include "drivers/interface/CANMessage.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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

// The thread copies the frames due next before it waits for them; a frame handed over during that
// wait (a row edited, or unchecked) is what goes out, not the copy made before.
TEST(CyclicPcSender, AFrameChangedDuringTheWaitIsSentAsChanged)
{
    std::mutex mutex;
    std::vector<uint32_t> ids;
    CyclicPcSender sender([&](std::shared_ptr<Drivers::BaseMessage> frame) {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(frame->id);
        return true;
    });
    auto sentIds = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    };
    const int edited = sender.add(300, 1, 0);
    sender.setFrame(edited, pcSenderFrame(0x10), true);
    const int unchecked = sender.add(300, 0, 0);
    sender.setFrame(unchecked, pcSenderFrame(0x30), true);
    // A wake-up of the thread (an entry added) makes it copy both frames and wait again.
    const int other = sender.add(600000, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sender.setFrame(edited, pcSenderFrame(0x20), true);
    sender.setFrame(unchecked, pcSenderFrame(0x30), false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sender.finished(edited); }, std::chrono::seconds(10)));
    EXPECT_EQ(sentIds(), std::vector<uint32_t>{0x20});
    EXPECT_EQ(sender.sent(unchecked), 0);
    sender.remove(other);
}
