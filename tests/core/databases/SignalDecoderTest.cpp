/*
 * Drives SignalDecoder through an EventBus the way the application does: a DecoderRig publishes a
 * database snapshot into a DatabaseSnapshotStore, pushes frames as RxFrameEvent and collects each
 * RxSignalEvent as one text line such as "CAN1 Std100.First=1 @0x100". The tests read those lines
 * straight after receive, so they expect the bus to deliver the frame and the decoder to publish
 * its signals before publish returns, on the same thread. Cases cover matching by exact identifier
 * or J1939 parameter group, multiplexed signals, per-channel database assignment, transport
 * reassembly, the values left on the frame event, and snapshot swaps racing with decoding threads.
 */
#include "core/databases/SignalDecoder.h"

#include "core/databases/DbcFrameSummary.h"
#include "core/databases/DecodedFrame.h"
#include "core/databases/J1939Id.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/events/EventBus.h"
#include "support/J1939Frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

using Core::Hardware::RxFrameEvent;
using Core::Hardware::RxSignalEvent;
using Core::Scripting::SignalDecoder;
using Core::Services::AssignedDbcDatabase;
using Core::Services::DatabaseSnapshot;
using Core::Services::DatabaseSnapshotStore;
using Core::Services::DbcDatabase;
using Core::Services::DbcMessage;
using Core::Services::DbcSignal;
using Infrastructure::Events::EventBus;

namespace {

// An empty mux makes a plain signal; "M" marks the multiplexor and "m<n>" a signal carried only
// when the multiplexor reads n, as the multiplexed test shows.
DbcSignal sig(const std::string& name, uint16_t start, uint16_t length, const std::string& mux = "", double factor = 1)
{
    DbcSignal s;
    s.name = name;
    s.startBit = start;
    s.bitLength = length;
    s.multiplexer = mux;
    s.factor = factor;
    return s;
}

// j1939 marks a message that extended frames may also reach through their parameter group, not
// only through the exact identifier.
DbcMessage msg(uint32_t id, bool extended, const std::string& name, std::vector<DbcSignal> signals, bool j1939 = false)
{
    DbcMessage m;
    m.id = id;
    m.isExtended = extended;
    m.name = name;
    m.isJ1939 = j1939;
    m.signals = std::move(signals);
    return m;
}

std::shared_ptr<const DbcDatabase> database(std::vector<DbcMessage> messages)
{
    auto db = std::make_shared<DbcDatabase>();
    db->messages = std::move(messages);
    // Rebuilt after the messages are moved in, so the index covers all of them.
    db->rebuildIndex();
    return db;
}

// Three plain signals at 0x100, a multiplexed message at 0x300 and two J1939 messages: one sent
// in single frames (EEC1) and one of 20 bytes that comes by the transport protocol (DM1).
std::shared_ptr<const DbcDatabase> mainDatabase(const std::string& tag = "")
{
    return database({
        msg(0x100, false, "Std100" + tag, {sig("First", 0, 8), sig("Second", 8, 8, "", 0.5), sig("Third", 16, 8)}),
        msg(0x300, false, "Muxed", {sig("Selector", 0, 8, "M"), sig("PageA", 8, 8, "m0"), sig("PageB", 8, 8, "m1"),
                                    sig("Always", 56, 8)}),
        msg(0x18FEF100, true, "EEC1", {sig("Speed", 0, 16)}, true),
        msg(0x18FECA00, true, "DM1", {sig("Lamp", 0, 8), sig("Tail", 152, 8)}, true),
    });
}

// Extended frames get FrameType::Can20B as well as the flag; standard frames keep the type the
// CANMessage constructor sets.
std::shared_ptr<Drivers::CANMessage> canFrame(uint32_t id, std::vector<uint8_t> data, uint8_t channel = 0,
                                              bool extended = false)
{
    auto f = std::make_shared<Drivers::CANMessage>(id, channel, data, false);
    f->isExtended = extended;
    if (extended) f->type = Drivers::FrameType::Can20B;
    return f;
}

std::string describe(const RxSignalEvent& e)
{
    std::ostringstream s;
    // Bus and channel print with no space, so bus "CAN" on channel 1 reads "CAN1"; the identifier
    // is lowercase hex without leading zeros, so 0x0CFEF133 reads "0xcfef133".
    s << e.bus << e.channel << " " << e.messageName << "." << e.signalName << "=" << e.value << " @0x" << std::hex
      << e.frameId;
    return s.str();
}

// A bus, a store of database snapshots, a started decoder and the signal events it published.
struct DecoderRig {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::shared_ptr<DatabaseSnapshotStore> store = std::make_shared<DatabaseSnapshotStore>();
    std::unique_ptr<SignalDecoder> decoder;
    // Guards events, which the bus handler appends to on whichever thread publishes.
    std::mutex mutex;
    std::vector<std::string> events;

