// The transmit list's rows without a widget: stored entries into rows (and which ones cannot be),
// the limits each bus keeps when a row changes bus or channel, byte texts and the list file forms.

#include "gui/widgets/TransmitRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Hardware::ChannelRef;
using Core::Models::TransmitMessageConfig;
namespace Rows = GUI::Widgets::TransmitRows;

namespace {

// Builds a stored entry that is always cyclic at an interval of 20 and whose bit rate switch
// follows the FD flag, so each case only varies identifier, data, channel text and the two frame
// flags.
TransmitMessageConfig entry(const QString& canId, const QString& data, const QString& channel, bool extended = false,
                            bool fd = false)
{
    TransmitMessageConfig c;
    c.name = QStringLiteral("Row");
    c.canId = canId;
    c.data = data;
    c.channel = channel;
    c.extended = extended;
    c.canFd = fd;
    c.brs = fd;
    c.cyclic = true;
    c.interval = 20;
    return c;
}

// Builds a CAN message whose length is taken from the data size; bit rate switch again mirrors the
// FD flag, and the channel stays at its default.
Message canRow(uint32_t id, std::vector<uint8_t> data, bool fd = false, bool extended = false)
{
    Message m(FrameId(id, extended), "Row", static_cast<uint16_t>(data.size()), Protocol::CAN);
    m.setData(data);
    m.fd = fd;
    m.brs = fd;
    return m;
}

} // namespace

// Lengths above 8 go up to the next FD step, e.g. 9 to 12 and 33 to 48; negative counts give 0 and
// anything past 64 is held at 64.
TEST(TransmitRows, FdLengthsRoundUpAndClassicLengthsStay)
{
    const std::vector<std::pair<int, int>> cases{{-3, 0}, {0, 0}, {8, 8}, {9, 12}, {13, 16}, {21, 24},
                                                 {25, 32}, {33, 48}, {49, 64}, {64, 64}, {200, 64}};
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(Rows::roundUpFdLength(count), expected) << count;
}

// A bad token must fail the whole text and be reported, so a later byte never slides into the slot
// the bad token left.
TEST(TransmitRows, DataTextRefusesAnUnreadableTokenInsteadOfShiftingLaterBytes)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
        const char* bad;
    };
    // Tokens are split on any run of whitespace and hold one or two hex digits in either case;
    // three digits such as "123" or a sign make the token unreadable rather than being cut down.
    const Case cases[] = {
        {"11 22  33", true, {0x11, 0x22, 0x33}, ""},
        {"", true, {}, ""},
        {"a 0F ff", true, {0x0A, 0x0F, 0xFF}, ""},
        {"11 zz 22", false, {}, "zz"},
        {"123", false, {}, "123"},
        {"1FF", false, {}, "1FF"},
        {"-1", false, {}, "-1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        QString bad;
        EXPECT_EQ(Rows::parseDataBytes(QString::fromLatin1(c.text), bytes, &bad), c.ok) << c.text;
        // Bytes are only compared on success, since the test makes no claim about their contents
        // after a refusal.
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes) << c.text;
        else
            EXPECT_EQ(bad, QString::fromLatin1(c.bad)) << c.text;
    }
}

