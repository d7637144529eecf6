/*
 * Exercises the simulated LIN driver through its public calls: demo traffic started by
 * startReceiving, and a schedule table loaded with setLinSchedule, run with startLinSchedule and
 * read back through linScheduleStats. Each test connects a driver, routes every delivery into a
 * FrameCollector, blocks in waitFor until a frame-count condition holds and then checks a
 * snapshot. Schedule calls need initialize and connect first, and disconnect drops the table and
 * zeroes its statistics. Schedule frames reach the same callback as demo frames but are not
 * counted in getStatistics.
 */
#include "drivers/interface/LINMessage.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "support/FrameCollector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Drivers;
using namespace std::chrono_literals;
using Frames = TestSupport::FrameCollector::Frames;
using TestSupport::countFrames;
using TestSupport::FrameCollector;

namespace {

// An empty linChannels leaves the lin_channels parameter unset, so the driver keeps its own
// channel setup. Failures are recorded with EXPECT rather than ASSERT because this helper returns
// a value, so the driver comes back even when initialize or connect failed.
std::unique_ptr<LinSimulationDriver> connectedDriver(const std::string& linChannels = std::string())
{
    auto driver = std::make_unique<LinSimulationDriver>("lin-sim");
    DeviceConfiguration c;
    c.deviceName = "Simulation LIN";
    if (!linChannels.empty())
        c.parameters["lin_channels"] = linChannels;
    EXPECT_TRUE(driver->initialize(c));
    EXPECT_TRUE(driver->connect());
    return driver;
}

// A length of 0 is what the slave slots use, since their payload comes from the driver's answer
// pool and not from the slot.
LinScheduleEntry slot(uint8_t id, bool masterPublishes, uint32_t slotTimeUs, uint8_t length = 0)
{
    LinScheduleEntry e;
    e.id = id;
    e.masterPublishes = masterPublishes;
    e.slotTimeUs = slotTimeUs;
    e.length = length;
    return e;
}

} // namespace

TEST(LinSimulationDriverTraffic, DemoFramesOnEveryConfiguredChannel)
{
    FrameCollector collector;
    // Channels 0 and 1 are both configured, so every demo frame should arrive as a pair.
    auto driver = connectedDriver("0:m:19200,1:s:19200");
    driver->setMessageCallback(collector.callback());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver->startReceiving());

    auto isRow1 = [](const BaseMessage& m) { return m.id == 0x10; };
    // With the 100 ms period noted below, four 0x10 frames take at least about 400 ms, which
    // leaves room for several pairs to check.
    ASSERT_TRUE(collector.waitFor([&](const Frames& f) { return countFrames(f, isRow1) >= 4; }));
    ASSERT_TRUE(driver->stopReceiving());
    const Frames frames = collector.snapshot();

    // The pairing loop below needs at least one full pair.
    ASSERT_GE(frames.size(), 2u);
    // The first 0x10 frame leaves once its 100 ms period has passed, never before.
    EXPECT_GE(frames[0]->timestamp - std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count(),
              100000000);
    // Each due frame goes out once per channel, back to back, with one payload and one time.
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        SCOPED_TRACE(i);
        const auto* a = dynamic_cast<const LINMessage*>(frames[i].get());
        const auto* b = dynamic_cast<const LINMessage*>(frames[i + 1].get());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->channel, 0);
        EXPECT_EQ(b->channel, 1);
        EXPECT_EQ(a->id, b->id);
        EXPECT_EQ(a->data, b->data);
        EXPECT_EQ(a->timestamp, b->timestamp);
        EXPECT_TRUE(a->checksumValid);
        EXPECT_TRUE(a->isPublisher);
        EXPECT_FALSE(a->isTx);
        EXPECT_EQ(a->type, FrameType::Lin);
    }
    const auto stats = driver->getStatistics();
    // The two counts can be compared exactly because stopReceiving ran before the snapshot, so no
    // frame can arrive in between. Demo frames are received traffic, which is why txCount stays 0.
    EXPECT_EQ(stats.rxCount, frames.size());
    EXPECT_EQ(stats.txCount, 0u);
}

