/*
 * Numbers each distinct bus and channel pair by first sight, and queues each new pair's text until
 * a caller takes it.
 */
#include "gui/widgets/SignalBatchRelay.h"

#include "gui/widgets/SignalSeries.h"

namespace GUI::Widgets {

uint32_t BusChannelNumbers::number(const std::string& bus, int channelFromZero)
{
    uint32_t number = 0;
    while (number < m_seen.size() && (m_seen[number].second != channelFromZero || m_seen[number].first != bus))
        ++number;
    // A pair not found gets its position as number: the first pair 0, a second distinct pair 1.
    if (number == m_seen.size()) {
        m_seen.emplace_back(bus, channelFromZero);
        m_added.push_back(busChannelText(bus, channelFromZero));
    }
    return number;
}

void BusChannelNumbers::takeAdded(std::vector<QString>& texts)
{
    for (QString& text : m_added)
        texts.push_back(std::move(text));
    m_added.clear();
}

} // namespace GUI::Widgets
