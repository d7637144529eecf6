#include "core/databases/DbcFrameSummary.h"

#include <gtest/gtest.h>

using namespace Core::Services;

namespace {

DbcSignal byteSignal(const std::string& name, uint16_t start, double factor = 1, const std::string& unit = "") {
    DbcSignal s;
    s.name = name;
    s.startBit = start;
    s.bitLength = 8;
    s.factor = factor;
    s.unit = unit;
    return s;
}

DbcMessage messageWith(int signalCount) {
    DbcMessage m;
    m.name = "Motor\u00f6l";
    for (int i = 0; i < signalCount; ++i) m.signals.push_back(byteSignal("S" + std::to_string(i), uint16_t(8 * i)));
    return m;
}

}  // namespace

TEST(DbcFrameSummary, SummaryLines) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    const DbcMessage five = messageWith(5);
    const DbcMessage three = messageWith(3);
    const DbcMessage none = messageWith(0);
    struct Case { const DbcMessage* message; int max; QString expected; };
    const Case cases[] = {
        {&five, 3, QString::fromUtf8("S0=1; S1=2; S2=3; \u2026(+2)")},
        {&three, 3, QStringLiteral("S0=1; S1=2; S2=3")},
        {&three, 10, QStringLiteral("S0=1; S1=2; S2=3")},
        {&five, 0, QString()},
        {&five, -1, QString()},
        {&none, 3, QString()},
        {nullptr, 3, QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(dbcSignalSummary(c.message, data, c.max), c.expected) << c.expected.toStdString();
    EXPECT_EQ(dbcMessageName(&five), QString::fromUtf8("Motor\u00f6l"));
    EXPECT_EQ(dbcMessageName(nullptr), QString());
}

TEST(DbcFrameSummary, SignalTexts) {
    DbcSignal scaled = byteSignal("Temp", 0, 0.5, "\u00b0C");
    DbcSignal precise = byteSignal("Speed", 0, 12.3456 / 1.0, "km/h");
    DbcSignal large = byteSignal("Big", 0, 123.5);
    DbcSignal described = byteSignal("Gear", 0, 0.5);
    described.valueDescriptions = {{0, "Park"}, {1, "Reverse"}, {2, "Neutral"}};
    DbcSignal negative = byteSignal("Mode", 0);
    negative.isSigned = true;
    negative.valueDescriptions = {{-1, "Invalid"}};
    struct Case { const DbcSignal* signal; std::vector<uint8_t> data; QString expected; };
    const Case cases[] = {
        {&scaled, {81}, QString::fromUtf8("Temp=40.5 \u00b0C")},
        {&precise, {1}, QStringLiteral("Speed=12.35 km/h")},
        {&large, {100}, QStringLiteral("Big=1.235e+04")},
        // descriptions are keyed by the raw value: raw 2 is "Neutral" although the physical value is 1
        {&described, {2}, QStringLiteral("Gear=Neutral")},
        {&described, {1}, QStringLiteral("Gear=Reverse")},
        {&described, {7}, QStringLiteral("Gear=3.5")},
        {&negative, {0xFF}, QStringLiteral("Mode=Invalid")},
        {&scaled, {}, QString::fromUtf8("Temp=0 \u00b0C")},  // missing bytes read as 0
    };
    for (const Case& c : cases) EXPECT_EQ(dbcSignalText(*c.signal, c.data), c.expected) << c.expected.toStdString();
}

// A multiplexed message lists the signals of the page the frame carries, and counts only those.
TEST(DbcFrameSummary, OnlyThePresentPage) {
    DbcMessage m;
    m.signals = {byteSignal("Sel", 0), byteSignal("A0", 8), byteSignal("B0", 16), byteSignal("A1", 8),
                 byteSignal("Always", 24)};
    m.signals[0].multiplexer = "M";
    m.signals[1].multiplexer = "m0";
    m.signals[2].multiplexer = "m0";
    m.signals[3].multiplexer = "m1";
    struct Case { std::vector<uint8_t> data; int max; QString expected; };
    const Case cases[] = {
        {{0, 10, 20, 30}, 5, QStringLiteral("Sel=0; A0=10; B0=20; Always=30")},
        {{1, 10, 20, 30}, 5, QStringLiteral("Sel=1; A1=10; Always=30")},
        {{1, 10, 20, 30}, 2, QString::fromUtf8("Sel=1; A1=10; \u2026(+1)")},
        {{7, 10, 20, 30}, 2, QStringLiteral("Sel=7; Always=30")},
        {{}, 5, QStringLiteral("Sel=0; Always=0")},  // no multiplexor value: no page
    };
    for (const Case& c : cases) EXPECT_EQ(dbcSignalSummary(&m, c.data, c.max), c.expected) << c.expected.toStdString();
}

// Values are written as QString::number writes them (ties round up: 12345 is 1.235e+04), and the
// texts kept for values that repeat from frame to frame never stand in for another value, also
// when many values come and go.
TEST(DbcFrameSummary, ValueTextsMatchTheirValuesAsTheyComeAndGo) {
    const DbcSignal plain = byteSignal("V", 0);
    std::vector<double> values = {0.0, -0.0, 1.0, 12345.0, 0.00012345, -98765.4321, 1e300, -1e-300, 7.0, 7.0};
    for (int i = 0; i < 5000; ++i) values.push_back((i % 700) * 1.25 - 300.0 + (i % 3) * 1e-7);
    for (const double value : values) {
        DecodedSignalValue decoded;
        decoded.value = value;
        EXPECT_EQ(dbcSignalText(plain, decoded), QStringLiteral("V=") + QString::number(value, 'g', 4)) << value;
    }

    // The line the monitor's rows hold in UTF-8 is the line of the other forms.
    const DbcMessage five = messageWith(5);
    DecodedValues decodedFive(5);
    for (std::size_t i = 0; i < decodedFive.size(); ++i) decodedFive[i].value = static_cast<double>(i + 1);
    std::string line = "kept|";
    appendDbcSignalSummary(line, &five, decodedFive, 3);
    EXPECT_EQ(line, "kept|" + dbcSignalSummary(&five, std::vector<uint8_t>{1, 2, 3, 4, 5}, 3).toStdString());
    appendDbcSignalSummary(line, &five, DecodedValues(4), 3);  // values of another message: nothing
    EXPECT_EQ(line, "kept|" + dbcSignalSummary(&five, decodedFive, 3).toStdString());
}
