/*
 * Checks the user-facing UDS text helpers against fixed tables. It covers hex parsing of typed
 * byte strings, hex and ASCII rendering of byte buffers and DTC code formatting. It also covers
 * service names, negative response code names with their advice, and the names of set DTC status
 * bits. Each test feeds known inputs and compares exact strings, so any wording change in the
 * helpers must be mirrored here. parseHexBytes is driven by a parameterised suite whose cases
 * carry their own expected result and gtest name.
 */
#include "core/diagnostics/UdsTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Core::Diagnostics;

namespace {

// One parseHexBytes case. The name becomes the gtest parameter name, so it must be unique and
// identifier-like. The bytes are only compared when ok is true.
struct ParseCase {
    const char* name;
    QString text;
    bool ok;
    std::vector<uint8_t> bytes; // on failure: the untouched previous contents
};

class ParseHexBytes : public ::testing::TestWithParam<ParseCase> {};

// Seeds the output with two 0xEE bytes, so a failing parse can be seen to leave the vector exactly
// as it was, neither cleared nor partly filled.
TEST_P(ParseHexBytes, ReadsWhatUsersTypeAndKeepsTheOldBytesOnFailure)
{
    const ParseCase& c = GetParam();
    std::vector<uint8_t> bytes{0xEE, 0xEE};
    EXPECT_EQ(parseHexBytes(c.text, bytes), c.ok);
    EXPECT_EQ(bytes, c.ok ? c.bytes : std::vector<uint8_t>({0xEE, 0xEE}));
}

// Blanks, tabs, newlines, commas, colons and semicolons are accepted between digits, and 0x or 0X
// is dropped. Digits are paired after the separators go, so "1 003" reads as 10 03, while "0x1 03"
// leaves the odd digit count 103 and fails. A dash, a non-hex digit, an empty or blank text, and a
// prefix in the middle of a word all fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexBytes,
    ::testing::Values(ParseCase{"Prefixed", "0x10 0x03", true, {0x10, 0x03}},
                      ParseCase{"UpperPrefix", "0X10 0X03", true, {0x10, 0x03}},
                      ParseCase{"Commas", "10,03", true, {0x10, 0x03}},
                      ParseCase{"Colons", "10:03", true, {0x10, 0x03}},
                      ParseCase{"Semicolons", "10;03", true, {0x10, 0x03}},
                      ParseCase{"Packed", "1003", true, {0x10, 0x03}},
                      ParseCase{"LowerCase", "ab cd", true, {0xAB, 0xCD}},
                      ParseCase{"TabsAndNewlines", "\t22\nF1 90\r\n", true, {0x22, 0xF1, 0x90}},
                      ParseCase{"PairsAcrossSeparators", "1 003", true, {0x10, 0x03}},
                      ParseCase{"OddAfterPrefixRemoval", "0x1 03", false, {}},
                      ParseCase{"NotHex", "10 0G", false, {}},
                      ParseCase{"Empty", "", false, {}},
                      ParseCase{"OnlyBlanks", "   ", false, {}},
                      ParseCase{"PrefixInsideWord", "AB0x12", false, {}},
                      ParseCase{"Dash", "10-03", false, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(BytesToHex, LimitsTheCountAndMarksWhatWasLeftOut)
{
    // Each byte holds its index modulo 256, so the tail wraps: bytes 298 and 299 become 2A and 2B.
    std::vector<uint8_t> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint8_t>(i);

    // With a limit of 16, the text holds the first 16 bytes and then a space and a horizontal
    // ellipsis (U+2026) marking the omitted rest.
    const QString limited = bytesToHex(many, 16);
    EXPECT_EQ(limited, QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \u2026"));

    // A limit of 0 means no limit: 300 two-digit bytes joined by single spaces give 300 * 3 - 1 =
    // 899 characters and no ellipsis.
    const QString all = bytesToHex(many, 0);
    EXPECT_EQ(all.size(), 300 * 3 - 1);
    EXPECT_TRUE(all.endsWith(QStringLiteral("2A 2B")));
    EXPECT_FALSE(all.contains(QChar(0x2026)));

    struct Case {
        std::vector<uint8_t> bytes;
        int max;
        QString text;
    };
    // An empty buffer gives an empty string, and a negative limit also means no limit. A limit
    // equal to the size adds no marker, a limit one short cuts after two bytes, and digits are
    // uppercase and zero-padded.
    const Case cases[] = {
        {{}, 0, QString()},
        {{0x7F, 0x22, 0x31}, -1, QStringLiteral("7F 22 31")},
        {{0x7F, 0x22, 0x31}, 3, QStringLiteral("7F 22 31")},
        {{0x7F, 0x22, 0x31}, 2, QStringLiteral("7F 22 \u2026")},
        {{0x0a}, 5, QStringLiteral("0A")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesToHex(c.bytes, c.max), c.text) << c.text.toStdString();
}

TEST(BytesToAscii, ShowsPrintableCharactersOnly)
{
    // Bytes 0x20 to 0x7E appear as themselves, space and tilde included. Control characters, DEL,
    // bytes from 0x80 up and zero each become a dot, which gives the five trailing dots.
    EXPECT_EQ(bytesToAscii({'S', 'N', '-', '0', ' ', '~', 0x1F, 0x7F, 0x80, 0xFF, 0x00}),
              QStringLiteral("SN-0 ~....."));
    EXPECT_EQ(bytesToAscii({}), QString());
}

TEST(FormatDtcCode, BuildsLetterDigitsAndFailureType)
{
    struct Case {
        uint32_t dtc;
        const char* text;
    };
    // The top two bits of the first byte pick the letter (00 P, 01 C, 10 B, 11 U), and the next
    // two give the first digit. The remaining 12 bits of the first two bytes give three hex
    // digits, and the last byte follows the dash. For 0x9ABC01, 0x9A is 10 01 1010, which gives B,
    // 1, A, then BC and -01.
    const Case cases[] = {
        {0x012345, "P0123-45"}, {0xC07300, "U0073-00"}, {0x9ABC01, "B1ABC-01"},
        {0x000000, "P0000-00"}, {0xFFFFFF, "U3FFF-FF"}, {0x4A0B0C, "C0A0B-0C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDtcCode(c.dtc), QString::fromLatin1(c.text)) << c.text;
}

TEST(UdsServiceName, NamesKnownServicesOnly)
{
    struct Case {
        uint8_t id;
        const char* name;
    };
    // Only the listed service IDs have names; any other ID, such as 0x50, 0x23 or 0x00, yields an
    // empty string.
    const Case cases[] = {
        {0x10, "Diagnostic Session Control"},
        {0x11, "ECU Reset"},
        {0x14, "Clear Diagnostic Information"},
        {0x19, "Read DTC Information"},
        {0x22, "Read Data By Identifier"},
        {0x27, "Security Access"},
        {0x28, "Communication Control"},
        {0x2E, "Write Data By Identifier"},
        {0x2F, "Input Output Control"},
        {0x31, "Routine Control"},
        {0x34, "Request Download"},
        {0x36, "Transfer Data"},
        {0x37, "Request Transfer Exit"},
        {0x3E, "Tester Present"},
        {0x85, "Control DTC Setting"},
        {0x50, ""},
        {0x23, ""},
        {0x00, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(udsServiceName(c.id), QString::fromLatin1(c.name)) << int(c.id);
}

TEST(NegativeResponseTexts, NameAndAdviseByCode)
{
    // Both session-related codes, 0x7E and 0x7F, must return this same advice text.
    const QString sessionAdvice =
        QStringLiteral("Switch to the session this service requires (usually the extended session).");
    struct Case {
        uint8_t code;
        const char* name;
        QString hint;
    };
    // Codes without advice return an empty hint. Codes outside the table, including 0x00, 0x15 and
    // 0xFF, all share one fallback name and get no hint.
    const Case cases[] = {
        {0x10, "General reject", QString()},
        {0x11, "Service not supported", QStringLiteral("The ECU does not support this service.")},
        {0x13, "Incorrect message length or invalid format",
         QStringLiteral("Check the request length and parameters.")},
        {0x22, "Conditions not correct",
         QStringLiteral(
             "The ECU is not in a state that allows this request (for example, vehicle speed or ignition).")},
        {0x24, "Request sequence error",
         QStringLiteral(
             "Send the requests in the required order (for example, request the seed before sending the key).")},
        {0x33, "Security access denied", QStringLiteral("Unlock it in Security Access first, then try again.")},
        {0x35, "Invalid key",
         QStringLiteral("The key is wrong. Request a new seed and calculate the key again.")},
        {0x37, "Required time delay not expired",
         QStringLiteral("Wait for the ECU's delay to expire before requesting a seed again.")},
        {0x70, "Upload / download not accepted", QString()},
        {0x73, "Wrong block sequence counter", QString()},
        {0x78, "Response pending", QString()},
        {0x7E, "Sub-function not supported in active session", sessionAdvice},
        {0x7F, "Service not supported in active session", sessionAdvice},
        {0x00, "Unknown negative response code", QString()},
        {0x15, "Unknown negative response code", QString()},
        {0xFF, "Unknown negative response code", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nrcName(c.code), QString::fromLatin1(c.name)) << int(c.code);
        EXPECT_EQ(nrcHint(c.code), c.hint) << int(c.code);
    }
}

TEST(DtcStatusBitNames, ListsSetBitsFromBitZero)
{
    // With no bits set the result is an empty list, not a placeholder entry.
    EXPECT_TRUE(dtcStatusBitNames(0x00).isEmpty());
    // 0x09 sets bits 0 and 3 only, so exactly two names come back, lowest bit first.
    EXPECT_EQ(dtcStatusBitNames(0x09), QStringList({"Test failed", "Confirmed"}));
    // 0x2F is 0010 1111, so bits 0, 1, 2, 3 and 5 give five names in that order and bit 4 is
    // skipped.
    EXPECT_EQ(dtcStatusBitNames(0x2F),
              QStringList({"Test failed", "Failed this operation cycle", "Pending", "Confirmed",
                           "Failed since last clear"}));
    // All eight bits give all eight names in bit order from 0 to 7.
    EXPECT_EQ(dtcStatusBitNames(0xFF),
              QStringList({"Test failed", "Failed this operation cycle", "Pending", "Confirmed",
                           "Not completed since last clear", "Failed since last clear",
                           "Not completed this operation cycle", "Warning indicator requested"}));
}

} // namespace
