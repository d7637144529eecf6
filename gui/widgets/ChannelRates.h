#pragma once

// Bit-rate texts of the Hardware page's channel rows: the items of the rate combos, the text a
// rate shows as and the rate a text stands for. No widget.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace GUI::Widgets {

// "10 kbps" ... "1 Mbps" for CAN rows, "2400" ... "19200" for LIN rows.
QStringList baudRateItems(bool linRow);

// The item text of a rate: kbps below 1 Mbit/s, Mbps from there (integer division) on CAN
// rows; the plain number on LIN rows.
QString baudRateText(bool linRow, uint32_t rate);

// The rate of an item text; 0 for a text that does not read as a whole number ("83.3 kbps").
uint32_t baudRateFromText(const QString& text);

// The CAN FD data rates offered: 1, 2, 4 and 5 Mbit/s.
QVector<uint32_t> dataBaudRates();

} // namespace GUI::Widgets
