/*
 * Tests HardwareHub, which adopts one driver through connect, starts its reception and republishes
 * the driver's traffic on an EventBus as RxFrameEvent, TxFrameEvent and BusStatusEvent.
 * EventRecorder stores these events under a mutex, so a test can wait for a condition while other
 * threads publish. Several tests put a TransmitQueue in front of hub->transmit, and its failure
 * callback counts refused sends. The drivers are the CAN simulation driver, which produces traffic
 * of its own once connected, and FakeDriver and FakeDeviceSideDriver, whose CallJournal records
 * the order of calls.
 */
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace Core::Hardware;
using Drivers::BaseMessage;
using Drivers::CANMessage;
using Drivers::LINMessage;
using Infrastructure::Events::EventBus;
using Level = Infrastructure::Logging::LogLevel;
using TestSupport::CallJournal;
using TestSupport::FakeDeviceSideDriver;
using TestSupport::FakeDriver;

namespace {

// Everything the hub publishes, in the order it arrived, from any thread.
struct EventRecorder {
    // A single record. Fields that do not apply to its kind hold placeholders: HD_DISCONNECTED for
    // frame entries and a null message for status entries.
    struct Entry {
        char kind; // 'R' received, 'T' sent, 'S' status
        std::string bus;
        int channel;
        std::shared_ptr<BaseMessage> message;
        Drivers::HardwareStatus status;
    };

    // The handlers capture this, so they must not run after the recorder is gone. For that reason
    // the destructor calls clear on the bus.
    explicit EventRecorder(const std::shared_ptr<EventBus>& bus) : m_bus(bus)
    {
        bus->subscribe<RxFrameEvent>(bus->generateHandlerId(), [this](const RxFrameEvent& e) {
            add({'R', e.bus, e.channel, e.message, Drivers::HD_DISCONNECTED});
        });
        bus->subscribe<TxFrameEvent>(bus->generateHandlerId(), [this](const TxFrameEvent& e) {
            add({'T', e.bus, e.channel, e.message, Drivers::HD_DISCONNECTED});
        });
        bus->subscribe<BusStatusEvent>(bus->generateHandlerId(), [this](const BusStatusEvent& e) {
            add({'S', e.bus, e.channel, nullptr, e.status});
        });
    }
    ~EventRecorder() { m_bus->clear(); }

    // The notification is sent while the lock is held, so waitFor re-evaluates its predicate after
    // every addition.
    void add(Entry e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(e));
        m_changed.notify_all();
    }
    // Returns a copy, so callers can iterate over it without holding the lock while publishers
    // keep adding entries.
    std::vector<Entry> entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    bool waitFor(const std::function<bool(const std::vector<Entry>&)>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate runs under the lock on the live vector each time the thread wakes. The
        // call returns false if the limit passes first, which lets the ASSERT at each call site
        // fail instead of hanging.
        return m_changed.wait_for(lock, limit, [&] { return done(m_entries); });
    }
    // Entries about frames with the given identifier.
    std::vector<Entry> forId(uint32_t id)
    {
        std::vector<Entry> out;
        // Works on a snapshot and skips status entries, which have no message.
        for (auto& e : entries())
            if (e.message && e.message->id == id)
                out.push_back(e);
        return out;
    }

private:
    std::shared_ptr<EventBus> m_bus;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// Connecting is optional so that a test can hand the hub an unconnected simulation, whose
// startReceiving then fails. The checks use EXPECT because ASSERT cannot return from a function
// that returns a value.
std::unique_ptr<Drivers::CanSimulationDriver> simulation(bool connect)
{
    auto driver = std::make_unique<Drivers::CanSimulationDriver>("sim");
    Drivers::DeviceConfiguration config;
    config.deviceName = "Simulation CAN";
    EXPECT_TRUE(driver->initialize(config));
    if (connect) {
        EXPECT_TRUE(driver->connect());
    }
    return driver;
}

std::shared_ptr<BaseMessage> canFrame(uint32_t id, uint8_t channel = 0, size_t length = 8, bool fd = false)
{
    // Every payload byte is 0x11. The concrete CANMessage is handed out as a BaseMessage pointer,
    // which is the type the queue and the hub take.
    return std::make_shared<CANMessage>(id, channel, std::vector<uint8_t>(length, 0x11), fd);
}

} // namespace