TEST(TransmitRows, StoredEntriesBecomeRowsOnlyWithinTheirLimits)
{
    struct Case {
        const char* what;
        TransmitMessageConfig config;
        bool kept;
        Protocol protocol;
        int channel;
        int length;
    };
    // Channel texts map to a zero-based index (CAN2 gives 1), identifiers may carry spaces and a
    // 0x prefix, standard identifiers stop at 0x7FF and extended ones at 0x1FFFFFFF, and nine
    // bytes are only kept for FD, padded to 12.
    const Case cases[] = {
        {"hex with prefix", entry(" 0x1a2 ", "11 22", "CAN2"), true, Protocol::CAN, 1, 2},
        {"not hexadecimal", entry("xyz", "", "CAN1"), false, Protocol::CAN, 0, 0},
        {"standard over 11 bits", entry("800", "", "CAN1"), false, Protocol::CAN, 0, 0},
        {"extended at 29 bits", entry("1FFFFFFF", "", "CAN1", true), true, Protocol::CAN, 0, 0},
        {"extended over 29 bits", entry("20000000", "", "CAN1", true), false, Protocol::CAN, 0, 0},
        {"LIN0 is channel 1", entry("10", "01", "LIN0"), true, Protocol::LIN, 0, 1},
        {"LIN over 6 bits", entry("40", "01", "LIN1"), false, Protocol::LIN, 0, 0},
        {"LIN nine bytes", entry("10", "1 2 3 4 5 6 7 8 9", "LIN1"), false, Protocol::LIN, 0, 0},
        {"classic nine bytes", entry("10", "1 2 3 4 5 6 7 8 9", "CAN1"), false, Protocol::CAN, 0, 0},
        {"FD nine bytes round up", entry("10", "1 2 3 4 5 6 7 8 9", "CAN1", false, true), true, Protocol::CAN, 0, 12},
        {"bad data token", entry("10", "11 zz 22", "CAN1"), false, Protocol::CAN, 0, 0},
        {"no digits", entry("10", "", "CAN"), true, Protocol::CAN, 0, 0},
    };
    for (const Case& c : cases) {
        QString reason;
        const std::optional<Message> row = Rows::rowFromConfig(c.config, &reason);
        ASSERT_EQ(row.has_value(), c.kept) << c.what;
        if (!row) {
            // Every refused entry must explain itself, so the caller can show why a stored row was
            // dropped.
            EXPECT_FALSE(reason.isEmpty()) << c.what;
            continue;
        }
        EXPECT_EQ(row->protocol(), c.protocol) << c.what;
        EXPECT_EQ(row->channel, c.channel) << c.what;
        EXPECT_EQ(row->length(), c.length) << c.what;
        // Whatever rowFromConfig accepts must also pass withinLimits, tying the two checks
        // together.
        EXPECT_TRUE(Rows::withinLimits(*row)) << c.what;
    }
}

TEST(TransmitRows, LinEntryDropsCanOnlyFlags)
{
    // The entry asks for extended identifier, FD and bit rate switch, none of which a LIN row may
    // keep.
    const std::optional<Message> row = Rows::rowFromConfig(entry("10", "01", "LIN1", true, true), nullptr);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->extended());
    EXPECT_FALSE(row->fd);
    EXPECT_FALSE(row->brs);
}

TEST(TransmitRows, StoredFormRoundTrips)
{
    // Stored texts are written in the form configFromRow produces: uppercase 0X identifiers and
    // two-digit uppercase bytes, with the FD entry already padded to 12 bytes so equality holds.
    const TransmitMessageConfig configs[] = {
        entry("0X1A2", "00 1A FF", "CAN2"),
        entry("0X1ABCDE", "01 02 03 04 05 06 07 08 09 00 00 00", "CAN1", true, true),
        entry("0X3C", "11 22", "LIN1"),
    };
    for (int i = 0; i < 3; ++i) {
        TransmitMessageConfig c = configs[i];
        // The expected id is the index as text, matching the index handed to configFromRow.
        c.id = QString::number(i);
        const std::optional<Message> row = Rows::rowFromConfig(c, nullptr);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(Rows::configFromRow(*row, i, true), c) << i;
    }
}

TEST(TransmitRows, BecomingLinClearsCanFlagsCutsDataAndRefusesWideIdentifiers)
{
    // A 12-byte FD CAN row becomes LIN with its data cut to the first 8 bytes and both FD flags
    // cleared.
    const std::optional<Message> lin = Rows::withProtocol(canRow(0x20, std::vector<uint8_t>(12, 0xAB), true), true);
    ASSERT_TRUE(lin);
    EXPECT_EQ(lin->protocol(), Protocol::LIN);
    EXPECT_FALSE(lin->fd);
    EXPECT_FALSE(lin->brs);
    EXPECT_EQ(lin->data(), std::vector<uint8_t>(8, 0xAB));
    EXPECT_TRUE(Rows::withinLimits(*lin));

    // 0x40 is one past the largest LIN identifier, so the change is refused rather than truncating
    // the identifier.
    EXPECT_FALSE(Rows::withProtocol(canRow(0x40, {1}), true)) << "LIN identifiers stop at 0x3F";
    const std::optional<Message> fromExtended = Rows::withProtocol(canRow(0x10, {1}, false, true), true);
    ASSERT_TRUE(fromExtended);
    // An extended CAN identifier that fits in LIN's range is kept, but the extended flag is
    // dropped.
    EXPECT_FALSE(fromExtended->extended());
}