    // The handler subscribes before the decoder exists, so no event of a started decoder is
    // missed; started=false leaves the decoder unsubscribed for the start tests.
    explicit DecoderRig(bool started = true)
    {
        bus->subscribe<RxSignalEvent>(bus->generateHandlerId(), [this](const RxSignalEvent& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(describe(e));
        });
        auto s = store;
        // The provider holds its own copy of the store pointer, not the rig, and reads the current
        // snapshot when called, so use() takes effect for the next frame.
        decoder = std::make_unique<SignalDecoder>(bus, [s] { return s->current(); });
        if (started) decoder->start();
    }

    void use(std::vector<AssignedDbcDatabase> dbs)
    {
        // Replaces the whole snapshot; an empty list leaves the decoder with no databases.
        store->publish(std::make_shared<const DatabaseSnapshot>(std::move(dbs)));
    }

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns the collected lines and clears them in one locked step, so each test step sees
        // only its own events.
        return std::exchange(events, {});
    }

    void receive(const std::shared_ptr<Drivers::BaseMessage>& frame) { bus->publish(RxFrameEvent(frame)); }
};

using Lines = std::vector<std::string>;

// The publisher thread's current frame in the snapshot test: its message name and how many of
// its three signals have arrived.
thread_local std::string frameMessage;
// thread_local because the subscriber runs on each publishing thread; shared counters would mix
// the frames of different threads.
thread_local int signalsOfFrame = 0;

}  // namespace

TEST(SignalDecoder, PublishesEverySignalOfEveryMatchingMessageInOrder)
{
    DecoderRig rig;
    const auto db = mainDatabase();
    rig.use({{db, {}}});

    // Second has factor 0.5, so raw 4 gives 2; channel 1 prints as CAN1.
    rig.receive(canFrame(0x100, {1, 4, 0xFF}, 1));
    EXPECT_EQ(rig.take(), (Lines{"CAN1 Std100.First=1 @0x100", "CAN1 Std100.Second=2 @0x100",
                                 "CAN1 Std100.Third=255 @0x100"}));

    // Bits beyond the data read as 0.
    rig.receive(canFrame(0x100, {7}));
    EXPECT_EQ(rig.take(), (Lines{"CAN0 Std100.First=7 @0x100", "CAN0 Std100.Second=0 @0x100",
                                 "CAN0 Std100.Third=0 @0x100"}));

    // An extended frame found through its parameter group keeps its own identifier.
    rig.receive(canFrame(0x0CFEF133, {0x10, 0x27}, 0, true));
    // 0x0CFEF133 shares parameter group FEF1 with EEC1's 0x18FEF100 but differs in priority and
    // source; Speed is 16 bits with 0x10 first, so 0x10 + 0x27 * 256 = 10000.
    EXPECT_EQ(rig.take(), (Lines{"CAN0 EEC1.Speed=10000 @0xcfef133"}));

    // No message for the frame; a standard frame never falls back to the parameter group.
    rig.receive(canFrame(0x101, {1}));
    // An extended frame 0x100 matches neither the standard message 0x100 nor any parameter group.
    rig.receive(canFrame(0x100, {1}, 0, true));
    EXPECT_TRUE(rig.take().empty());

    // Two databases that both define the frame give two sets of events.
    rig.use({{db, {}}, {mainDatabase("B"), {}}});
    // Raw 2 times factor 0.5 gives Second=1 in both; the events follow the order of the databases
    // in the snapshot.
    rig.receive(canFrame(0x100, {1, 2, 3}));
    EXPECT_EQ(rig.take(), (Lines{"CAN0 Std100.First=1 @0x100", "CAN0 Std100.Second=1 @0x100",
                                 "CAN0 Std100.Third=3 @0x100", "CAN0 Std100B.First=1 @0x100",
                                 "CAN0 Std100B.Second=1 @0x100", "CAN0 Std100B.Third=3 @0x100"}));
}