TEST(HardwareHub, SimulatedDemoTrafficArrivesAsCanChannelZero)
{
    auto bus = std::make_shared<EventBus>();
    EventRecorder events(bus);
    HardwareHub hub(bus);
    TestSupport::LogCapture log;
    ASSERT_TRUE(hub.connect(simulation(true)));
    EXPECT_TRUE(log.contains(Level::Info, "HardwareHub 收养驱动并开始接收: CAN Simulation Driver"));
    EXPECT_TRUE(hub.isConnected());

    ASSERT_TRUE(events.waitFor([](const auto& all) {
        for (const auto& e : all)
            if (e.kind == 'R')
                return true;
        return false;
    }));
    // The first recorded entry is expected to be a received frame, so connecting publishes no
    // status event ahead of the traffic.
    const auto first = events.entries().front();
    EXPECT_EQ(first.kind, 'R');
    EXPECT_EQ(first.bus, "CAN");
    EXPECT_EQ(first.channel, 0);
    ASSERT_TRUE(first.message);
    EXPECT_FALSE(first.message->isTx);
    EXPECT_TRUE(std::dynamic_pointer_cast<CANMessage>(first.message));

    hub.disconnect();
    EXPECT_TRUE(log.contains(Level::Info, "HardwareHub 已断开并释放驱动"));
    EXPECT_FALSE(hub.isConnected());
    // Once released, nothing more arrives.
    const size_t count = events.entries().size();
    // A pause long enough for further simulated frames to show up if reception were still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(events.entries().size(), count);
}

// A frame pushed into the transmit queue comes back first as the device's echo (a
// received frame marked as sent) and then as the sent-frame event of the frame itself.
TEST(HardwareHub, QueuedFrameComesBackAsEchoThenSentEvent)
{
    auto bus = std::make_shared<EventBus>();
    EventRecorder events(bus);
    auto hub = std::make_shared<HardwareHub>(bus);
    ASSERT_TRUE(hub->connect(simulation(true)));

    std::atomic<int> failures{0};
    // The lambda holds a shared_ptr, which keeps the hub alive for as long as the queue may call
    // transmit.
    TransmitQueue queue([hub](const std::shared_ptr<BaseMessage>& m) { return hub->transmit(m); },
                        [&] { ++failures; }, 1024);
    queue.start();

    auto fd = canFrame(0x7A1, 1, 64, true);
    auto ext = canFrame(0x1ABCDE01, 0, 8);
    ext->isExtended = true;
    queue.push(fd);
    queue.push(ext);

    // Waits only for the two sent events. The echoes are then already recorded, since each echo
    // precedes its sent event.
    auto bothSeen = [](const auto& all) {
        int tx = 0;
        for (const auto& e : all)
            tx += e.kind == 'T';
        return tx == 2;
    };
    ASSERT_TRUE(events.waitFor(bothSeen));
    queue.stop();

    for (const auto& sent : {fd, ext}) {
        SCOPED_TRACE(sent->id);
        const auto seen = events.forId(sent->id);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].kind, 'R');
        EXPECT_TRUE(seen[0].message->isTx);
        // The echo is a separate object with the same payload, while the sent event carries the
        // very pointer that was pushed.
        EXPECT_NE(seen[0].message.get(), sent.get());
        EXPECT_EQ(seen[0].message->data, sent->data);
        EXPECT_EQ(seen[1].kind, 'T');
        EXPECT_EQ(seen[1].message.get(), sent.get());
        EXPECT_FALSE(sent->isTx); // the sender's frame is left alone
        for (const auto& e : seen) {
            EXPECT_EQ(e.bus, "CAN");
            EXPECT_EQ(e.channel, sent->channel);
        }
    }
    EXPECT_EQ(failures.load(), 0);
    hub->disconnect();
}

