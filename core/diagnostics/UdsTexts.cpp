/*
 * Turns UDS bytes into translated display text and converts between byte vectors and hex text.
 * Service names come from a switch, and negative response codes come from a table that findNrc
 * searches for both nrcName and nrcHint. Each string is marked with QT_TRANSLATE_NOOP so lupdate
 * collects it, but it is only translated by udsText when a function is called, so the translator
 * installed at that moment applies. The hex and ASCII helpers keep no state; parseHexBytes reports
 * bad input through its return value, and the formatters accept any vector, empty included.
 */
#include "core/diagnostics/UdsTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace Core::Diagnostics {

namespace {

// The context passed here must match the one in every QT_TRANSLATE_NOOP mark, or no translation is
// found and the source text comes back.
QString udsText(const char* text)
{
    return QCoreApplication::translate("Diagnostics", text);
}

// One row of the negative response code table; the texts are untranslated source strings, looked
// up through udsText only when asked for.
struct NrcText {
    uint8_t code;
    const char* name;
    // Rows with nullptr here make nrcHint return an empty string rather than a generic advice
    // text.
    const char* hint; // null: no advice
};

// QT_TRANSLATE_NOOP marks the texts for lupdate; they are translated when looked up.
constexpr NrcText kNrcTexts[] = {
    {0x10, QT_TRANSLATE_NOOP("Diagnostics", "General reject"), nullptr},
    {0x11, QT_TRANSLATE_NOOP("Diagnostics", "Service not supported"),
     QT_TRANSLATE_NOOP("Diagnostics", "The ECU does not support this service.")},
    {0x12, QT_TRANSLATE_NOOP("Diagnostics", "Sub-function not supported"),
     QT_TRANSLATE_NOOP("Diagnostics", "The ECU does not support this sub-function.")},
    {0x13, QT_TRANSLATE_NOOP("Diagnostics", "Incorrect message length or invalid format"),
     QT_TRANSLATE_NOOP("Diagnostics", "Check the request length and parameters.")},
    {0x14, QT_TRANSLATE_NOOP("Diagnostics", "Response too long"), nullptr},
    {0x21, QT_TRANSLATE_NOOP("Diagnostics", "Busy, repeat request"),
     QT_TRANSLATE_NOOP("Diagnostics", "The ECU is busy. Send the request again.")},
    {0x22, QT_TRANSLATE_NOOP("Diagnostics", "Conditions not correct"),
     QT_TRANSLATE_NOOP("Diagnostics", "The ECU is not in a state that allows this request (for example, vehicle "
                                      "speed or ignition).")},
    {0x24, QT_TRANSLATE_NOOP("Diagnostics", "Request sequence error"),
     QT_TRANSLATE_NOOP("Diagnostics", "Send the requests in the required order (for example, request the seed "
                                      "before sending the key).")},
    {0x25, QT_TRANSLATE_NOOP("Diagnostics", "No response from sub-net component"), nullptr},
    {0x26, QT_TRANSLATE_NOOP("Diagnostics", "Failure prevents execution of requested action"), nullptr},
    {0x31, QT_TRANSLATE_NOOP("Diagnostics", "Request out of range"),
     QT_TRANSLATE_NOOP("Diagnostics", "The ECU does not support this identifier or parameter.")},
    {0x33, QT_TRANSLATE_NOOP("Diagnostics", "Security access denied"),
     QT_TRANSLATE_NOOP("Diagnostics", "Unlock it in Security Access first, then try again.")},
    {0x35, QT_TRANSLATE_NOOP("Diagnostics", "Invalid key"),
     QT_TRANSLATE_NOOP("Diagnostics", "The key is wrong. Request a new seed and calculate the key again.")},
    {0x36, QT_TRANSLATE_NOOP("Diagnostics", "Exceeded number of attempts"),
     QT_TRANSLATE_NOOP("Diagnostics", "Too many wrong keys. Wait for the delay to expire or reset the ECU.")},
    {0x37, QT_TRANSLATE_NOOP("Diagnostics", "Required time delay not expired"),
     QT_TRANSLATE_NOOP("Diagnostics", "Wait for the ECU's delay to expire before requesting a seed again.")},
    {0x70, QT_TRANSLATE_NOOP("Diagnostics", "Upload / download not accepted"), nullptr},
    {0x71, QT_TRANSLATE_NOOP("Diagnostics", "Transfer data suspended"), nullptr},
    {0x72, QT_TRANSLATE_NOOP("Diagnostics", "General programming failure"), nullptr},
    {0x73, QT_TRANSLATE_NOOP("Diagnostics", "Wrong block sequence counter"), nullptr},
    {0x78, QT_TRANSLATE_NOOP("Diagnostics", "Response pending"), nullptr},
    {0x7E, QT_TRANSLATE_NOOP("Diagnostics", "Sub-function not supported in active session"),
     QT_TRANSLATE_NOOP("Diagnostics", "Switch to the session this service requires (usually the extended "
                                      "session).")},
    {0x7F, QT_TRANSLATE_NOOP("Diagnostics", "Service not supported in active session"),
     QT_TRANSLATE_NOOP("Diagnostics", "Switch to the session this service requires (usually the extended "
                                      "session).")},
};

// Linear scan of the table, which is short and searched only for display; returns nullptr for a
// code without a row, which nrcName turns into the unknown-code text.
const NrcText* findNrc(uint8_t code)
{
    for (const NrcText& entry : kNrcTexts) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString udsServiceName(uint8_t service)
{
    // Service ids outside this switch, negative response ids included, give an empty string so
    // callers can fall back to the raw byte.
    switch (service) {
    case 0x10: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Diagnostic Session Control"));
    case 0x11: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "ECU Reset"));
    case 0x14: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Clear Diagnostic Information"));
    case 0x19: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Read DTC Information"));
    case 0x22: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Read Data By Identifier"));
    case 0x27: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Security Access"));
    case 0x28: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Communication Control"));
    case 0x2E: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Write Data By Identifier"));
    case 0x2F: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Input Output Control"));
    case 0x31: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Routine Control"));
    case 0x34: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Request Download"));
    case 0x36: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Transfer Data"));
    case 0x37: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Request Transfer Exit"));
    case 0x3E: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Tester Present"));
    case 0x85: return udsText(QT_TRANSLATE_NOOP("Diagnostics", "Control DTC Setting"));
    default: return QString();
    }
}

