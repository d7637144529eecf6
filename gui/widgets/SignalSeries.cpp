/*
 * Builds series keys, bus-channel texts and channel numbers, palette colours that stay fixed per
 * key, and CSV fields. It also keeps each series capped, hiding old points by advancing a start
 * index and removing them in batches instead of shifting the store on every append.
 */
#include "gui/widgets/SignalSeries.h"

#pragma push_macro("signals")
#undef signals
#include "core/export/SignalCsvExport.h"
#pragma pop_macro("signals")

#include <cstddef>

namespace GUI::Widgets {

namespace {

// Indexed by the low three bits of the key hash.
const QColor kPalette[8] = {
    QColor(46, 184, 184), QColor(232, 106, 91), QColor(138, 108, 232), QColor(74, 158, 234),
    QColor(92, 184, 92),  QColor(224, 163, 58), QColor(216, 92, 168),  QColor(154, 154, 106),
};

} // namespace

QString signalKey(const QString& message, const QString& signal)
{
    return message + QChar(0x1F) + signal;
}

QString signalKeyMessage(const QString& key)
{
    // Everything before the first separator; a key without one is returned whole.
    return key.section(QChar(0x1F), 0, 0);
}

QString busChannelText(const std::string& bus, int channelFromZero)
{
    return QString::fromStdString(bus) + QString::number(channelFromZero + 1);
}

uint32_t BusChannels::number(const std::string& bus, int channelFromZero)
{
    uint32_t number = 0;
    // A linear search. New pairs are appended, so a number is a position and never changes.
    while (number < m_seen.size() && (m_seen[number].channel != channelFromZero || m_seen[number].bus != bus))
        ++number;
    if (number == m_seen.size())
        m_seen.push_back(Seen {bus, channelFromZero, busChannelText(bus, channelFromZero)});
    return number;
}

void BusChannels::copyNewTexts(std::vector<QString>& texts) const
{
    // Appends starting from the receiver's current size; a receiver already holding m_seen.size()
    // texts or more gets nothing.
    for (std::size_t number = texts.size(); number < m_seen.size(); ++number)
        texts.push_back(m_seen[number].text);
}

int seriesPaletteIndex(const QString& key)
{
    uint32_t h = 0;
    for (const QChar c : key)
        h = 31u * h + c.unicode();
    return static_cast<int>(h & 7u);
}

QColor seriesColour(const QString& key)
{
    return kPalette[seriesPaletteIndex(key)];
}

void SignalSeries::append(const QPointF& point)
{
    // The whole store at once: growing it step by step would copy it a dozen times over.
    if (m_store.capacity() == 0)
        m_store.reserve(kMaxPoints + kDroppedBeforeMove);
    m_store.append(point);
    // Once more than kMaxPoints are visible, the oldest is hidden by advancing m_first.
    if (m_store.size() - m_first > kMaxPoints)
        ++m_first;
    // When 1000 points are hidden, they are removed in one move and the store shrinks back to
    // kMaxPoints.
    if (m_first >= kDroppedBeforeMove) {
        m_store.remove(0, m_first);
        m_first = 0;
    }
}

QString csvField(const QString& text)
{
    return QString::fromStdString(Core::Services::csvQuote(text.toStdString()));
}

} // namespace GUI::Widgets