TEST(HardwareHub, RefusedSendPublishesNoSentEvent)
{
    // Three ways in which transmit returns false. Each pushed frame must then reach the failure
    // callback, and no 'T' entry may be recorded.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Drivers::HardwareInterface>()> driver;
        bool adoptedDriverReceives;
        const char* warning;
    };
    const Case cases[] = {
        {"driver refuses",
         [] {
             auto d = std::make_unique<FakeDriver>("refusing");
             d->acceptSends = false;
             return std::unique_ptr<Drivers::HardwareInterface>(std::move(d));
         },
         true, nullptr},
        // Reception cannot start on an unconnected simulation; the hub keeps it anyway.
        {"simulation not connected", [] { return std::unique_ptr<Drivers::HardwareInterface>(simulation(false)); }, false,
         nullptr},
        {"no driver", nullptr, false, "HardwareHub::transmit 无驱动, 丢弃"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<EventBus>();
        EventRecorder events(bus);
        auto hub = std::make_shared<HardwareHub>(bus);
        TestSupport::LogCapture log;
        if (c.driver) {
            // connect returns whether reception started. Adoption happens either way.
            EXPECT_EQ(hub->connect(c.driver()), c.adoptedDriverReceives);
            if (!c.adoptedDriverReceives) {
                EXPECT_TRUE(log.contains(Level::Error, "HardwareHub 驱动 startReceiving 失败: Not connected"));
            }
        }

        std::mutex failureMutex;
        std::condition_variable failed;
        int failures = 0;
        TransmitQueue queue([hub](const std::shared_ptr<BaseMessage>& m) { return hub->transmit(m); },
                            [&] {
                                std::lock_guard<std::mutex> lock(failureMutex);
                                ++failures;
                                failed.notify_all();
                            },
                            16);
        queue.start();
        queue.push(canFrame(0x123));
        queue.push(canFrame(0x124));
        {
            std::unique_lock<std::mutex> lock(failureMutex);
            // Both frames must have failed before stop, so each one has really been handed to
            // transmit. The wait is bounded so that a missing failure fails the test instead of
            // hanging it.
            ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(30), [&] { return failures == 2; }));
        }
        queue.stop();
        EXPECT_FALSE(hub->transmit(nullptr));
        for (const auto& e : events.entries())
            EXPECT_NE(e.kind, 'T');
        if (c.warning) {
            // With no driver, every refused frame logs the warning once: two frames give two
            // lines.
            EXPECT_EQ(log.count(c.warning), 2u);
        }
    }
}

// The bus text comes from the message type: types 0 to 2 give "CAN", 3 to 5 give "LIN" and
// anything else gives an empty string. The channel is copied from the frame. Each case is received
// and then transmitted, so the entries alternate R, T. They are read without waiting, which shows
// the fake's receive publishes on the calling thread.
TEST(HardwareHub, BusTextAndChannelFollowTheFrame)
{
    struct Case {
        uint8_t type;
        uint8_t channel;
        const char* bus;
    };
    const Case cases[] = {{0, 0, "CAN"}, {1, 1, "CAN"}, {2, 3, "CAN"}, {3, 0, "LIN"}, {4, 0, "LIN"},
                          {5, 1, "LIN"}, {6, 0, ""},    {255, 2, ""}};

    auto bus = std::make_shared<EventBus>();
    EventRecorder events(bus);
    HardwareHub hub(bus);
    auto driver = std::make_unique<FakeDriver>("frames");
    FakeDriver* fake = driver.get();
    ASSERT_TRUE(hub.connect(std::move(driver)));

    for (const auto& c : cases) {
        auto m = std::make_shared<BaseMessage>();
        m->type = c.type;
        m->channel = c.channel;
        fake->receive(m);
        EXPECT_TRUE(hub.transmit(m));
    }
    fake->receive(nullptr); // dropped by the hub without an event

    const auto all = events.entries();
    // Exactly two entries per case, so the null frame added none.
    ASSERT_EQ(all.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(int(cases[i].type));
        for (const auto& e : {all[2 * i], all[2 * i + 1]}) {
            EXPECT_EQ(e.bus, cases[i].bus);
            EXPECT_EQ(e.channel, cases[i].channel);
            EXPECT_EQ(e.message->type, cases[i].type);
        }
        EXPECT_EQ(all[2 * i].kind, 'R');
        EXPECT_EQ(all[2 * i + 1].kind, 'T');
    }

    // The frame constructors of the events apply the same rule.
    auto lin = std::make_shared<LINMessage>(0x10, 1, std::vector<uint8_t>{});
    EXPECT_EQ(RxFrameEvent(lin).bus, "LIN");
    EXPECT_EQ(TxFrameEvent(lin).channel, 1);
    EXPECT_EQ(RxFrameEvent(std::shared_ptr<BaseMessage>()).bus, "");
}

// Two changes to the same status produce a single event. A status event has no bus text and
// channel 0.
TEST(HardwareHub, StatusChangesArePublishedWithoutBus)
{
    auto bus = std::make_shared<EventBus>();
    EventRecorder events(bus);
    HardwareHub hub(bus);
    auto driver = std::make_unique<FakeDriver>("status");
    FakeDriver* fake = driver.get();
    ASSERT_TRUE(hub.connect(std::move(driver)));
    fake->changeStatus(Drivers::HD_ERROR);
    fake->changeStatus(Drivers::HD_ERROR);
    const auto all = events.entries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, 'S');
    EXPECT_EQ(all[0].bus, "");
    EXPECT_EQ(all[0].channel, 0);
    EXPECT_EQ(all[0].status, Drivers::HD_ERROR);

    // Signal events are their own class: frame subscribers never see them.
    bus->publish(RxSignalEvent());
    EXPECT_EQ(events.entries().size(), 1u);
}

