// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "TarvoPaths.h"
#include "core/projects/Project.h"

#include "core/databases/DecodedFrame.h"
#include "core/databases/SignalDecoder.h"
#include "core/hardware/CanErrorInfo.h"
#include "core/hardware/FrameEvents.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "gui/widgets/MessageRowTexts.h"
#include "gui/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using GUI::Widgets::MessageRow;
using GUI::Widgets::MessageRowTexts;
using GUI::Widgets::PendingMessage;

namespace {

// Builds a frame with the fixed name "Frame". The time defaults to zero, so once the origin is
// reset for a row, its time cell reads 0.000000.
Message rowFrame(uint32_t id, bool extended, Protocol protocol, std::vector<uint8_t> data, int64_t time = 0)
{
    return Message(FrameId(id, extended), "Frame", protocol, std::move(data), time);
}

// Joins every column's cell with " | " so that one string per case checks the whole row. An empty
// cell leaves two separators side by side, as the empty name and signal cells do at the end of
// most expected strings.
std::string cellsOf(const MessageRow& row)
{
    std::string text;
    for (int i = 0; i < GUI::Widgets::kMessageColumnCount; ++i) {
        if (i > 0)
            text += " | ";
        text += row.cell(i).toStdString();
    }
    return text;
}

class MessageRowTextsTest : public ::testing::Test {
protected:
    // The GUI test application has to exist before any Qt work in these tests.
    void SetUp() override { TestSupport::guiApp(); }
    MessageRowTexts texts;
};

TEST_F(MessageRowTextsTest, PlainCellsOfEveryFrameKind)
{
    struct Case {
        const char* what;
        Message message;
        const char* cells;
    };
    // Copies the message, lets the lambda set fields the constructor does not take, and returns
    // the copy, so each case stays a single initializer-list entry.
    auto with = [](Message m, auto change) {
        change(m);
        return m;
    };
    // The leading 7 in each expected string is the row number passed to buildRow. The type cell
    // starts with Std or Ext, then adds RTR for remote frames. FD, and after it BRS and ESI,
    // appear only when fd is set, and TP appears for the J1939 protocol. Non-ordinary kinds show
    // Error instead, with a text in the last cell. Channel index 1 reads as CAN2 or LIN2 according
    // to the protocol.
    const std::vector<Case> cases = {
        {"standard", rowFrame(0x7DF, false, Protocol::CAN, {0x02, 0x01, 0x0D}),
         "7 | 0.000000 | 0x7DF | Std | 3 | 02 01 0D | Rx | CAN1 |  | "},
        {"extended on CAN2, sent", with(rowFrame(0x18FEF100, true, Protocol::CAN, {0xAB}), [](Message& m) {
             m.channel = 1;
             m.direction = Message::kDirectionTx;
         }),
         "7 | 0.000000 | 0x18FEF100 | Ext | 1 | AB | Tx | CAN2 |  | "},
        {"remote of length 0", with(rowFrame(0x123, false, Protocol::CAN, {}), [](Message& m) { m.remote = true; }),
         "7 | 0.000000 | 0x123 | Std/RTR | 0 |  | Rx | CAN1 |  | "},
        {"FD with BRS and ESI", with(rowFrame(0x10, false, Protocol::CAN_FD, std::vector<uint8_t>(12, 0xFF)),
                                     [](Message& m) { m.fd = m.brs = m.esi = true; }),
         "7 | 0.000000 | 0x10 | Std/FD/BRS/ESI | 12 | FF FF FF FF FF FF FF FF FF FF FF FF | Rx | CAN1 |  | "},
        {"BRS and ESI without FD add nothing", with(rowFrame(0x10, false, Protocol::CAN, {0x00}),
                                                    [](Message& m) { m.brs = m.esi = true; }),
         "7 | 0.000000 | 0x10 | Std | 1 | 00 | Rx | CAN1 |  | "},
        {"LIN", with(rowFrame(0x3A, false, Protocol::LIN, {0x01, 0x02}), [](Message& m) { m.channel = 1; }),
         "7 | 0.000000 | 0x3A | Std | 2 | 01 02 | Rx | LIN2 |  | "},
        {"reassembled J1939 transfer", rowFrame(0x18ECFF00, true, Protocol::J1939, std::vector<uint8_t>(9, 0x11)),
         "7 | 0.000000 | 0x18ECFF00 | Ext/TP | 9 | 11 11 11 11 11 11 11 11 11 | Rx | CAN1 |  | "},
        {"LIN no response", with(rowFrame(0x21, false, Protocol::LIN, {}),
                                 [](Message& m) { m.frameKind = Message::kFrameLinNoResponse; }),
         "7 | 0.000000 | 0x21 | Error | 0 |  | Rx | LIN1 |  | No response from slave"},
        {"LIN checksum error", with(rowFrame(0x21, false, Protocol::LIN, {0x55}),
                                    [](Message& m) { m.frameKind = Message::kFrameLinChecksumError; }),
         "7 | 0.000000 | 0x21 | Error | 1 | 55 | Rx | LIN1 |  | Checksum error"},
        {"CAN error frame", with(rowFrame(0, false, Protocol::CAN, {0, 0, 0, 0, 3, 0, 0, 0}),
                                 [](Message& m) { m.frameKind = Message::kFrameCanError; }),
         "7 | 0.000000 | \xE2\x80\x94 | Error | 8 | 00 00 00 00 03 00 00 00 | Rx | CAN1 |  | CAN error frame \xC3\x97" "3"},
    };
    for (const Case& c : cases) {
        // Resetting before each row makes that row's own timestamp the origin, so every time cell
        // is 0.000000 whatever row came before.
        texts.resetTimeOrigin();
        const MessageRow row = texts.buildRow(PendingMessage {c.message, 7});
        EXPECT_EQ(cellsOf(row), c.cells) << c.what;
        // The error flag is expected exactly for non-ordinary frame kinds. With no project bound,
        // every row here carries no J1939 text and no tracker.
        EXPECT_EQ(row.error, c.message.frameKind != Message::kFrameOrdinary) << c.what;
        EXPECT_TRUE(row.j1939Text.isEmpty()) << c.what;
        EXPECT_FALSE(row.tracker) << c.what;
    }
}

TEST_F(MessageRowTextsTest, TimeCountsFromTheFirstRowOrTheTimeZero)
{
    const struct {
        int64_t timestamp;
        int64_t origin;
        const char* text;
    } cases[] = {
        {0, 0, "0.000000"},           {120003450, 0, "12.000345"},  {0, 5000000, "-0.500000"},
        {9, 0, "0.000000"},           {-9, 0, "0.000000"},          {-15, 0, "-0.000001"},
        {36000000000000, 0, "3600000.000000"},
    };
    // 120003450 reading 12.000345 shows 10,000,000 ticks per second, printed with six decimals and
    // cut toward zero. So 9 ticks (0.9 µs) reads 0.000000, -15 ticks reads -0.000001, and -9 reads
    // 0.000000 with no minus sign. An origin above the timestamp gives a negative time.
    for (const auto& c : cases)
        EXPECT_EQ(MessageRowTexts::timeText(c.timestamp, c.origin).toStdString(), c.text) << c.timestamp;

    // The first row fixes the origin; a time zero set later moves it.
    EXPECT_EQ(texts.buildRow({rowFrame(1, false, Protocol::CAN, {}, 50000000), 1}).cell(1), QStringLiteral("0.000000"));
    // This row is 10,000,000 ticks after the first, which fixed the origin at 50,000,000, so it
    // reads 1.000000.
    EXPECT_EQ(texts.buildRow({rowFrame(1, false, Protocol::CAN, {}, 60000000), 2}).cell(1), QStringLiteral("1.000000"));
    // The explicit origin replaces the one the first row fixed: 60,000,000 minus 65,000,000 is
    // -5,000,000 ticks, which reads -0.500000.
    texts.setTimeOrigin(65000000);
    EXPECT_EQ(texts.buildRow({rowFrame(1, false, Protocol::CAN, {}, 60000000), 3}).cell(1), QStringLiteral("-0.500000"));
}

TEST_F(MessageRowTextsTest, ErrorFrameTexts)
{
    using Core::Hardware::CanErrorInfo;
    // Builds the payload through CanErrorInfo::encode, so the cases are written field by field
    // instead of as raw bytes.
    auto payload = [](uint8_t state, uint8_t tec, uint8_t rec, uint16_t count, uint8_t mask, bool counters) {
        CanErrorInfo info;
        info.errorState = state;
        info.txErrorCount = tec;
        info.rxErrorCount = rec;
        info.errorFrameCount = count;
        info.errorFlags = mask;
        info.countersValid = counters;
        return info.encode();
    };
    const struct {
        std::vector<uint8_t> data;
        const char* text;
    } cases[] = {
        {payload(2, 130, 2, 1, 0x21, true), "CAN error frame: stuff error, CRC error \xC2\xB7 error passive (TEC 130 / REC 2)"},
        {payload(255, 0, 0, 3, 0, false), "CAN error frame \xC3\x97" "3"},
        {payload(255, 5, 6, 1, 0, true), "CAN error frame: TEC 5 / REC 6"},
        {payload(3, 0, 0, 2, 0xFF, false),
         "CAN error frame \xC3\x97" "2: acknowledgment error, stuff error, form error, bit error, CRC error, other error "
         "\xC2\xB7 bus off"},
        {payload(1, 0, 0, 1, 0x10, false), "CAN error frame: bit error \xC2\xB7 error warning"},
        {payload(0, 0, 0, 1, 0x80, false), "CAN error frame"},
        {{0x01, 0x02, 0x03}, "CAN error frame"},
        {{}, "CAN error frame"},
    };
    // The frame count appears only when above 1, and the counters only when marked valid. A state
    // text appears only for states 1, 2 and 3, and flag names come in a fixed order. The flag 0x80
    // alone adds no name, and payloads of three or zero bytes fall back to the bare text.
    for (const auto& c : cases)
        EXPECT_EQ(MessageRowTexts::errorFrameText(c.data).toStdString(), c.text);
}

// Names, signal summaries and J1939 texts from the bound project's databases.
class MessageRowDecodingTest : public MessageRowTextsTest {
protected:
    // Loads both fixtures before binding. An ASSERT failure here ends SetUp and the test, printing
    // the project's own load error.
    void SetUp() override
    {
        MessageRowTextsTest::SetUp();
        dbcPath = QString::fromLatin1(TARVO_FIXTURES_DIR) + "/dbc/monitor.dbc";
        ASSERT_TRUE(project.loadDbc(dbcPath)) << project.lastDbcError().toStdString();
        ASSERT_TRUE(project.loadLdf(QString::fromLatin1(TARVO_FIXTURES_DIR) + "/ldf/monitor.ldf"))
            << project.lastLdfError().toStdString();
        // CAN2 has no database, so no J1939 traffic either.
        project.setDatabaseChannels(dbcPath, {"CAN1"});
        // Bound only after loading. texts keeps just the address, so project has to stay alive
        // while rows are built.
        texts.setProject(&project);
    }