TEST(LinSimulationDriverSchedule, OperationsNeedAConnectionAndCheckTheirArguments)
{
    LinSimulationDriver driver("lin-sim");
    const std::vector<LinScheduleEntry> one = {slot(0x20, false, 10000)};
    // Before connect the driver offers no schedule slots and refuses to load or start a table.
    // Stopping is still accepted because there is nothing to stop.
    EXPECT_EQ(driver.linScheduleSlotCount(), 0);
    EXPECT_FALSE(driver.runsLinSchedule());
    EXPECT_FALSE(driver.setLinSchedule(0, one));
    EXPECT_FALSE(driver.startLinSchedule(0));
    EXPECT_TRUE(driver.stopLinSchedule(0));
    EXPECT_TRUE(driver.setLinPublisher(0, 0x21, {1})); // publisher data needs no connection

    ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
    ASSERT_TRUE(driver.connect());
    // The table limit is 64 rows: 65 rows are refused below and exactly 64 are accepted, and an
    // empty table is refused too.
    EXPECT_EQ(driver.linScheduleSlotCount(), 64);
    EXPECT_TRUE(driver.runsLinSchedule());
    EXPECT_FALSE(driver.startLinSchedule(0)); // nothing loaded
    EXPECT_FALSE(driver.setLinSchedule(0, {}));
    EXPECT_FALSE(driver.setLinSchedule(0, std::vector<LinScheduleEntry>(65, slot(0x20, false, 10000))));
    EXPECT_TRUE(driver.setLinSchedule(0, std::vector<LinScheduleEntry>(64, slot(0x20, false, 10000))));
    // Identifiers are six bits (0..63), so 64 is out of range; publisher data must be 1 to 8 bytes
    // long, so 9 bytes and an empty buffer are both refused.
    EXPECT_FALSE(driver.setLinPublisher(0, 64, {1}));
    EXPECT_FALSE(driver.setLinPublisher(0, 1, std::vector<uint8_t>(9, 0)));
    EXPECT_FALSE(driver.setLinPublisher(0, 1, {}));
    EXPECT_EQ(driver.getLastError(), ""); // refusals leave no text

    LinScheduleStats stats;
    // Slot index 0xFF asks for the whole-table summary, which reports currentSlot 0xFF while
    // nothing is running.
    ASSERT_TRUE(driver.linScheduleStats(0, 0xFF, stats));
    EXPECT_FALSE(stats.running);
    EXPECT_EQ(stats.currentSlot, 0xFF);
    // A query for a single slot fails until the schedule has been started.
    EXPECT_FALSE(driver.linScheduleStats(0, 0, stats)); // loaded but not started
}