TEST(HardwareHub, AdoptionReplacesAndReleasesInOrder)
{
    auto journal = std::make_shared<CallJournal>();
    auto bus = std::make_shared<EventBus>();
    TestSupport::LogCapture log;
    {
        HardwareHub hub(bus);
        // A null driver is rejected and logged as an error, and the hub stays empty.
        EXPECT_FALSE(hub.connect(nullptr));
        EXPECT_TRUE(log.contains(Level::Error, "HardwareHub::connect 收到空驱动"));

        hub.disconnect(); // empty hub: nothing happens, nothing is logged
        EXPECT_FALSE(log.contains("HardwareHub 已断开并释放驱动"));

        ASSERT_TRUE(hub.connect(std::make_unique<FakeDriver>("old", journal)));
        ASSERT_TRUE(hub.connect(std::make_unique<FakeDriver>("new", journal)));
        // When a driver is replaced, the old one stops receiving, disconnects and is destroyed
        // before the new one starts receiving.
        EXPECT_EQ(journal->snapshot(), (std::vector<std::string>{"old.startReceiving", "old.stopReceiving",
                                                                 "old.disconnect", "old.destroyed",
                                                                 "new.startReceiving"}));
        // Replacing is not a disconnect of the hub: no release line.
        EXPECT_FALSE(log.contains("HardwareHub 已断开并释放驱动"));
    } // the destructor releases the adopted driver
    const auto calls = journal->snapshot();
    // Only the last three calls are compared. Earlier entries belong to the replacement shown
    // above.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"new.stopReceiving", "new.disconnect", "new.destroyed"}));
    EXPECT_EQ(log.count("HardwareHub 已断开并释放驱动"), 1u);
}

// Count queries reach the device only when it is connected; otherwise the hub returns 0 or false
// and leaves the output argument alone (out stays 1234). Configuring calls are forwarded whenever
// any driver is adopted. The expected numbers (8, 2 and 250, 7, 16, 64, 3, 4, 9) are fixed answers
// from the fake.
TEST(HardwareHub, DeviceSideForwarders)
{
    enum class Adopted { None, Connected, Disconnected };
    for (Adopted adopted : {Adopted::None, Adopted::Connected, Adopted::Disconnected}) {
        SCOPED_TRACE(static_cast<int>(adopted));
        auto journal = std::make_shared<CallJournal>();
        HardwareHub hub(nullptr); // no bus: nothing is published, nothing fails
        if (adopted != Adopted::None) {
            auto d = std::make_unique<FakeDeviceSideDriver>("dev", journal);
            d->connected = adopted == Adopted::Connected;
            // The result of connect is ignored, because the disconnected fake is adopted anyway.
            hub.connect(std::move(d));
        }
        const bool forwarded = adopted != Adopted::None;
        const bool counted = adopted == Adopted::Connected;

        uint32_t out = 1234;
        EXPECT_EQ(hub.periodicSlotCount(), counted ? 8 : 0);
        EXPECT_EQ(hub.stallRecoveryCount(&out), counted ? 2u : 0u);
        EXPECT_EQ(out, counted ? 250u : 1234u);
        EXPECT_EQ(hub.droppedFrameCount(), counted ? 7u : 0u);
        EXPECT_EQ(hub.autoResponseSlotCount(), counted ? 16 : 0);
        EXPECT_EQ(hub.linScheduleSlotCount(), counted ? 64 : 0);
        EXPECT_EQ(hub.deviceRunsLinSchedule(), counted);
        // A disconnected device is not even asked for its counts.
        for (const char* call : {"periodicSlotCount", "stallRecoveryCount", "droppedFrameCount",
                                 "autoResponseSlotCount", "linScheduleSlotCount", "runsLinSchedule"})
            EXPECT_EQ(journal->count(call), counted ? 1u : 0u) << call;

        // The configuring operations are forwarded whenever a driver is adopted.
        CANMessage frame(0x100, 0, {1}, false);
        Drivers::LinScheduleStats stats;
        uint32_t sent = 0;
        EXPECT_EQ(hub.setPeriodic(0, frame, 1000, 0), forwarded);
        EXPECT_EQ(hub.updatePeriodic(0, 0, {2}), forwarded);
        EXPECT_EQ(hub.clearPeriodic(0, 0, &sent), forwarded);
        // Without a driver, sent stays at its initial 0, since the hub does not write it.
        EXPECT_EQ(sent, forwarded ? 3u : 0u);
        EXPECT_EQ(hub.periodicStats(0, 0, &sent), forwarded);
        EXPECT_EQ(sent, forwarded ? 4u : 0u);
        EXPECT_EQ(hub.setAutoResponse(0, {}), forwarded);
        EXPECT_EQ(hub.clearAutoResponse(0), forwarded);
        EXPECT_EQ(hub.setLinSchedule(0, {}), forwarded);
        EXPECT_EQ(hub.startLinSchedule(0), forwarded);
        EXPECT_EQ(hub.stopLinSchedule(0), forwarded);
        EXPECT_EQ(hub.setLinPublisher(0, 1, {1}), forwarded);
        EXPECT_EQ(hub.linScheduleStats(0, 255, stats), forwarded);
        EXPECT_EQ(stats.cycles, forwarded ? 9u : 0u);
    }
}

