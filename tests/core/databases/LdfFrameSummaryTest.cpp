/*
 * Parses a small LDF text with LdfParser and checks the one-line frame summary built by
 * ldfSignalSummary. The summary shows "name=value" pairs joined by "; ", at most maxSignals of
 * them, and counts the rest as "…(+n)". The cases cover value texts, units per range, number
 * formatting, undeclared signals, undecodable placements, and a null frame, null database or zero
 * limit. ldfFrameName is checked for a frame and for null.
 */
#include "core/databases/LdfFrameSummary.h"
#include "core/databases/LdfParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Core::Services;

namespace {

// Every kind of value the summary shows, one signal per byte.
const char* const kSummaryLdf = R"(LIN_protocol_version = "2.1";
Signals {
  Switch: 2, 0, A, B;
  Voltage: 8, 0, A, B;
  Count: 8, 0, A, B;
  Big: 16, 0, A, B;
  Tiny: 8, 0, A, B;
  Gear: 8, 0, A, B;
  Outside: 8, 0, A, B;
}
Frames {
  Five: 0x10, A, 8 { Switch, 0; Voltage, 8; Count, 16; Big, 24; Tiny, 40; }
  Units: 0x11, A, 4 { Voltage, 0; Tiny, 8; Gear, 16; }
  Absent: 0x12, A, 2 { Nobody, 0; Nothing, 8; }
  Short: 0x13, A, 1 { Count, 0; Outside, 8; Gear, 0; }
  Bare: 0x14, A, 1 { }
}
Signal_encoding_types {
  OnOff { logical_value, 0, "off"; logical_value, 1, "on"; }
  Volts { logical_value, 0, "under voltage"; physical_value, 1, 63, 0.0625, 7.0, "Volt";
          physical_value, 64, 191, 0.0104, 11.0, "Volt"; logical_value, 255, "Not available"; }
  Wide { physical_value, 0, 65535, 10, 0, "rpm"; }
  Small { physical_value, 0, 255, 0.00001, 0, ""; }
  Bcd { bcd_value; }
}
Signal_representation { OnOff: Switch; Volts: Voltage; Wide: Big; Small: Tiny; Bcd: Gear; }
)";

}  // namespace

TEST(LdfFrameSummary, Texts) {
    LdfDatabase db;
    std::string error;
    // The static parse reports failure through its return value and error.
    ASSERT_TRUE(LdfParser::parse(kSummaryLdf, db, error)) << error;
    const LdfFrame* five = db.frameByName("Five");
    using Bytes = std::vector<uint8_t>;
    // In "all five", bytes 3 and 4 form 0x2710 = 10000, and × 10 gives 100000, shown as "1e+05
    // rpm". Tiny's raw 5 × 0.00001 shows as "5e-05", with no unit because its unit is empty.
    const struct {
        const char* name;
        const LdfFrame* frame;
        const LdfDatabase* database;
        Bytes data;
        int maxSignals;
        QString text;
    } cases[] = {
        {"three of five", five, &db, {1, 10, 42, 0x10, 0x27, 5}, 3,
         QString::fromUtf8("Switch=on; Voltage=7.625 Volt; Count=42\u2026(+2)")},
        {"all five", five, &db, {1, 10, 42, 0x10, 0x27, 5}, 5,
         QString::fromUtf8("Switch=on; Voltage=7.625 Volt; Count=42; Big=1e+05 rpm; Tiny=5e-05")},
        {"value texts", five, &db, {0, 255, 12}, 2, QString::fromUtf8("Switch=off; Voltage=Not available\u2026(+3)")},
        {"units per range", db.frameByName("Units"), &db, {100, 1, 0x42, 0}, 3,
         QStringLiteral("Voltage=12.04 Volt; Tiny=1e-05; Gear=42")},
        {"signals the database lacks", db.frameByName("Absent"), &db, {1, 2}, 3, QString::fromUtf8("\u2026(+2)")},
        {"placements that do not decode", db.frameByName("Short"), &db, {7}, 3, QString::fromUtf8("Count=7; Gear=7\u2026(+1)")},
        {"no database", five, nullptr, {1}, 3, QString::fromUtf8("\u2026(+5)")},
        {"no placements", db.frameByName("Bare"), &db, {1}, 3, QString()},
        {"no frame", nullptr, &db, {1}, 3, QString()},
        {"no room", five, &db, {1}, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In "placements that do not decode", Outside at bit 8 lies past the 1-byte frame and is
        // not shown, but it counts toward "(+1)". With maxSignals 0, the result is empty rather
        // than a bare count.
        EXPECT_EQ(ldfSignalSummary(c.frame, c.database, c.data, c.maxSignals), c.text);
    }
    EXPECT_EQ(ldfFrameName(five), QStringLiteral("Five"));
    EXPECT_EQ(ldfFrameName(nullptr), QString());
}
