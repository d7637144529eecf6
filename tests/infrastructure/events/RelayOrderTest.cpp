// Frames stay in receive order while a modal box runs its event loop: the window's shape, below
// the widgets. A publisher thread posts 100,000 frames through the relay; the receiver numbers
// them as the monitor does and hands them to the log recorder. One call runs an event loop of its
// own inside a batch (as a box opened from frame delivery would), and one box is posted to run
// after its batch, as the window's boxes are; the publisher keeps sending while each is open.

#include "core/bus/Message.h"
#include "core/logfiles/LogRecorder.h"
#include "infrastructure/events/EventRelay.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using Infrastructure::Events::EventRelay;

namespace {

constexpr uint32_t kFrames = 100000;

struct Monitor : QObject {
    uint64_t sequence = 0;
    std::vector<std::pair<uint32_t, uint64_t>> shown; // frame number, sequence number
};

// An event loop standing in for a modal box: runs until the publisher has sent `more` further
// frames (or everything), as the user reads the box.
void runModalLoop(const std::atomic<uint32_t>& published, uint32_t more)
{
    const uint32_t until = std::min(kFrames, published.load() + more);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (published.load() >= until)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

uint32_t frameNumber(const std::vector<uint8_t>& data)
{
    return data.size() < 4 ? 0 : data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
}

} // namespace

TEST(EventRelayOrder, FramesStayInReceiveOrderWhileAModalLoopRuns)
{
    TestSupport::coreApp();
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.file("order.asc");
    Core::Services::LogRecorder recorder;
    ASSERT_TRUE(recorder.startLogging(path));

    Monitor monitor;
    auto relay = std::make_shared<EventRelay>(&monitor);
    std::atomic<uint32_t> published{0};
    int nestedLoops = 0;
    int boxes = 0;
    std::thread publisher([&] {
        for (uint32_t n = 1; n <= kFrames; ++n) {
            relay->post([&, n] {
                const uint64_t sequence = ++monitor.sequence;
                monitor.shown.emplace_back(n, sequence);
                std::vector<uint8_t> data{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                                static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
                recorder.logMessage(Core::Bus::Message(Core::Bus::FrameId(n & 0x7FF, false), "F", Core::Bus::Protocol::CAN,
                                                       std::move(data), 17000000000000000LL + int64_t(n) * 1000));
                // A loop inside the batch: newer batches run in it.
                if (n >= 1000 && nestedLoops == 0) {
                    ++nestedLoops;
                    runModalLoop(published, 20000);
                }
                // A box posted for after its batch, as the window's boxes are.
                if (n >= 50000 && boxes == 0) {
                    ++boxes;
                    relay->postAfterBatch([&] { runModalLoop(published, 20000); });
                }
            });
            published = n;
        }
    });
    const bool all = TestSupport::processEventsUntil([&] { return monitor.shown.size() == kFrames; }, 120000);
    publisher.join();
    relay->detach();
    recorder.stopLogging();
    ASSERT_TRUE(all) << monitor.shown.size() << " frames shown";
    EXPECT_EQ(nestedLoops, 1);
    EXPECT_EQ(boxes, 1);

    size_t outOfOrder = 0;
    for (size_t i = 0; i < monitor.shown.size(); ++i) {
        if (monitor.shown[i].first != i + 1 || monitor.shown[i].second != i + 1)
            ++outOfOrder;
    }
    EXPECT_EQ(outOfOrder, 0u) << "frames shown out of receive order";

    const std::vector<Core::Bus::Message> logged = Core::Services::LogRecorder::importFromFile(path);
    ASSERT_EQ(logged.size(), kFrames);
    size_t loggedOutOfOrder = 0;
    for (size_t i = 0; i < logged.size(); ++i)
        loggedOutOfOrder += frameNumber(logged[i].data()) != i + 1;
    EXPECT_EQ(loggedOutOfOrder, 0u) << "frames logged out of receive order";
}

// A call posted for after its batch runs once every call of that batch has run.
TEST(EventRelayOrder, AfterBatchCallRunsWhenItsBatchHasRun)
{
    TestSupport::coreApp();
    Monitor monitor;
    EventRelay relay(&monitor);
    size_t shownWhenBoxOpened = 0;
    for (uint32_t n = 1; n <= 10; ++n) {
        relay.post([&, n] {
            monitor.shown.emplace_back(n, 0);
            if (n == 3)
                relay.postAfterBatch([&] { shownWhenBoxOpened = monitor.shown.size(); });
        });
    }
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return shownWhenBoxOpened != 0; }, 5000));
    EXPECT_EQ(shownWhenBoxOpened, 10u);

    // Detached, a waiting after-batch call is dropped.
    bool ran = false;
    relay.post([&] {
        relay.postAfterBatch([&] { ran = true; });
        relay.detach();
    });
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(ran);
}
