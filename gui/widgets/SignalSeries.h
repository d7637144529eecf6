#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVector>

#include <cstdint>
#include <string>
#include <vector>

class QTextStream;

namespace GUI::Widgets {

// The plain logic the Signals page and the statistics page share: keys, colours, channel texts
// and the capped series of one signal. No widget here; table tests drive it directly.

// One key is one row of the signal watch and one series of the graph: message and signal joined
// by the unit separator (U+001F), so that no name can make two keys collide. The channel is not
// part of it.
QString signalKey(const QString& message, const QString& signal);
// The message part of a key.
QString signalKeyMessage(const QString& key);

// Bus text followed by the channel counted from 1: "CAN1", "LIN2"; an empty bus gives the number.
QString busChannelText(const std::string& bus, int channelFromZero);

// Bus channels numbered in the order they are first seen, each with its busChannelText made
// once and then handed out as a shared copy, not rebuilt per frame. A bus has few channels: a
// short search beats any hash. Not locked: the owner uses it on one thread, or under the lock of
// the records it numbers when bus handlers on other threads number channels for a receiver that
// keeps the texts by number.
class BusChannels {
public:
    uint32_t number(const std::string& bus, int channelFromZero);
    QString text(uint32_t number) const { return m_seen[number].text; }
    QString text(const std::string& bus, int channelFromZero) { return text(number(bus, channelFromZero)); }
    // Brings `texts`, the receiver's copy of the texts by number, up to date: appends those of the
    // channels numbered since.
    void copyNewTexts(std::vector<QString>& texts) const;

private:
    struct Seen {
        std::string bus;
        int channel;
        QString text;
    };
    std::vector<Seen> m_seen; // number = position
};

// Index 0..7 into the series palette: the key's 31-multiplier hash over its UTF-16 units (the
// value qHash gives with seed 0, spelled out so that colours never change with the Qt version).
int seriesPaletteIndex(const QString& key);
QColor seriesColour(const QString& key);

// A value the graph and the watch can place on a scale: NaN and infinities stay in the series,
// the CSV and the Value cell, but never in a range, a statistic or a read-out.
inline bool isPlottable(double value)
{
    return value - value == 0.0;
}

// The points of a series, oldest first, as one run in memory; valid until the series changes.
class SeriesPoints {
public:
    SeriesPoints() = default;
    SeriesPoints(const QPointF* first, int count) : m_first(first), m_count(count) {}

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const QPointF& operator[](int i) const { return m_first[i]; }
    const QPointF& front() const { return m_first[0]; }
    const QPointF& back() const { return m_first[m_count - 1]; }
    const QPointF* begin() const { return m_first; }
    const QPointF* end() const { return m_first + m_count; }

private:
    const QPointF* m_first = nullptr;
    int m_count = 0;
};

struct SignalSeries {
    static constexpr int kMaxPoints = 4000;

    QColor colour;
    QString label; // the signal name, or the message name when that is empty

    // Appends and drops the oldest points beyond kMaxPoints.
    void append(const QPointF& point);
    // x = seconds on the graph's clock, y = value; at most kMaxPoints.
    SeriesPoints points() const
    {
        return SeriesPoints(m_store.constData() + m_first, m_store.size() - m_first);
    }

private:
    // A full series drops a point with every value, a thousand values a second each: moving the
    // whole series each time would cost far more than the value. Dropped points stay in front
    // of the store until a quarter of the cap has gathered and then go in one move.
    static constexpr int kDroppedBeforeMove = kMaxPoints / 4;

    QVector<QPointF> m_store;
    int m_first = 0; // the oldest point kept
};

// One CSV field: kept as it is unless it holds a comma, a double quote or a line break, then
// enclosed in double quotes with the inner ones doubled.
QString csvField(const QString& text);

} // namespace GUI::Widgets
