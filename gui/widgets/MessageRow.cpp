/*
 * Packs a monitor row's ten cell texts into one UTF-8 byte block with a cumulative end offset per
 * cell, and turns cells back into QStrings on demand. QString cells are converted to UTF-8 before
 * packing, UTF-8 cells are packed directly, and already-joined text is taken whole when it fits.
 * Packing caps the block at kMaxRowText bytes, so every end fits in a uint16_t.
 */
#include "gui/widgets/MessageRow.h"

#include <cstring>

namespace GUI::Widgets {

namespace {

// The largest end offset a uint16_t can hold.
constexpr std::size_t kMaxRowText = 0xFFFF;

} // namespace

MessageRow::MessageRow(const MessageCells& cells)
{
    MessageCellsUtf8 utf8;
    for (int i = 0; i < kMessageColumnCount; ++i)
        utf8[i] = cells[i].toStdString();
    pack(utf8);
}

MessageRow MessageRow::fromUtf8(const MessageCellsUtf8& cells)
{
    MessageRow row;
    row.pack(cells);
    return row;
}

MessageRow MessageRow::fromJoined(std::string_view text, const std::array<std::size_t, kMessageColumnCount>& ends)
{
    // Longer text would overflow the 16-bit ends, so it goes through pack, which cuts it.
    if (text.size() > kMaxRowText) {
        // Rare (a long name or summary): cut cell by cell as any other row.
        MessageCellsUtf8 cells;
        std::size_t begin = 0;
        for (int i = 0; i < kMessageColumnCount; ++i) {
            cells[i].assign(text.substr(begin, ends[i] - begin));
            begin = ends[i];
        }
        return fromUtf8(cells);
    }
    MessageRow row;
    row.m_text = QByteArray(text.data(), static_cast<int>(text.size()));
    for (int i = 0; i < kMessageColumnCount; ++i)
        row.m_end[i] = static_cast<uint16_t>(ends[i]);
    return row;
}

void MessageRow::pack(const MessageCellsUtf8& cells)
{
    std::array<std::size_t, kMessageColumnCount> sizes {};
    std::size_t total = 0;
    for (int i = 0; i < kMessageColumnCount; ++i) {
        // The remaining budget shrinks as cells are added. Once 65,535 bytes are used, later cells
        // get zero bytes.
        std::size_t n = std::min(cells[i].size(), kMaxRowText - total);
        // Never split a character: step back over continuation bytes.
        if (n < cells[i].size()) {
            // UTF-8 continuation bytes are 10xxxxxx. Stepping back to a lead byte drops the whole
            // cut character.
            while (n > 0 && (static_cast<unsigned char>(cells[i][n]) & 0xC0) == 0x80)
                --n;
        }
        sizes[i] = n;
        total += n;
    }
    m_text = QByteArray(static_cast<int>(total), Qt::Uninitialized);
    char* out = m_text.data();
    std::size_t end = 0;
    for (int i = 0; i < kMessageColumnCount; ++i) {
        if (sizes[i] > 0)
            std::memcpy(out + end, cells[i].data(), sizes[i]);
        end += sizes[i];
        m_end[i] = static_cast<uint16_t>(end);
    }
}

QString MessageRow::cell(int column) const
{
    // A default row has an empty block and yields empty strings.
    if (column < 0 || column >= kMessageColumnCount || m_text.isEmpty())
        return QString();
    // Cell i runs from the end of cell i-1 (or 0) to its own end.
    const int begin = column == 0 ? 0 : m_end[column - 1];
    return QString::fromUtf8(m_text.constData() + begin, m_end[column] - begin);
}

MessageCells MessageRow::cells() const
{
    MessageCells result;
    for (int i = 0; i < kMessageColumnCount; ++i)
        result[i] = cell(i);
    return result;
}

} // namespace GUI::Widgets