// The decoder leaves its values on the frame's event for the subscribers after it: the message
// the monitor names the frame by, and values that give the monitor's texts without a second decode.
TEST(SignalDecoder, LeavesItsValuesOnTheFrameForTheMonitor)
{
    DecoderRig rig;
    std::shared_ptr<const Core::Services::DecodedFrame> seen;
    // Subscribed after the rig started the decoder, so this handler runs after it and finds
    // e.decoded already filled.
    rig.bus->subscribe<RxFrameEvent>(rig.bus->generateHandlerId(), [&](const RxFrameEvent& e) { seen = e.decoded; });

    DbcSignal described = sig("State", 0, 8, "", 0.5);
    described.valueDescriptions = {{2, "Two"}, {3, "Three"}};
    described.unit = "V";
    const auto exact = database({msg(0x0CFEF133, true, "ExactLater", {sig("Word", 0, 16)}),
                                 msg(0x222, false, "Described", {described, sig("Other", 8, 8, "", 0.25)})});
    rig.use({{mainDatabase(), {}}, {exact, {}}});

    struct Case {
        const char* name;
        std::shared_ptr<Drivers::BaseMessage> frame;
        const char* message;  // nullptr: the decoder found none
    };
    const Case cases[] = {
        {"plain", canFrame(0x100, {1, 4, 0xFF}), "Std100"},
        {"multiplexed page 1", canFrame(0x300, {1, 5, 0, 0, 0, 0, 0, 9}), "Muxed"},
        {"short multiplexed", canFrame(0x300, {}), "Muxed"},
        // An exact match in a later database names the frame over a parameter-group match.
        {"exact over parameter group", canFrame(0x0CFEF133, {0x10, 0x27}, 0, true), "ExactLater"},
        {"parameter group", canFrame(0x0CFEF134, {0x10, 0x27}, 0, true), "EEC1"},
        {"description by raw value", canFrame(0x222, {3, 7}), "Described"},
        {"no description", canFrame(0x222, {9, 7}), "Described"},
        {"unknown", canFrame(0x101, {1}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each frame so a case can never pass on the previous frame's result.
        seen.reset();
        rig.receive(c.frame);
        // Even an unknown frame gets a DecodedFrame while databases exist; only its message is
        // null.
        ASSERT_TRUE(seen);
        if (!c.message) {
            EXPECT_EQ(seen->message, nullptr);
            continue;
        }
        ASSERT_NE(seen->message, nullptr);
        EXPECT_EQ(seen->message->name, c.message);
        // Summaries built from the stored values must equal a fresh decode of the raw bytes, for
        // one shown signal and for three.
        for (int shown : {1, 3}) {
            EXPECT_EQ(Core::Services::dbcSignalSummary(seen->message, seen->values, shown),
                      Core::Services::dbcSignalSummary(seen->message, c.frame->data, shown));
        }
    }
    // State raw 3 picks "Three" by the raw value, not by the scaled 1.5; Other is 7 * 0.25 = 1.75.
    rig.receive(canFrame(0x222, {3, 7}));
    EXPECT_EQ(Core::Services::dbcSignalSummary(seen->message, seen->values, 3).toStdString(),
              "State=Three; Other=1.75");

    // No databases: nothing decoded, nothing left on the frame.
    rig.use({});
    seen.reset();
    rig.receive(canFrame(0x100, {1}));
    EXPECT_FALSE(seen);
}

TEST(SignalDecoder, PublishesOnlyTheSignalsAMultiplexedFrameCarries)
{
    DecoderRig rig;
    rig.use({{mainDatabase(), {}}});
    struct Case { std::vector<uint8_t> data; Lines expected; };
    // Selector 0 adds PageA, 1 adds PageB and 2 adds neither, while Always comes every time. With
    // no data, Selector and Always read 0, yet no page is sent because the multiplexor's bits are
    // missing.
    const Case cases[] = {
        {{0, 5, 0, 0, 0, 0, 0, 9}, {"CAN0 Muxed.Selector=0 @0x300", "CAN0 Muxed.PageA=5 @0x300", "CAN0 Muxed.Always=9 @0x300"}},
        {{1, 5, 0, 0, 0, 0, 0, 9}, {"CAN0 Muxed.Selector=1 @0x300", "CAN0 Muxed.PageB=5 @0x300", "CAN0 Muxed.Always=9 @0x300"}},
        {{2, 5, 0, 0, 0, 0, 0, 9}, {"CAN0 Muxed.Selector=2 @0x300", "CAN0 Muxed.Always=9 @0x300"}},
        {{}, {"CAN0 Muxed.Selector=0 @0x300", "CAN0 Muxed.Always=0 @0x300"}},  // no multiplexor in the data
    };
    for (const Case& c : cases) {
        // -1 marks the empty frame in the trace.
        SCOPED_TRACE(c.data.empty() ? -1 : c.data[0]);
        rig.receive(canFrame(0x300, c.data));
        EXPECT_EQ(rig.take(), c.expected);
    }
}

TEST(SignalDecoder, DecodesWithTheDatabasesOfTheFramesChannel)
{
    const auto a = mainDatabase("A");
    const auto b = mainDatabase("B");
    struct Case {
        std::string name;
        std::vector<AssignedDbcDatabase> databases;
        std::shared_ptr<Drivers::BaseMessage> frame;
        Lines messages;  // the message names that gave events, in order
    };
    // A LIN frame with the same identifier and data as a matching CAN frame, so only its type can
    // keep it from being decoded.
    auto lin = std::make_shared<Drivers::LINMessage>();
    lin->id = 0x100;
    lin->channel = 1;
    lin->data = {1, 2, 3};
    lin->type = Drivers::FrameType::Lin;
    // Assignment names are one above the frame channel: channel 1 is "CAN2", channel 255 is
    // "CAN256", and "CAN0", "CAN01" and "CAN257" name no channel. Events still print the frame's
    // own channel number.
    const Case cases[] = {
        {"unassigned databases apply everywhere", {{a, {}}, {b, {}}}, canFrame(0x100, {1}, 3), {"Std100A", "Std100B"}},
        {"assigned to the frame's channel", {{a, {"CAN1"}}, {b, {"CAN2"}}}, canFrame(0x100, {1}, 1), {"Std100B"}},
        {"one of several channels", {{a, {"CAN3", "CAN2"}}, {b, {"CAN1"}}}, canFrame(0x100, {1}, 1), {"Std100A"}},
        {"channel names are case-sensitive", {{a, {"can1"}}, {b, {"CAN1 "}}}, canFrame(0x100, {1}, 0), {}},
        {"names that are no frame channel", {{a, {"CAN0", "CAN01", "CAN257", "FLEXRAY1", ""}}}, canFrame(0x100, {1}, 0), {}},
        {"the highest channel", {{a, {"CAN256"}}}, canFrame(0x100, {1}, 255), {"Std100A"}},
        {"a DBC never decodes LIN, even when LIN2 is named", {{a, {}}, {b, {"LIN2"}}}, lin, {}},
        {"no databases", {}, canFrame(0x100, {1}), {}},
        {"an entry without a database is skipped", {{nullptr, {}}, {b, {}}}, canFrame(0x100, {1}), {"Std100B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no subscription or snapshot carries over.
        DecoderRig rig;
        rig.use(c.databases);
        rig.receive(c.frame);
        Lines names;
        for (const std::string& line : rig.take()) {
            // Cuts the message name between the first space and the first dot, so "CAN0
            // Std100A.First=1 @0x100" gives "Std100A"; repeats are folded so each message counts
            // once.
            const std::string name = line.substr(line.find(' ') + 1, line.find('.') - line.find(' ') - 1);
            if (names.empty() || names.back() != name) names.push_back(name);
        }
        EXPECT_EQ(names, c.messages);
    }
}

TEST(SignalDecoder, FramesWithoutSignalValuesGiveNoEvents)
{
    DecoderRig rig;
    rig.use({{mainDatabase(), {}}});
    auto baseError = canFrame(0x100, {1, 2, 3});
    // isError on the base frame, isErrorFrame on the CAN frame and isRemote each mark a frame
    // without signal values.
    baseError->isError = true;
    auto canError = canFrame(0x100, {1, 2, 3});
    canError->isErrorFrame = true;
    auto remote = canFrame(0x100, {});
    remote->isRemote = true;
    for (const auto& frame : {baseError, canError, remote}) rig.receive(frame);
    // A frame event that carries no frame must be ignored as well.
    rig.bus->publish(RxFrameEvent("CAN", 0, nullptr));
    EXPECT_TRUE(rig.take().empty());
}

TEST(SignalDecoder, SubscribesOnlyWhileStarted)
{
    {
        DecoderRig rig(false);
        rig.use({{mainDatabase(), {}}});
        rig.receive(canFrame(0x100, {1, 2, 3}));
        EXPECT_TRUE(rig.take().empty());
        rig.decoder->start();
        rig.decoder->start();  // no second subscription
        rig.receive(canFrame(0x100, {1, 2, 3}));
        // Three events, not six, so the second start added no handler.
        EXPECT_EQ(rig.take().size(), 3u);
        // Destroying the decoder removes its subscription; frames after that give nothing.
        rig.decoder.reset();
        rig.receive(canFrame(0x100, {1, 2, 3}));
        EXPECT_TRUE(rig.take().empty());
    }
    // No provider, a provider without a snapshot, no bus: nothing, and nothing breaks.
    auto bus = std::make_shared<EventBus>();
    std::atomic<int> events{0};
    bus->subscribe<RxSignalEvent>(bus->generateHandlerId(), [&](const RxSignalEvent&) { ++events; });
    SignalDecoder noProvider(bus, nullptr);
    noProvider.start();
    SignalDecoder nullSnapshot(bus, [] { return std::shared_ptr<const DatabaseSnapshot>(); });
    nullSnapshot.start();
    SignalDecoder noBus(nullptr, [] { return std::make_shared<const DatabaseSnapshot>(); });
    noBus.start();
    // One frame reaches all three decoders; none may publish anything or throw.
    bus->publish(RxFrameEvent(canFrame(0x100, {1, 2, 3})));
    EXPECT_EQ(events.load(), 0);
}

TEST(SignalDecoder, DecodesJ1939TransfersByTheirParameterGroup)
{
    using namespace TestSupport;
    // 20 bytes are too many for one CAN frame, so they travel as an announcement (j1939Bam) and
    // three packets.
    const auto payload = j1939Payload(20, 0x11);
    auto send = [](DecoderRig& rig, const J1939Frame& f, uint8_t channel, int64_t timeNs) {
        auto frame = canFrame(f.id, f.data, channel, true);
        frame->timestamp = timeNs;
        rig.receive(frame);
    };
    auto transfer = [&](DecoderRig& rig, uint8_t channel, uint8_t source, int64_t gapNs) {
        send(rig, j1939Bam(20, 3, 0xFECA, source), channel, 0);
        // Packet n is stamped n * gapNs after the announcement at 0, so consecutive packets are
        // gapNs apart.
        for (uint8_t n = 1; n <= 3; ++n) send(rig, j1939Packet(n, payload, source, 255), channel, n * gapNs);
    };
    const std::string id = "@0x18feca42";  // priority 6, the parameter group, the sender
    // Lamp is byte 0 and Tail byte 19 (bit 152), which only the reassembled payload holds.
    const std::string lamp = "DM1.Lamp=" + std::to_string(payload[0]) + " ";
    const std::string tail = "DM1.Tail=" + std::to_string(payload[19]) + " ";

    {
        SCOPED_TRACE("a BAM on a channel with J1939 messages");
        DecoderRig rig;
        rig.use({{mainDatabase(), {}}});
        // Source 0x42 on channel 1; no other message matches, so exactly Lamp and Tail come out.
        transfer(rig, 1, 0x42, 1000);
        EXPECT_EQ(rig.take(), (Lines{"CAN1 " + lamp + id, "CAN1 " + tail + id}));
    }
    {
        SCOPED_TRACE("the J1939 database is assigned to another channel");
        DecoderRig rig;
        rig.use({{mainDatabase(), {"CAN2"}}});
        // Channel 0 is "CAN1", so a database assigned to "CAN2" does not apply and the transfer
        // gives nothing.
        transfer(rig, 0, 0x42, 1000);
        EXPECT_TRUE(rig.take().empty());
    }
    {
        SCOPED_TRACE("packets 1.25 s apart in nanoseconds still belong; later they do not");
        DecoderRig rig;
        rig.use({{mainDatabase(), {}}});
        transfer(rig, 0, 0x42, 1250000000);
        EXPECT_EQ(rig.take().size(), 2u);
        // 1000 ns more per gap is too late; the test expects the limit to lie between these two
        // gaps.
        transfer(rig, 0, 0x42, 1250001000);
        EXPECT_TRUE(rig.take().empty());
    }
    {
        SCOPED_TRACE("a transport frame that a database describes is decoded as itself too");
        DecoderRig rig;
        // TPCM describes the announcement frame itself; the first database holds it, the second
        // holds DM1.
        rig.use({{database({msg(0x18ECFF42, true, "TPCM", {sig("Control", 0, 8)})}), {}}, {mainDatabase(), {}}});
        send(rig, j1939Bam(20, 3, 0xFECA, 0x42), 0, 0);
        // The announcement gives its own Control signal at once, while the transfer waits for its
        // packets.
        EXPECT_EQ(rig.take(), (Lines{"CAN0 TPCM.Control=32 @0x18ecff42"}));
        for (uint8_t n = 1; n <= 3; ++n) send(rig, j1939Packet(n, payload, 0x42, 255), 0, n);
        EXPECT_EQ(rig.take(), (Lines{"CAN0 " + lamp + id, "CAN0 " + tail + id}));
    }
}

// Publisher threads decode while the GUI thread replaces the database snapshot a thousand times;
// every replaced snapshot and its databases are freed as soon as no frame holds them.
TEST(SignalDecoder, SnapshotSwapsWhileThreadsDecode)
{
    auto bus = std::make_shared<EventBus>();
    auto store = std::make_shared<DatabaseSnapshotStore>();
    // The provider reads the store on each call, and the store is replaced below while threads
    // decode.
    SignalDecoder decoder(bus, [store] { return store->current(); });
    decoder.start();

    // Each thread checks that the three signals of one frame come from one database.
    std::atomic<int> torn{0};
    std::atomic<long> signals{0};
    // A frame's three events arrive in a row on its thread, so the per-thread counter cycles 0, 1,
    // 2 and the first signal's message name must hold for the other two. Frame {7, 14, 7} gives 7
    // for all three, since Second is 14 * 0.5.
    bus->subscribe<RxSignalEvent>(bus->generateHandlerId(), [&](const RxSignalEvent& e) {
        if (signalsOfFrame == 0) frameMessage = e.messageName;
        if (e.messageName != frameMessage || e.value != 7) ++torn;
        signalsOfFrame = (signalsOfFrame + 1) % 3;
        ++signals;
    });

    std::atomic<bool> stop{false};
    std::vector<std::thread> publishers;
    for (int t = 0; t < 3; ++t) {
        publishers.emplace_back([&, t] {
            // Thread t sends on channel t, so the databases assigned to CAN1 or CAN2 apply to some
            // threads only.
            auto frame = canFrame(0x100, {7, 14, 7}, static_cast<uint8_t>(t));
            // Only announcements and never packets, so no transfer completes and no DM1 event can
            // break the count of three.
            auto j1939 = TestSupport::j1939Bam(20, 3, 0xFECA, static_cast<uint8_t>(t));
            auto transport = canFrame(j1939.id, j1939.data, 0, true);
            while (!stop.load()) {
                bus->publish(RxFrameEvent(frame));
                bus->publish(RxFrameEvent(transport));  // reaches the shared reassembler
            }
        });
    }
    // i % 3 == 2 drops the unassigned database and odd i adds one assigned to CAN1 or CAN2, so i =
    // 2 gives an empty snapshot and i = 999 the unassigned database plus one for CAN2.
    for (int i = 0; i < 1000; ++i) {
        std::vector<AssignedDbcDatabase> dbs;
        if (i % 3 != 2) dbs.push_back({mainDatabase(std::to_string(i)), {}});
        if (i % 2) dbs.push_back({mainDatabase("x" + std::to_string(i)), {i % 4 == 1 ? "CAN1" : "CAN2"}});
        store->publish(std::make_shared<const DatabaseSnapshot>(std::move(dbs)));
    }
    // On a loaded machine the swaps can all be done before a publisher thread has run at all;
    // the last snapshot holds the main database, so decoding goes on until frames have been decoded.
    for (int waited = 0; signals.load() < 300 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    for (auto& th : publishers) th.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(signals.load(), 0);
}