TEST(LinSimulationDriverSchedule, RunsWithoutDemoTrafficAndDisconnectClearsItsStatistics)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->setLinPublisher(0, 0x21, {1, 2, 3}));
    // The frames checked below carry all three publisher bytes, so stored publisher data takes
    // precedence over the slot's length of 2. Slot 0x11 is a slave slot with no pool answer.
    ASSERT_TRUE(driver->setLinSchedule(0, {slot(0x21, true, 2000, 2), slot(0x11, false, 2000)}));
    // The argument to startLinSchedule becomes the channel of every emitted frame, 1 here, while
    // the table is still set, stopped and queried through index 0.
    ASSERT_TRUE(driver->startLinSchedule(1));

    // Slot 0x11 yields no frame, so three frames mean at least three 0x21 slots have been served.
    ASSERT_TRUE(collector.waitFor([](const Frames& f) { return f.size() >= 3; }));
    for (const auto& f : collector.snapshot()) {
        const auto* lin = dynamic_cast<const LINMessage*>(f.get());
        ASSERT_NE(lin, nullptr);
        EXPECT_EQ(lin->id, 0x21u); // 0x11 has no answer in the pool
        EXPECT_EQ(lin->channel, 1);
        EXPECT_EQ(lin->data, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(lin->isTx);
        EXPECT_TRUE(lin->isPublisher);
        EXPECT_TRUE(lin->checksumValid);
        EXPECT_TRUE(lin->enhancedChecksum);
    }
    // Schedule frames are not driver traffic.
    EXPECT_EQ(driver->getStatistics().txCount, 0u);
    EXPECT_EQ(driver->getStatistics().rxCount, 0u);

    LinScheduleStats summary;
    ASSERT_TRUE(driver->linScheduleStats(0, 0xFF, summary));
    EXPECT_TRUE(summary.running);
    EXPECT_GE(summary.headersSent, 3u);
    // Each unanswered 0x11 slot raises noResponseCount.
    EXPECT_GE(summary.noResponseCount, 1u);

    ASSERT_TRUE(driver->stopLinSchedule(0));
    ASSERT_TRUE(driver->linScheduleStats(0, 0xFF, summary));
    EXPECT_FALSE(summary.running);
    EXPECT_GE(summary.headersSent, 3u); // kept after a stop

    // Disconnect resets every counter and returns currentSlot to 0xFF.
    ASSERT_TRUE(driver->disconnect());
    ASSERT_TRUE(driver->linScheduleStats(0, 0xFF, summary));
    EXPECT_FALSE(summary.running);
    EXPECT_EQ(summary.currentSlot, 0xFF);
    EXPECT_EQ(summary.headersSent, 0u);
    EXPECT_EQ(summary.cycles, 0u);
    EXPECT_EQ(summary.noResponseCount, 0u);
    EXPECT_FALSE(driver->linScheduleStats(0, 0, summary));

    // Nothing runs after the disconnect; a new connection starts without a table.
    const size_t before = collector.snapshot().size();
    // 30 ms covers many 2 ms slots, so a schedule that was still running would have added frames.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(collector.snapshot().size(), before);
    ASSERT_TRUE(driver->connect());
    EXPECT_FALSE(driver->startLinSchedule(0));
}

