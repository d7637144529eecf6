#pragma once

#include "core/databases/ByteChangeTracker.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace GUI::Widgets {

// Columns of the message monitor's table, left to right.
enum MessageColumn : int {
    kColumnNo = 0,
    kColumnTime = 1,
    kColumnId = 2,
    kColumnType = 3,
    kColumnLength = 4,
    kColumnData = 5,
    kColumnDirection = 6,
    kColumnChannel = 7,
    kColumnName = 8,
    kColumnSignals = 9,
    kMessageColumnCount = 10
};

using MessageCells = std::array<QString, kMessageColumnCount>;
using MessageCellsUtf8 = std::array<std::string, kMessageColumnCount>;

// The content of one monitor row: its ten display texts, the error flag (red text), the tooltip of
// the name cell for J1939 traffic and, in overwrite mode, the row's changed-byte state.
//
// The monitor keeps up to 200,000 rows, so the texts are held as one UTF-8 block with the end of
// each cell: one allocation of about half the size of ten separate strings. Only the rows in view
// and the find ever turn a cell back into a QString. A row holds at most 65,535 bytes of text; a
// cell that would pass that is cut at a character boundary.
class MessageRow {
public:
    MessageRow() = default;
    explicit MessageRow(const MessageCells& cells);
    // From texts already in UTF-8: what the monitor builds its rows from, with no QString between.
    static MessageRow fromUtf8(const MessageCellsUtf8& cells);
    // From the ten cells in UTF-8 written one after another into `text`; cell i ends at `ends[i]`.
    static MessageRow fromJoined(std::string_view text, const std::array<std::size_t, kMessageColumnCount>& ends);

    QString cell(int column) const;
    MessageCells cells() const;

    QString j1939Text;
    std::shared_ptr<Core::Services::ByteChangeTracker> tracker;
    bool error = false;

private:
    void pack(const MessageCellsUtf8& cells);

    QByteArray m_text;
    std::array<uint16_t, kMessageColumnCount> m_end {};
};

} // namespace GUI::Widgets
