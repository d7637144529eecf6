/*
 * Builds the translated status strings of the Flash page and parses its hexadecimal entry fields,
 * without touching any widget. Every text is translated under one shared context. Sizes, CRCs and
 * CAN ids are formatted here as upper-case hex or as scaled units. flashSummaryText and
 * flashRateText both reuse flashSizeText, so every size on the page reads alike.
 */
#include "gui/widgets/FlashPanelTexts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cctype>
#include <cmath>

namespace GUI::Widgets {

namespace {

QString trPage(const char* text)
{
    // Translates under the GUI::Widgets::FlashPanel context, so these strings share that class's
    // entries in the translation files.
    return QCoreApplication::translate("GUI::Widgets::FlashPanel", text);
}

QString textsUpperHex(uint32_t value, int digits)
{
    // Zero-pads to `digits` and upper-cases: 0x7E0 with 3 digits gives "7E0", and 0x1A with 8
    // gives "0000001A". A value wider than `digits` is not cut.
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString idText(uint32_t id, bool extended)
{
    // Extended ids take 8 hex digits and standard ids take 3.
    return textsUpperHex(id, extended ? 8 : 3);
}

} // namespace

bool parseFlashHexField(const QString& text, uint32_t maximum, uint32_t* value)
{
    // "0x1F" becomes "1F". Text of only "0x" is empty after the strip and is rejected below.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty())
        return false;
    // toULongLong would accept a sign and blanks; a field takes hex digits only.
    for (const QChar c : digits) {
        // Non-ASCII characters are rejected before toLatin1, so std::isxdigit only ever sees
        // ASCII.
        if (c.unicode() > 0x7F || !std::isxdigit(c.toLatin1()))
            return false;
    }
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok, 16);
    // ok is false when the digits do not fit 64 bits, and `maximum` bounds the rest: "1FF" with
    // maximum 0xFF fails.
    if (!ok || number > maximum)
        return false;
    // `value` may be null, so the call then only checks the text.
    if (value)
        *value = static_cast<uint32_t>(number);
    return true;
}

QString flashSizeText(uint64_t bytes)
{
    // 1536 bytes gives "1.5 KB" and 3145728 gives "3.00 MB".
    if (bytes < 1024)
        return trPage("%1 B").arg(bytes);
    if (bytes < 1048576)
        return trPage("%1 KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return trPage("%1 MB").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 2);
}

QString flashSummaryText(const Core::Diagnostics::FlashSegments& image)
{
    if (image.empty())
        return trPage("No file loaded");
    return trPage("%1 in %2 segment(s), CRC32 %3")
        .arg(flashSizeText(Core::Diagnostics::FlashImage::totalSize(image)))
        .arg(image.size())
        .arg(textsUpperHex(Core::Diagnostics::FlashImage::crc32(image), 8));
}

QString flashAddressingText(const Core::Models::DiagnosticsConfig& config)
{
    // A functional id of 0 shows as "none" instead of a hex id.
    const QString functional = config.functionalId == 0 ? trPage("none") : idText(config.functionalId, config.extendedId);
    return trPage("CAN%1 · request %2 · response %3 · functional %4 (set on the Diagnostics page)")
        .arg(config.channel)
        .arg(idText(config.requestId, config.extendedId), idText(config.responseId, config.extendedId), functional);
}

QString flashKeyText(const Core::Models::DiagnosticsConfig& config)
{
    // The DLL path is reduced to its file name. A ticked box with an empty path falls back to the
    // hand-entry text.
    if (config.useSeedKeyDll && !config.seedKeyDll.isEmpty())
        return trPage("Key: seed-key DLL %1").arg(QFileInfo(config.seedKeyDll).fileName());
    return trPage("Key: entered by hand when the seed arrives. To calculate it automatically, select a seed-key DLL on "
                  "the Diagnostics page.");
}

QString flashRateText(qint64 written, qint64 total, qint64 elapsedMs)
{
    // Nothing written or no time elapsed gives no text, which also keeps perSecond above zero for
    // the division below.
    if (written <= 0 || elapsedMs <= 0)
        return {};
    // This is the average since the start. 512000 bytes in 4000 ms gives 128000 B/s, and with a
    // total of 1024000 the 512000 bytes left take ceil(4.0) = 4 s.
    const double perSecond = static_cast<double>(written) * 1000.0 / static_cast<double>(elapsedMs);
    const auto left = static_cast<qint64>(std::ceil(static_cast<double>(total - written) / perSecond));
    return trPage(" · %1/s · %2 s left").arg(flashSizeText(static_cast<uint64_t>(perSecond))).arg(left);
}

} // namespace GUI::Widgets