QString nrcName(uint8_t code)
{
    const NrcText* entry = findNrc(code);
    // Unknown codes still get a translated text, so the result is never empty.
    return udsText(entry ? entry->name : QT_TRANSLATE_NOOP("Diagnostics", "Unknown negative response code"));
}

QString nrcHint(uint8_t code)
{
    const NrcText* entry = findNrc(code);
    // Both a missing row and a row without advice give an empty string.
    return entry && entry->hint ? udsText(entry->hint) : QString();
}

QStringList dtcStatusBitNames(uint8_t status)
{
    // ISO 14229 DTC status bits, bit 0 first.
    static constexpr const char* kBits[8] = {
        QT_TRANSLATE_NOOP("Diagnostics", "Test failed"),
        QT_TRANSLATE_NOOP("Diagnostics", "Failed this operation cycle"),
        QT_TRANSLATE_NOOP("Diagnostics", "Pending"),
        QT_TRANSLATE_NOOP("Diagnostics", "Confirmed"),
        QT_TRANSLATE_NOOP("Diagnostics", "Not completed since last clear"),
        QT_TRANSLATE_NOOP("Diagnostics", "Failed since last clear"),
        QT_TRANSLATE_NOOP("Diagnostics", "Not completed this operation cycle"),
        QT_TRANSLATE_NOOP("Diagnostics", "Warning indicator requested"),
    };
    QStringList names;
    // Walks bits from 0 upward so names come out in bit order, e.g. status 0x09 gives "Test
    // failed" then "Confirmed"; a status of 0 gives an empty list.
    for (int bit = 0; bit < 8; ++bit) {
        if (status & (1u << bit))
            names << udsText(kBits[bit]);
    }
    return names;
}

QString formatDtcCode(uint32_t dtc)
{
    // The top two bits of the 24-bit code pick the letter, the next two the first digit, then one
    // hex nibble and two hex bytes. Tracing 0x012345: bits 23..22 are 0 giving 'P', bits 21..20
    // give 0, bits 19..16 give 1, then 23 and 45, so "P0123-45"; 0xC12345 gives "U0123-45". Bits
    // above 23 are ignored.
    static const char kLetters[] = "PCBU"; // powertrain, chassis, body, network
    // toUpper makes the hex digits capital; arg pads the two last fields to two digits but not the
    // single nibble.
    return QStringLiteral("%1%2%3%4-%5")
        .arg(QLatin1Char(kLetters[(dtc >> 22) & 3]))
        .arg((dtc >> 20) & 3)
        .arg((dtc >> 16) & 0xF, 1, 16)
        .arg((dtc >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(dtc & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool parseHexBytes(const QString& text, std::vector<uint8_t>& bytes)
{
    // Only a 0x at the start of a word is removed, so "10,0x03" loses its prefix while "100x03"
    // keeps the x and then fails the hex check.
    static const QRegularExpression prefix(QStringLiteral("\\b0[xX]"));
    static const QRegularExpression separators(QStringLiteral("[\\s,;:]"));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));

    QString digits = text;
    digits.remove(prefix);
    digits.remove(separators);
    // An odd digit count or any non-hex character fails before `bytes` is touched; an empty or
    // separator-only text also fails because the pattern needs at least one digit.
    if (digits.size() % 2 != 0 || !hexDigits.match(digits).hasMatch())
        return false;

    // Filled in a local vector and moved in at the end, so the caller's vector changes only on
    // success.
    std::vector<uint8_t> parsed;
    parsed.reserve(static_cast<size_t>(digits.size() / 2));
    for (int i = 0; i < digits.size(); i += 2)
        parsed.push_back(static_cast<uint8_t>(digits.midRef(i, 2).toUInt(nullptr, 16)));
    bytes = std::move(parsed);
    return true;
}

QString bytesToHex(const std::vector<uint8_t>& bytes, int maxCount)
{
    // A maxCount of zero, negative, or not smaller than the size means all bytes are shown. For
    // three bytes 10 03 FF and maxCount 2, count is 2 and the text is "10 03 …".
    const size_t count =
        maxCount > 0 && static_cast<size_t>(maxCount) < bytes.size() ? static_cast<size_t>(maxCount) : bytes.size();
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    // Three characters per byte covers two digits and a blank, plus two for the ellipsis suffix.
    text.reserve(static_cast<int>(count * 3 + 2));
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(kDigits[bytes[i] >> 4]);
        text += QLatin1Char(kDigits[bytes[i] & 0x0F]);
    }
    // The ellipsis is added only when bytes were cut off.
    if (count < bytes.size())
        text += QStringLiteral(" \u2026");
    return text;
}

QString bytesToAscii(const std::vector<uint8_t>& bytes)
{
    // One character per byte, so the text lines up with the bytes it shows.
    QString text;
    text.reserve(static_cast<int>(bytes.size()));
    for (uint8_t byte : bytes)
        text += byte >= 0x20 && byte <= 0x7E ? QLatin1Char(static_cast<char>(byte)) : QLatin1Char('.');
    return text;
}

} // namespace Core::Diagnostics
