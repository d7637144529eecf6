/*
 * Checks the strings that DatabaseTexts builds from parsed DBC and LDF records: explorer lines and
 * tool tips, and the cells and tool tips of the databases page. It also checks that plainToolTip
 * keeps text from a file from being read as markup. message() and signal() fill only the fields
 * these texts read, so every other field keeps its record's default.
 */
#include "gui/util/PlainToolTip.h"
#include "gui/widgets/DatabaseTexts.h"

#include <QTextDocument>

#include <gtest/gtest.h>

// Below this point `signals` is the member of the database records, not Qt's keyword.
#undef signals

namespace Texts = GUI::Widgets::DatabaseTexts;
using namespace Core::Services;

namespace {

DbcMessage message(uint32_t id, bool extended, const std::string& name, uint8_t dlc)
{
    DbcMessage m;
    m.id = id;
    m.isExtended = extended;
    m.name = name;
    m.dlc = dlc;
    return m;
}

DbcSignal signal(const std::string& name, uint16_t start, uint16_t length, bool intel, const std::string& unit)
{
    DbcSignal s;
    s.name = name;
    s.startBit = start;
    s.bitLength = length;
    s.isLittleEndian = intel;
    s.unit = unit;
    return s;
}

TEST(DatabaseTexts, ExplorerMessageAndFrameLines)
{
    // Standard identifiers print as three hex digits and extended ones as eight, then the
    // upper-cased name and the DLC in brackets.
    const struct {
        DbcMessage message;
        QString text;
    } messages[] = {
        {message(0x7B, false, "EngineData", 8), "0x07B  ENGINEDATA  (DLC=8)"},
        {message(0x123, true, "Gateway", 64), "0x00000123  GATEWAY  (DLC=64)"},
        {message(0x1FFFFFFF, true, "a", 0), "0x1FFFFFFF  A  (DLC=0)"},
        // Both letter cases of x read as a small x; a "%2" in a name is not a placeholder.
        {message(0xA, false, "Xmit_box%2", 2), "0x00A  xMIT_BOx%2  (DLC=2)"},
    };
    for (const auto& c : messages)
        EXPECT_EQ(Texts::explorerMessageText(c.message), c.text);

    LdfFrame frame;
    // LDF frame identifiers print as two hex digits, so 0x5 is padded to 0x05; length and
    // upper-cased publisher follow.
    frame.id = 0x3C;
    frame.name = "MasterReq";
    frame.length = 8;
    frame.publisher = "Gateway";
    EXPECT_EQ(Texts::explorerLdfFrameText(frame), "0x3C  MASTERREQ  (8 BYTES, PUB: GATEWAY)");
    frame.id = 0x5;
    frame.publisher = "Box";
    EXPECT_EQ(Texts::explorerLdfFrameText(frame), "0x05  MASTERREQ  (8 BYTES, PUB: BOx)");

    // The node's flag alone chooses Master or Slave.
    EXPECT_EQ(Texts::explorerLdfNodeText({"BCM", true}), QString::fromUtf8("👤 BCM (Master)"));
    EXPECT_EQ(Texts::explorerLdfNodeText({"Seat", false}), QString::fromUtf8("👤 Seat (Slave)"));
}

TEST(DatabaseTexts, ExplorerSignalLinesAndToolTips)
{
    EXPECT_EQ(Texts::explorerDbcSignalText(signal("EngineSpeed", 24, 16, true, "rpm")),
              "EngineSpeed  @bit24  [16b]  Intel rpm");
    // isLittleEndian false reads Motorola, and an empty unit adds nothing after it.
    EXPECT_EQ(Texts::explorerDbcSignalText(signal("Gear", 7, 4, false, "")), "Gear  @bit7  [4b]  Motorola");

    LdfSignal lin;
    lin.name = "Temp";
    lin.length = 10;
    lin.unit = "degC";
    // A known LIN signal adds its length and, only when set, its unit after one space.
    EXPECT_EQ(Texts::explorerLdfSignalText({"Temp", 8}, &lin), "Temp  @bit8  [10b] degC");
    lin.unit.clear();
    EXPECT_EQ(Texts::explorerLdfSignalText({"Temp", 8}, &lin), "Temp  @bit8  [10b]");
    // Without a signal record only the name and bit position remain.
    EXPECT_EQ(Texts::explorerLdfSignalText({"Unknown", 16}, nullptr), "Unknown  @bit16");

    DbcMessage m = message(1, false, "M", 8);
    m.transmitter = "ECU1";
    // The tool tip is the transmitter alone until a comment exists, then both joined by a middle
    // dot.
    EXPECT_EQ(Texts::explorerMessageToolTip(m), "ECU1");
    m.comment = "Engine state";
    EXPECT_EQ(Texts::explorerMessageToolTip(m), QString::fromUtf8("ECU1 · Engine state"));
}

TEST(DatabaseTexts, DatabasesPageCells)
{
    // dbcIdentifier pads like the explorer lines; hexIdentifier takes the digit count and prints
    // upper-case digits.
    EXPECT_EQ(Texts::dbcIdentifier(message(0x64, false, "m", 8)), "0x064");
    EXPECT_EQ(Texts::dbcIdentifier(message(0x12345, true, "m", 8)), "0x00012345");
    EXPECT_EQ(Texts::hexIdentifier(0x3a, 2), "0x3A");

    DbcSignal plain = signal("Speed", 8, 16, true, "km/h");
    plain.factor = 0.1;
    plain.offset = -40;
    plain.minimum = 0;
    plain.maximum = 6553.5;
    plain.receivers = "BCM,IPC";
    // Twelve cells in page column order; with no comment and no value table the last cell and the
    // tool tip are both empty.
    EXPECT_EQ(Texts::databasesSignalRow(plain), QStringList({"Speed", "@8", "16", "Intel", "unsigned", "0.1", "-40",
                                                             "0", "6553.5", "km/h", "BCM,IPC", ""}));
    EXPECT_EQ(Texts::databasesSignalToolTip(plain), "");

    const struct {
        const char* name;
        std::string multiplexer;
        bool isSigned;
        int valueType;
        double factor;
        QString nameCell;
        QString typeCell;
        QString factorCell;
    } cases[] = {
        {"multiplexed", "m3", false, 0, 1, "S [m3]", "unsigned", "1"},
        {"multiplexor", "M", true, 0, 1e-07, "S [M]", "signed", "1e-07"},
        {"float ignores the signed flag", "", true, 1, 0.123456789012345, "S", "float", "0.123456789012"},
        {"double", "", false, 2, 2.5, "S", "double", "2.5"},
    };
    // Each case checks the name cell with its multiplexer tag, the type cell, and the factor cell,
    // which the cases show cut to 12 significant digits or written in exponent form.
    for (const auto& c : cases) {
        DbcSignal s = signal("S", 0, 32, false, "");
        s.multiplexer = c.multiplexer;
        s.isSigned = c.isSigned;
        // valueType 1 and 2 pick float and double whatever isSigned says.
        s.valueType = c.valueType;
        s.factor = c.factor;
        const QStringList row = Texts::databasesSignalRow(s);
        EXPECT_EQ(row[0], c.nameCell) << c.name;
        EXPECT_EQ(row[3], "Motorola") << c.name;
        EXPECT_EQ(row[4], c.typeCell) << c.name;
        EXPECT_EQ(row[5], c.factorCell) << c.name;
    }

    DbcSignal enums = signal("Gear", 0, 4, true, "");
    // Entries keep the order given, negative values included; the row cell shows only their count.
    enums.valueDescriptions = {{0, "Park"}, {1, "Reverse"}, {-1, "Invalid"}};
    EXPECT_EQ(Texts::databasesSignalRow(enums)[11], "(3 enum(s))");
    EXPECT_EQ(Texts::databasesSignalToolTip(enums), "Value table:\n  0 = Park\n  1 = Reverse\n  -1 = Invalid");
    enums.comment = "Selected gear";
    // A comment comes before the count in the cell and before the value table in the tool tip.
    EXPECT_EQ(Texts::databasesSignalRow(enums)[11], "Selected gear  (3 enum(s))");
    EXPECT_EQ(Texts::databasesSignalToolTip(enums).section('\n', 0, 1), "Selected gear\nValue table:");
}

TEST(PlainToolTip, FileTextNeverBecomesMarkup)
{
    const QString plain = "ECU1 · Engine state\n\nline 2";
    EXPECT_EQ(GUI::Util::plainToolTip(plain), plain);
    // Markup in file text must come out as the same literal characters.
    const QString crafted = "<img src=\"file:///etc/passwd\"><b>bold</b>";
    const QString tip = GUI::Util::plainToolTip(crafted);
    EXPECT_FALSE(tip.contains("<img"));
    // Rendered as the tool tip renders it, the text reads exactly as in the file.
    QTextDocument rendered;
    rendered.setHtml(tip);
    // The tool tip may carry non-breaking spaces where the text had spaces, so they are turned
    // back before comparing.
    EXPECT_EQ(rendered.toPlainText().replace(QChar::Nbsp, ' '), crafted);
}

} // namespace