TEST(TransmitRows, FitRowChannelFollowsTheOfferedChannels)
{
    struct Case {
        const char* what;
        Message row;
        QVector<ChannelRef> channels;
        bool fitted;
        Protocol protocol;
        int channel;
    };
    // Channel refs are numbered from 1 while a row's channel is zero-based, so LIN 1 here is
    // channel 0.
    Message lin(FrameId(0x10, false), "L", 1, Protocol::LIN);
    lin.channel = 0;
    Message can2 = canRow(0x100, {1});
    can2.channel = 1;
    // 0x100 is valid for CAN but beyond LIN's 0x3F, so this row can never move onto a LIN channel.
    Message wideCan = canRow(0x100, {1});
    // A row keeps its channel when offered; otherwise it takes the first offered channel of its
    // own bus, then another bus; with nothing to fit, or no channels at all, the row is left as it
    // was.
    const Case cases[] = {
        {"kept", can2, {{"CAN", 1}, {"CAN", 2}}, true, Protocol::CAN, 1},
        {"first of its bus", can2, {{"LIN", 1}, {"CAN", 3}}, true, Protocol::CAN, 2},
        {"LIN row onto CAN", lin, {{"CAN", 2}}, true, Protocol::CAN, 1},
        {"CAN row with a wide identifier stays", wideCan, {{"LIN", 1}}, false, Protocol::CAN, 0},
        {"no channels", can2, {}, true, Protocol::CAN, 1},
    };
    for (const Case& c : cases) {
        Message row = c.row;
        EXPECT_EQ(Rows::fitRowChannel(row, c.channels), c.fitted) << c.what;
        EXPECT_EQ(row.protocol(), c.protocol) << c.what;
        EXPECT_EQ(row.channel, c.channel) << c.what;
    }
}

TEST(TransmitRows, ListFileFormsReadBack)
{
    bool ok = false;
    QVector<TransmitMessageConfig> entries{entry("0X100", "01", "CAN1", false, true), entry("0X10", "", "LIN2")};
    entries[1].remote = true;
    const QByteArray bytes = Rows::listFileBytes(entries);
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    // QJsonObject returns its keys sorted, so this pins the exact set of top-level keys written.
    EXPECT_EQ(json.keys(), (QStringList{"format", "messages", "version"}));
    EXPECT_EQ(json.value("format").toString(), "tarvo-transmit-list");
    const QJsonArray messages = json.value("messages").toArray();
    EXPECT_TRUE(messages[0].toObject().contains("canFd"));
    EXPECT_TRUE(messages[0].toObject().contains("brs"));
    // FD flags are only written for entries that use FD; the LIN entry has neither key.
    EXPECT_FALSE(messages[1].toObject().contains("canFd"));
    EXPECT_FALSE(messages[1].toObject().contains("brs"));
    EXPECT_EQ(Rows::listFileEntries(bytes, &ok), entries);
    EXPECT_TRUE(ok);

    // A bare array is still read; id 2048 is past 11 bits so it is marked extended, and the data
    // value 511 is expected as FF.
    const QByteArray old = R"([{"name":"A","id":2048,"data":[1,511]},{"name":"B","id":16,"data":[]}])";
    const QVector<TransmitMessageConfig> oldEntries = Rows::listFileEntries(old, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(oldEntries.size(), 2);
    EXPECT_EQ(oldEntries[0].canId, "0X800");
    EXPECT_TRUE(oldEntries[0].extended);
    EXPECT_EQ(oldEntries[0].data, "01 FF");
    // Fields missing from this form fall back to channel CAN1, cyclic sending and a 100 interval.
    EXPECT_EQ(oldEntries[1].channel, "CAN1");
    EXPECT_TRUE(oldEntries[1].cyclic);
    EXPECT_EQ(oldEntries[1].interval, 100);

    // An object without a messages array, text that is not JSON and a bare number are all refused.
    for (const char* other : {"{\"list\": []}", "not json", "42"}) {
        Rows::listFileEntries(QByteArray(other), &ok);
        EXPECT_FALSE(ok) << other;
    }
    Rows::listFileEntries(R"({"format":"other","messages":[]})", &ok);
    // The format value is not checked when reading back.
    EXPECT_TRUE(ok) << "any object with a messages array is a list";
}
