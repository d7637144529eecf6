/*
 * Converts between CAN and LIN bit rates and the texts of the rate combos. baudRateText and
 * baudRateFromText read and write the same "N kbps" / "N Mbps" / plain-number forms, so an item
 * text read back yields its rate.
 */
#include "gui/widgets/ChannelRates.h"

#include <QVector>

namespace GUI::Widgets {

QStringList baudRateItems(bool linRow)
{
    if (linRow)
        return {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("10417"),
                QStringLiteral("19200")};
    return {QStringLiteral("10 kbps"),  QStringLiteral("20 kbps"),  QStringLiteral("50 kbps"),
            QStringLiteral("100 kbps"), QStringLiteral("125 kbps"), QStringLiteral("250 kbps"),
            QStringLiteral("500 kbps"), QStringLiteral("800 kbps"), QStringLiteral("1 Mbps")};
}

// Integer division truncates: 83,333 becomes "83 kbps" and 1,500,000 becomes "1 Mbps". Such texts
// do not read back to the rate they came from.
QString baudRateText(bool linRow, uint32_t rate)
{
    if (linRow)
        return QString::number(rate);
    if (rate < 1000000)
        return QStringLiteral("%1 kbps").arg(rate / 1000);
    return QStringLiteral("%1 Mbps").arg(rate / 1000000);
}

// The unit suffix, with its leading space, is removed before the number is parsed. "500 kbps"
// gives 500 * 1000 and "19200" gives 19200. Any text that toUInt rejects, decimals included, gives
// 0.
uint32_t baudRateFromText(const QString& text)
{
    QString number = text;
    uint32_t unit = 1;
    if (text.contains(QLatin1String("Mbps"))) {
        number.remove(QLatin1String(" Mbps"));
        unit = 1000000;
    } else if (text.contains(QLatin1String("kbps"))) {
        number.remove(QLatin1String(" kbps"));
        unit = 1000;
    }
    bool ok = false;
    const uint32_t value = number.toUInt(&ok);
    return ok ? value * unit : 0;
}

QVector<uint32_t> dataBaudRates()
{
    return {1000000, 2000000, 4000000, 5000000};
}

} // namespace GUI::Widgets