TEST(LinSimulationDriverSchedule, FramesCarryTheSlotsRoleChecksumAndSixBitIdentifier)
{
    struct Case {
        const char* name;
        LinScheduleEntry entry;
        bool sends;
        uint32_t id;
        std::vector<uint8_t> data;
        bool isTx;
        bool enhancedChecksum;
    };
    // 0x61 & 0x3F = 0x21: the driver keeps only the six identifier bits. With no publisher data
    // set, length 2 yields the payload {0, 0}.
    LinScheduleEntry masterClassic = slot(0x61, true, 2000, 2); // goes out as 0x21
    masterClassic.classicChecksum = true;
    // The two cases that send nothing still count headers, so waiting on headersSent shows the
    // runner kept cycling even though no frame was delivered.
    const Case cases[] = {
        {"master, classic checksum", masterClassic, true, 0x21, {0, 0}, true, false},
        {"slave answered from the pool", slot(0x38, false, 2000), true, 0x38, {0x16, 0x03, 0x01}, false, true},
        {"slave without a pool row", slot(0x11, false, 2000), false, 0, {}, false, false},
        {"slot without time", slot(0x22, true, 0, 1), false, 0, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCollector collector;
        auto driver = connectedDriver();
        auto collect = collector.callback();
        // Every delivery throws: the runner logs it and goes on with the next slot.
        driver->setMessageCallback([&](const std::shared_ptr<BaseMessage>& m) {
            collect(m);
            throw std::runtime_error("subscriber failed");
        });
        ASSERT_TRUE(driver->setLinSchedule(0, {c.entry}));
        ASSERT_TRUE(driver->startLinSchedule(3));

        if (c.sends) {
            ASSERT_TRUE(collector.waitFor([](const Frames& f) { return f.size() >= 2; }));
        } else {
            LinScheduleStats summary;
            // Polls for up to about one second in 1 ms steps until three headers have gone out.
            for (int i = 0; i < 1000 && (!driver->linScheduleStats(0, 0xFF, summary) || summary.headersSent < 3); ++i)
                std::this_thread::sleep_for(1ms);
            EXPECT_GE(summary.headersSent, 3u);
        }
        // Clearing the callback stops further deliveries, so the snapshot and the checks below
        // work on a fixed set of frames.
        driver->setMessageCallback(nullptr);
        const Frames frames = collector.snapshot();
        if (!c.sends) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        for (const auto& f : frames) {
            const auto* lin = dynamic_cast<const LINMessage*>(f.get());
            ASSERT_NE(lin, nullptr);
            EXPECT_EQ(lin->id, c.id);
            EXPECT_EQ(lin->channel, 3);
            EXPECT_EQ(lin->type, FrameType::Lin);
            EXPECT_EQ(lin->data, c.data);
            EXPECT_EQ(lin->isTx, c.isTx);
            // A master slot's frame is both transmitted and published; a slave answer is neither.
            EXPECT_EQ(lin->isPublisher, c.isTx);
            EXPECT_EQ(lin->enhancedChecksum, c.enhancedChecksum);
            EXPECT_TRUE(lin->checksumValid);
        }
    }
}

TEST(LinSimulationDriverSchedule, ScheduleAndDemoTrafficRunSideBySide)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->startReceiving());
    ASSERT_TRUE(driver->setLinSchedule(0, {slot(0x38, false, 5000)}));
    ASSERT_TRUE(driver->startLinSchedule(0));

    // Demo frames are received (not isTx), which tells them apart from schedule output.
    auto isDemo = [](const BaseMessage& m) { return !m.isTx && m.id == 0x10; };
    auto isSchedule = [](const BaseMessage& m) { return m.id == 0x38; };
    ASSERT_TRUE(collector.waitFor(
        [&](const Frames& f) { return countFrames(f, isDemo) >= 2 && countFrames(f, isSchedule) >= 5; }));
    for (const auto& f : collector.snapshot())
        if (isSchedule(*f)) {
            // The pool answer for 0x38 arrives while demo traffic runs alongside it.
            EXPECT_EQ(f->data, (std::vector<uint8_t>{0x16, 0x03, 0x01}));
            EXPECT_FALSE(f->isTx); // a slave answered
        }
    // Destroying the driver with both threads running ends them.
    driver.reset();
}

TEST(LinSimulationDriverSchedule, RestartWhileRunningTakesTheNewTable)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->setLinSchedule(0, {slot(0x21, true, 2000, 1)}));
    ASSERT_TRUE(driver->startLinSchedule(0));
    ASSERT_TRUE(collector.waitFor([](const Frames& f) { return !f.empty(); }));

    ASSERT_TRUE(driver->setLinSchedule(0, {slot(0x22, true, 2000, 1)}));
    ASSERT_TRUE(driver->startLinSchedule(0));
    ASSERT_TRUE(collector.waitFor(
        [](const Frames& f) { return countFrames(f, [](const BaseMessage& m) { return m.id == 0x22; }) >= 2; }));
    const Frames frames = collector.snapshot();
    size_t firstNew = 0;
    // This search always ends, because the waitFor above guaranteed that 0x22 frames exist.
    while (frames[firstNew]->id != 0x22)
        ++firstNew;
    // No 0x21 frame follows the first 0x22 frame, so the restart switched tables without serving a
    // row from the old one.
    for (size_t i = firstNew; i < frames.size(); ++i)
        EXPECT_EQ(frames[i]->id, 0x22u);

    LinScheduleStats slot0;
    ASSERT_TRUE(driver->linScheduleStats(0, 0, slot0));
    EXPECT_TRUE(slot0.running);
    // Slot 1 is refused because the new table has only one row.
    EXPECT_FALSE(driver->linScheduleStats(0, 1, slot0));
}