// getLastError reads the adopted driver's error at each call. With no driver it returns an empty
// string. A driver whose startReceiving fails is still adopted, so its error is visible right
// away.
TEST(HardwareHub, LastErrorComesFromTheAdoptedDriver)
{
    auto journal = std::make_shared<CallJournal>();
    HardwareHub hub(nullptr);
    EXPECT_EQ(hub.getLastError(), "") << "no driver";

    auto driver = std::make_unique<FakeDriver>("d", journal);
    driver->startSucceeds = false;
    driver->lastError = "Channel busy";
    FakeDriver* adopted = driver.get();
    EXPECT_FALSE(hub.connect(std::move(driver)));
    EXPECT_EQ(hub.getLastError(), "Channel busy");
    adopted->lastError = "Bus off";
    EXPECT_EQ(hub.getLastError(), "Bus off") << "read when asked, not kept from the adoption";

    hub.disconnect();
    EXPECT_EQ(hub.getLastError(), "") << "released driver";
}

// Received traffic, queued sends from several producers and a disconnect, all at once.
// Every accepted frame shows up exactly once as echo and once as sent event, echo first.
TEST(HardwareHub, ConcurrentTrafficSendsAndDisconnect)
{
    auto bus = std::make_shared<EventBus>();
    auto hub = std::make_shared<HardwareHub>(bus);
    ASSERT_TRUE(hub->connect(simulation(true)));

    std::mutex mutex;
    std::map<uint32_t, std::string> trail; // per sent identifier: 'R' and 'T' in arrival order
    std::atomic<int> demoFrames{0};
    // Handlers run on publishing threads, so trail is guarded by the mutex. The simulation's own
    // traffic is not marked as tx, and it is only counted in demoFrames.
    bus->subscribe<RxFrameEvent>(bus->generateHandlerId(), [&](const RxFrameEvent& e) {
        if (!e.message->isTx) {
            ++demoFrames;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        trail[e.message->id] += 'R';
    });
    bus->subscribe<TxFrameEvent>(bus->generateHandlerId(), [&](const TxFrameEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        trail[e.message->id] += 'T';
    });

    std::atomic<int> failures{0};
    TransmitQueue queue([hub](const std::shared_ptr<BaseMessage>& m) { return hub->transmit(m); },
                        [&] { ++failures; }, 100000);
    queue.start();

    constexpr uint32_t kProducers = 3;
    constexpr uint32_t kFrames = 300;
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (uint32_t i = 0; i < kFrames; ++i) {
                // Identifiers 0x10000 + p*300 + i are unique across all producers, so every trail
                // string belongs to exactly one sent frame.
                queue.push(canFrame(0x10000 + p * kFrames + i));
                if (i % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Calls the read accessors while sends and received traffic run, to exercise concurrent access
    // to the adopted driver.
    std::thread observer([&] {
        for (int i = 0; i < 200; ++i) {
            hub->isConnected();
            hub->periodicSlotCount();
            hub->getLastError();
        }
    });
    for (auto& t : producers)
        t.join();
    observer.join();
    // A short pause lets the queue deliver part of the backlog before the disconnect, so delivered
    // frames and refused frames both occur.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    hub->disconnect();
    queue.stop();

    std::lock_guard<std::mutex> lock(mutex);
    size_t delivered = 0;
    for (const auto& [id, events] : trail) {
        // Each identifier that appears must have exactly one echo followed by one sent event. A
        // missing, duplicated or reordered event fails here.
        ASSERT_EQ(events, "RT") << std::hex << id;
        ++delivered;
    }
    // Frames that reached the hub after the disconnect were refused and reported.
    EXPECT_EQ(delivered + static_cast<size_t>(failures.load()) <= kProducers * kFrames, true);
    EXPECT_GT(delivered, 0u);
}
