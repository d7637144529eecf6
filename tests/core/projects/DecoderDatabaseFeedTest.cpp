/*
 * Tests DecoderDatabaseFeed as the source of databases for a SignalDecoder, through a rig that
 * wires a project manager, its feed, an event bus and a decoder, and counts the signal events the
 * decoder publishes. One test steps through loading, channel assignment, removal, close and open,
 * checking decoded signals per channel after each step. The other races a receiver thread that
 * publishes frames against project changes on the main thread.
 */
#include "core/projects/DecoderDatabaseFeed.h"

#pragma push_macro("signals")
#undef signals
#include "core/databases/SignalDecoder.h"
#pragma pop_macro("signals")
#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "TarvoPaths.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

using Core::Managers::DecoderDatabaseFeed;
using Core::Managers::ProjectManager;

namespace {

const QString kMonitorDbc = QString::fromUtf8(TARVO_FIXTURES_DIR "/dbc/monitor.dbc");

// 0x123 EngineStatus of monitor.dbc on a zero-based CAN channel.
std::shared_ptr<Drivers::BaseMessage> engineStatus(uint8_t channel)
{
    // Each such frame decodes to five signals when monitor.dbc applies to its channel.
    return std::make_shared<Drivers::CANMessage>(0x123, channel, std::vector<uint8_t>{3, 0x20, 0, 90, 5, 0, 0, 0},
                                                 false);
}

// A decoder on a bus of its own, fed by the feed of one project manager, as the window wires it.
class FeedRig {
public:
    // Members are built in declaration order, so folder exists before manager takes its
    // settings.ini path, and manager exists before feed.
    FeedRig() : manager(QString::fromStdString(folder.file("settings.ini"))), feed(manager)
    {
        bus->subscribe<Core::Hardware::RxSignalEvent>(bus->generateHandlerId(),
                                                      [this](const Core::Hardware::RxSignalEvent&) { ++decoded; });
        // The decoder starts only after the counting subscription is in place.
        decoder.start();
    }

    // Signals one EngineStatus frame on the channel gives, published on this thread.
    long signalsFor(uint8_t channel)
    {
        const long before = decoded.load();
        bus->publish(Core::Hardware::RxFrameEvent(engineStatus(channel)));
        // Returns how much decoded grew across one publish.
        return decoded.load() - before;
    }

    TestSupport::TemporaryFolder folder;
    ProjectManager manager;
    DecoderDatabaseFeed feed;
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    // The decoder asks the feed for its current databases through this lambda; feed and bus are
    // declared earlier, so both exist by then.
    Core::Scripting::SignalDecoder decoder{bus, [this] { return feed.current(); }};
    // Atomic because the second test publishes from a receiver thread.
    std::atomic<long> decoded{0};
};

class DecoderDatabaseFeedTest : public ::testing::Test {
protected:
    // Sends the log of the whole suite into a temporary folder, once.
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }
};

TEST_F(DecoderDatabaseFeedTest, TheDecoderFollowsEveryLoadRemovalChannelChangeOpenAndClose)
{
    FeedRig rig;
    EXPECT_EQ(rig.signalsFor(0), 0) << "no project";
    ASSERT_TRUE(rig.manager.newProject("P"));
    auto* project = rig.manager.currentProject();
    ASSERT_TRUE(project->loadDbc(kMonitorDbc));
    EXPECT_EQ(rig.signalsFor(0), 5) << "a loaded database decodes at once";
    // A database with no channels decodes on both channel 0 and channel 1.
    EXPECT_EQ(rig.signalsFor(1), 5) << "without channels on every CAN channel";

    // "CAN2" is zero-based channel 1, so only channel 1 still decodes.
    project->setDatabaseChannels(kMonitorDbc, {"CAN2"});
    EXPECT_EQ(rig.signalsFor(0), 0) << "moved to CAN2, CAN1 is no longer decoded";
    EXPECT_EQ(rig.signalsFor(1), 5);

    project->removeDbc(kMonitorDbc);
    EXPECT_EQ(rig.signalsFor(1), 0) << "a removed database stops decoding";

    ASSERT_TRUE(project->loadDbc(kMonitorDbc));
    const QString file = QString::fromStdString(rig.folder.file("p.tws"));
    ASSERT_TRUE(rig.manager.saveProjectAs(file));
    ASSERT_TRUE(rig.manager.closeProject());
    EXPECT_EQ(rig.signalsFor(0), 0) << "a closed project decodes nothing";
    ASSERT_TRUE(rig.manager.openProject(file));
    // Opening restores the project but not its loaded databases, so the test loads one again.
    EXPECT_EQ(rig.signalsFor(0), 0) << "the opened project has not loaded its databases yet";
    ASSERT_TRUE(rig.manager.currentProject()->loadDbc(kMonitorDbc));
    EXPECT_EQ(rig.signalsFor(0), 5);
}

// The GUI thread opens and closes projects and adds and removes databases while a receive thread
// decodes: every frame is decoded with one whole snapshot and never with a database being changed.
TEST_F(DecoderDatabaseFeedTest, ReceiveThreadDecodesWhileTheGuiThreadChangesTheProject)
{
    FeedRig rig;
    const QString file = QString::fromStdString(rig.folder.file("saved.tws"));
    ASSERT_TRUE(rig.manager.newProject("Saved"));
    ASSERT_TRUE(rig.manager.saveProjectAs(file));

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::thread receiver([&] {
        uint8_t channel = 0;
        while (!stop.load()) {
            rig.bus->publish(Core::Hardware::RxFrameEvent(engineStatus(channel)));
            // Alternates the frames between channels 0 and 1, so both channel assignments are
            // exercised.
            channel = static_cast<uint8_t>((channel + 1) % 2);
            ++frames;
        }
    });

    // The rounds alternate a new project with reopening the saved one, use CAN1 when round % 3 ==
    // 0, and close the project after every fourth round.
    for (int round = 0; round < 60; ++round) {
        const bool opened = round % 2 == 0 ? rig.manager.newProject("Untitled") : rig.manager.openProject(file);
        ASSERT_TRUE(opened);
        auto* project = rig.manager.currentProject();
        ASSERT_TRUE(project->loadDbc(kMonitorDbc));
        project->setDatabaseChannels(kMonitorDbc, {round % 3 == 0 ? "CAN1" : "CAN2"});
        // Gives the receiver time to decode with the database loaded before it is removed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        project->removeDbc(kMonitorDbc);
        ASSERT_TRUE(project->loadDbc(kMonitorDbc));
        if (round % 4 == 3) {
            ASSERT_TRUE(rig.manager.closeProject());
        }
    }
    // Waits up to about 10 s for at least 1000 frames, so the receiver has run before it is
    // stopped.
    for (int waited = 0; frames.load() < 1000 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    receiver.join();
    EXPECT_GT(frames.load(), 0);
    // Whole frames only: EngineStatus has five signals.
    EXPECT_EQ(rig.decoded.load() % 5, 0);
}

} // namespace