    // Kept because setDatabaseChannels names the database by the path it was loaded from.
    QString dbcPath;
    Core::Models::Project project;
};

TEST_F(MessageRowDecodingTest, NamesSignalsAndJ1939Texts)
{
    struct Case {
        const char* what;
        Message message;
        const char* name;
        const char* signalText;
        const char* j1939Text;
    };
    auto on = [](Message m, uint8_t channel) {
        m.channel = channel;
        return m;
    };
    auto kind = [](Message m, int32_t frameKind) {
        m.frameKind = frameKind;
        return m;
    };
    // For 0x18FEF101, the top bits give priority 6, the middle gives parameter group 0xFEF1
    // (65265), and the low byte gives source 0x01; since 0xFE is at least 0xF0, the destination is
    // global. For 0x1CEC1721, the format byte 0xEC is below 0xF0, so 0x17 is the destination and
    // the group is 0xEC00. The signal summary lists three signals, then the count of the rest. LIN
    // identifier 0x7A with its two parity bits cleared is 0x3A.
    const std::vector<Case> cases = {
        {"standard message, value text by raw value",
         rowFrame(0x123, false, Protocol::CAN, {2, 0x20, 0x03, 0x5A, 0x0F, 0, 0, 0xAA}), "EngineStatus",
         "Gear=<i>Second</i>; Speed=400 km/h; Temp=50 degC; \xE2\x80\xA6(+2)", ""},
        {"J1939 message by its identifier", rowFrame(0x18FEF101, true, Protocol::CAN, {0, 0x00, 0x20, 0, 0, 0, 0, 0}),
         "CCVS [SA 01]", "WheelSpeed=32 km/h",
         "PGN 65265 (0xFEF1) \xC2\xB7 Priority 6 \xC2\xB7 Source 0x01 \xC2\xB7 Destination global"},
        {"J1939 message by its parameter group", rowFrame(0x0CFEF1AB, true, Protocol::CAN, {0, 0x00, 0x40, 0, 0, 0, 0, 0}),
         "CCVS [SA AB]", "WheelSpeed=64 km/h",
         "PGN 65265 (0xFEF1) \xC2\xB7 Priority 3 \xC2\xB7 Source 0xAB \xC2\xB7 Destination global"},
        {"transport frame without a message", rowFrame(0x1CEC1721, true, Protocol::CAN, {16, 9, 0, 2, 255, 0xF1, 0xFE, 0}),
         "TP.CM [SA 21]", "",
         "PGN 60416 (0xEC00) \xC2\xB7 Priority 7 \xC2\xB7 Source 0x21 \xC2\xB7 Destination 0x17"},
        {"data transfer frame", rowFrame(0x1CEBFF21, true, Protocol::CAN, {1, 2, 3, 4, 5, 6, 7, 8}), "TP.DT [SA 21]", "",
         "PGN 60160 (0xEB00) \xC2\xB7 Priority 7 \xC2\xB7 Source 0x21 \xC2\xB7 Destination 0xFF"},
        {"unknown group", rowFrame(0x18EA0021, true, Protocol::CAN, {0, 0xEE, 0}), "PGN EA00 [SA 21]", "",
         "PGN 59904 (0xEA00) \xC2\xB7 Priority 6 \xC2\xB7 Source 0x21 \xC2\xB7 Destination 0x00"},
        {"reassembled transfer", rowFrame(0x18FEF100, true, Protocol::J1939, {0, 0x00, 0x20, 0, 0, 0, 0, 0, 9}),
         "CCVS [SA 00]", "WheelSpeed=32 km/h",
         "Multi-packet message, reassembled\nPGN 65265 (0xFEF1) \xC2\xB7 Priority 6 \xC2\xB7 Source 0x00 \xC2\xB7 "
         "Destination global"},
        {"extended message not flagged J1939", rowFrame(0x0CABCD01, true, Protocol::CAN, {1, 0}), "BodyExt",
         "Door=Open", ""},
        {"channel without J1939 messages", on(rowFrame(0x1CEC1721, true, Protocol::CAN, {16, 9, 0, 2, 255, 0, 0, 0}), 1),
         "", "", ""},
        {"channel without databases", on(rowFrame(0x123, false, Protocol::CAN, {1}), 1), "", "", ""},
        {"LIN frame", rowFrame(0x10, false, Protocol::LIN, {1, 100}), "DoorInfo", "DoorState=open; Window=50 %", ""},
        {"LIN identifier with parity bits", rowFrame(0x7A, false, Protocol::LIN, {1}), "Lights", "Lamp=on", ""},
        {"event-triggered frame", rowFrame(0x20, false, Protocol::LIN, {0x50, 0x02}), "AnyChange (DoorInfo)",
         "DoorState=closed; Window=1 %", ""},
        {"event-triggered frame carrying nothing known", rowFrame(0x20, false, Protocol::LIN, {0x3F, 0x02}), "AnyChange",
         "", ""},
        {"LIN error keeps the name", kind(rowFrame(0x10, false, Protocol::LIN, {}), Message::kFrameLinNoResponse),
         "DoorInfo", "No response from slave", ""},
        {"CAN error frame drops name and J1939 text",
         kind(rowFrame(0x18FEF101, true, Protocol::CAN, {0, 0, 0, 0, 1, 0, 0x20, 0}), Message::kFrameCanError), "",
         "CAN error frame: CRC error", ""},
    };
    // Received CAN frames come with what the signal decoder made of them: each is decoded once,
    // and the row shows the same texts from those values.
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    // The decoder's provider returns this copy on every lookup, so it sees the databases as loaded
    // in SetUp.
    const auto snapshot = project.dbcSnapshot();
    Core::Scripting::SignalDecoder decoder(bus, [snapshot] { return snapshot; });
    decoder.start();
    std::shared_ptr<const Core::Services::DecodedFrame> decoded;
    // The handler only copies the decoded pointer from the event. The assertion after decodeOnce
    // requires that pointer to be filled while publish runs.
    bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(),
                                                 [&](const Core::Hardware::RxFrameEvent& e) { decoded = e.decoded; });
    // Rebuilds the frame as a driver message with the same identifier, channel, data and extended
    // flag, publishes it, and returns what the handler captured.
    const auto decodeOnce = [&](const Message& m) {
        auto received = std::make_shared<Drivers::CANMessage>(m.id(), m.channel, m.data(), false);
        received->isExtended = m.extended();
        // Cleared first, so that a result left by an earlier frame cannot satisfy the assertion.
        decoded.reset();
        bus->publish(Core::Hardware::RxFrameEvent(received));
        return decoded;
    };
    // Every case is built from the message alone. Ordinary CAN frames are also built with the
    // decoder's values, and both ways must give the same name, signal and J1939 texts; LIN and
    // error frames skip the decoder.
    for (const Case& c : cases) {
        std::vector<PendingMessage> ways = {PendingMessage {c.message, 1}};
        if (c.message.protocol() == Protocol::CAN && c.message.frameKind == Message::kFrameOrdinary) {
            ways.push_back(PendingMessage {c.message, 1, decodeOnce(c.message)});
            ASSERT_TRUE(ways.back().decoded) << c.what;
        }
        for (const PendingMessage& pending : ways) {
            // The suffix tells the two ways apart in failure messages.
            const std::string what = std::string(c.what) + (pending.decoded ? ", decoder's values" : "");
            const MessageRow row = texts.buildRow(pending);
            EXPECT_EQ(row.cell(GUI::Widgets::kColumnName).toStdString(), c.name) << what;
            EXPECT_EQ(row.cell(GUI::Widgets::kColumnSignals).toStdString(), c.signalText) << what;
            EXPECT_EQ(row.j1939Text.toStdString(), c.j1939Text) << what;
        }
    }

    // The row takes the values as the decoder left them; it does not decode the bytes again.
    const Message first = rowFrame(0x18FEF101, true, Protocol::CAN, {0, 0x00, 0x20, 0, 0, 0, 0, 0});
    const Message second = rowFrame(0x18FEF101, true, Protocol::CAN, {0, 0x00, 0x40, 0, 0, 0, 0, 0});
    // The second frame's bytes alone would read 64 km/h, as the parameter-group case shows, yet
    // the row shows the 32 km/h decoded from the first.
    const MessageRow kept = texts.buildRow(PendingMessage {second, 1, decodeOnce(first)});
    EXPECT_EQ(kept.cell(GUI::Widgets::kColumnSignals).toStdString(), "WheelSpeed=32 km/h");

    // Unbinding leaves the names empty; rows already built keep theirs.
    texts.setProject(nullptr);
    const MessageRow plain = texts.buildRow({rowFrame(0x123, false, Protocol::CAN, {2}), 1});
    EXPECT_TRUE(plain.cell(GUI::Widgets::kColumnName).isEmpty());
}

} // namespace
