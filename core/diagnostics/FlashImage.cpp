/*
 * Loads a flash image from Intel HEX, S-record or raw binary files into FlashSegments: runs of
 * bytes sorted by start, never overlapping, with touching runs joined into one. Text files go line
 * by line through a parser that decodes and verifies each record and hands data to ImageBuilder,
 * which checks overlap and the 4 GB limit and merges pieces once in finish(). Binary content goes
 * through addSegment, which keeps the same shape directly on the vector. totalSize and crc32
 * summarise a finished image.
 */
#include "core/diagnostics/FlashImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <map>

namespace Core::Diagnostics {
namespace {

QString flashImageText(const char* text)
{
    return QCoreApplication::translate("Core::Diagnostics::FlashImage", text);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString address8(uint32_t address)
{
    return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

// 64-bit so a segment that ends exactly at the top of the address space yields 0x100000000 rather
// than wrapping to 0.
uint64_t segmentEnd(const FlashSegment& segment)
{
    return uint64_t(segment.start) + segment.data.size();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes text[from..] as pairs of hex digits; false on an odd count or a non-hex character.
bool decodeHex(const QByteArray& text, int from, std::vector<uint8_t>& bytes)
{
    // digits is negative when from lies past the end; bytes is resized before decoding, so after a
    // failure it holds partial data.
    const int digits = text.size() - from;
    if (digits < 0 || digits % 2 != 0)
        return false;
    bytes.resize(size_t(digits / 2));
    for (int i = 0; i < digits / 2; ++i) {
        const int high = hexValue(text[from + 2 * i]);
        const int low = hexValue(text[from + 2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[size_t(i)] = uint8_t(high * 16 + low);
    }
    return true;
}

enum class LineResult { Continue, Stop };

QString pastTopText(uint32_t address)
{
    return flashImageText("Data runs past the 4 GB address space at 0x%1.").arg(address8(address));
}

QString overlapText(uint32_t address)
{
    return flashImageText("Data at 0x%1 overlaps data already in the file.").arg(address8(address));
}

// Collects the records of a text file in any order at a cost linear in the file. Merging each
// record into its segment at once would copy the whole growing segment for every record of a
// file written backwards; pieces are merged once, at the end, and a record that ends where a
// piece starts is put in front of it only while that piece is small.
class ImageBuilder {
public:
    bool add(uint32_t address, const uint8_t* data, size_t size, QString* error)
    {
        if (size == 0)
            return true;
        const uint64_t begin = address;
        const uint64_t end = begin + size;
        // For example 32 bytes at 0xFFFFFFF0 end at 0x100000010 and are refused; data ending
        // exactly at 2^32 is accepted.
        if (end > (uint64_t(1) << 32)) {
            setError(error, pastTopText(address));
            return false;
        }
        // lower_bound gives the first piece starting at or after begin; only that piece and the
        // one before it can overlap or touch the new data.
        auto next = m_pieces.lower_bound(begin);
        const bool touchesPrevious = next != m_pieces.begin() && pieceEnd(*std::prev(next)) >= begin;
        // Overlap means the next piece starts inside [begin, end) or the previous one ends past
        // begin; touching, where one end equals the other start, is allowed.
        if ((next != m_pieces.end() && next->first < end) ||
            (touchesPrevious && pieceEnd(*std::prev(next)) > begin)) {
            setError(error, overlapText(address));
            return false;
        }
        // Appending to a piece that ends where the record starts costs only the record's bytes,
        // which keeps files in forward order linear.
        if (touchesPrevious) {
            std::vector<uint8_t>& previous = std::prev(next)->second;
            previous.insert(previous.end(), data, data + size);
            return true;
        }
        // Prepending copies the following piece, so it is done only below 256 bytes; a larger
        // neighbour stays separate until finish() joins them.
        if (next != m_pieces.end() && next->first == end && next->second.size() < kSmallPiece) {
            std::vector<uint8_t> joined(data, data + size);
            joined.insert(joined.end(), next->second.begin(), next->second.end());
            // erase(next++) moves the hint off the erased node first; the joined piece is keyed by
            // the new, lower start.
            m_pieces.erase(next++);
            m_pieces.emplace_hint(next, begin, std::move(joined));
            return true;
        }
        m_pieces.emplace_hint(next, begin, std::vector<uint8_t>(data, data + size));
        return true;
    }

    bool empty() const { return m_pieces.empty(); }

    // The map iterates by ascending start, so each piece either extends the last segment or opens
    // a new one; piece data is moved out and the builder is left empty.
    FlashSegments finish()
    {
        FlashSegments image;
        for (auto& [start, data] : m_pieces) {
            if (!image.empty() && segmentEnd(image.back()) == start)
                image.back().data.insert(image.back().data.end(), data.begin(), data.end());
            else
                image.push_back(FlashSegment{static_cast<uint32_t>(start), std::move(data)});
        }
        m_pieces.clear();
        return image;
    }

private:
    static constexpr size_t kSmallPiece = 256;
    static uint64_t pieceEnd(const std::pair<const uint64_t, std::vector<uint8_t>>& piece)
    {
        return piece.first + piece.second.size();
    }

    std::map<uint64_t, std::vector<uint8_t>> m_pieces;
};

// One text-format parser: its state between lines and its per-line step, which returns the
// reason of a failing line in `reason`.
class IntelHexParser {
public:
    bool parseLine(const QByteArray& line, ImageBuilder& image, QString& reason, LineResult& next)
    {
        next = LineResult::Continue;
        // parseLines passes only non-empty lines, so line[0] exists.
        if (line[0] != ':') {
            reason = flashImageText("not an Intel HEX record");
            return false;
        }
        // Decoded bytes are count, address high, address low, type, data and checksum, hence at
        // least 5.
        if (!decodeHex(line, 1, bytes_) || bytes_.size() < 5) {
            reason = flashImageText("invalid hex digits");
            return false;
        }
        const size_t count = bytes_[0];
        if (bytes_.size() != count + 5) {
            reason = flashImageText("record length does not match");
            return false;
        }
        // The checksum byte makes the sum of all record bytes, itself included, a multiple of 256.
        unsigned sum = 0;
        for (uint8_t b : bytes_)
            sum += b;
        if (sum % 256 != 0) {
            reason = flashImageText("checksum error");
            return false;
        }
        const int type = bytes_[3];
        if (type > 5) {
            reason = flashImageText("unknown record type %1").arg(type);
            return false;
        }
        switch (type) {
        case 0: {
            // The 16-bit record address is an offset from the last base: after a type 4 record
            // carrying 08 00, offset 0x1234 lands at 0x08001234.
            const uint32_t address = base_ + (uint32_t(bytes_[1]) << 8 | bytes_[2]);
            return image.add(address, bytes_.data() + 4, count, &reason);
        }
        case 1:
            next = LineResult::Stop;
            return true;
        case 2:
            if (count != 2) {
                reason = flashImageText("invalid extended segment address");
                return false;
            }
            // Segment base: 12 34 gives 0x12340.
            base_ = (uint32_t(bytes_[4]) << 8 | bytes_[5]) * 16;
            return true;
        case 4:
            if (count != 2) {
                reason = flashImageText("invalid extended linear address");
                return false;
            }
            base_ = (uint32_t(bytes_[4]) << 8 | bytes_[5]) << 16;
            return true;
        default: // start addresses mean nothing to a memory image
            return true;
        }
    }

private:
    uint32_t base_ = 0;
    std::vector<uint8_t> bytes_;
};

class SRecordParser {
public:
    bool parseLine(const QByteArray& line, ImageBuilder& image, QString& reason, LineResult& next)
    {
        next = LineResult::Continue;
        // The record is S, a type digit, then hex pairs for count, address, data and checksum,
        // where count covers everything after itself.
        if (line.size() < 4 || (line[0] != 'S' && line[0] != 's')) {
            reason = flashImageText("not an S-record");
            return false;
        }
        if (!decodeHex(line, 2, bytes_) || bytes_.empty()) {
            reason = flashImageText("invalid hex digits");
            return false;
        }
        if (bytes_.size() != size_t(bytes_[0]) + 1) {
            reason = flashImageText("record length does not match");
            return false;
        }
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < bytes_.size(); ++i)
            sum += bytes_[i];
        // The checksum is the one's complement of the low byte of the sum of count, address and
        // data.
        if (uint8_t(~sum) != bytes_.back()) {
            reason = flashImageText("checksum error");
            return false;
        }
        const char type = line[1];
        if (type < '0' || type > '9') {
            reason = flashImageText("unknown record type S%1").arg(QChar::fromLatin1(type));
            return false;
        }
        // Type digits other than 1 to 3 pass all checks and are then skipped.
        if (type < '1' || type > '3')
            return true; // header, counts and termination carry no data
        // S1, S2 and S3 carry 2, 3 and 4 address bytes.
        const size_t addressBytes = size_t(type - '1') + 2;
        if (bytes_.size() < addressBytes + 2) {
            reason = flashImageText("record too short");
            return false;
        }
        uint32_t address = 0;
        for (size_t i = 0; i < addressBytes; ++i)
            address = address << 8 | bytes_[1 + i];
        const size_t dataBegin = 1 + addressBytes;
        // Data length is all bytes minus the count byte, the address and the checksum: count 0x13
        // in S1 gives 20 bytes, 16 of them data.
        return image.add(address, bytes_.data() + dataBegin, bytes_.size() - 1 - dataBegin, &reason);
    }

private:
    std::vector<uint8_t> bytes_;
};

template <typename Parser>
bool parseLines(const QByteArray& content, ImageBuilder& image, QString* error)
{
    Parser parser;
    int lineNumber = 0;
    int from = 0;
    // <= lets a last line without a newline be parsed; fromRawData avoids copying while content
    // lives on, and trimming removes a carriage return.
    while (from <= content.size()) {
        int end = content.indexOf('\n', from);
        if (end < 0)
            end = content.size();
        // Blank lines still count, so reported numbers match the file's lines.
        ++lineNumber;
        const QByteArray line = QByteArray::fromRawData(content.constData() + from, end - from).trimmed();
        from = end + 1;
        if (line.isEmpty())
            continue;
        QString reason;
        LineResult next = LineResult::Continue;
        if (!parser.parseLine(line, image, reason, next)) {
            setError(error, flashImageText("Line %1: %2").arg(lineNumber).arg(reason));
            return false;
        }
        // Only the Intel HEX end-of-file record sets Stop; anything after it is ignored.
        if (next == LineResult::Stop)
            break;
    }
    return true;
}

template <typename Parser>
bool parseText(const QByteArray& content, FlashSegments& image, QString* error)
{
    ImageBuilder builder;
    if (!parseLines<Parser>(content, builder, error))
        return false;
    image = builder.finish();
    return true;
}

bool isIntelHexSuffix(const QString& suffix)
{
    return suffix == QLatin1String("hex") || suffix == QLatin1String("ihex") || suffix == QLatin1String("ihx");
}

bool isSRecordSuffix(const QString& suffix)
{
    static const QSet<QString> suffixes{QStringLiteral("s19"), QStringLiteral("s28"), QStringLiteral("s37"),
                                        QStringLiteral("srec"), QStringLiteral("mot"), QStringLiteral("s"),
                                        QStringLiteral("sx")};
    return suffixes.contains(suffix);
}

} // namespace

// The format is chosen by the lower-cased suffix alone; any other suffix, or none, means raw
// binary placed at binaryStart. image is replaced only on success.
bool FlashImage::load(const QString& path, uint32_t binaryStart, FlashSegments& image, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, flashImageText("Cannot open the file."));
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();

    const QString suffix = QFileInfo(path).suffix().toLower();
    FlashSegments parsed;
    if (isIntelHexSuffix(suffix)) {
        if (!parseText<IntelHexParser>(content, parsed, error))
            return false;
    } else if (isSRecordSuffix(suffix)) {
        if (!parseText<SRecordParser>(content, parsed, error))
            return false;
    } else if (!content.isEmpty()) {
        if (!addSegment(parsed, binaryStart, reinterpret_cast<const uint8_t*>(content.constData()),
                        size_t(content.size()), error))
            return false;
    }
    if (parsed.empty()) {
        setError(error, flashImageText("The file contains no data."));
        return false;
    }
    image = std::move(parsed);
    return true;
}

// Keeps image sorted by start, with no overlaps and no touching neighbours, the same shape
// ImageBuilder::finish produces.
bool FlashImage::addSegment(FlashSegments& image, uint32_t address, const uint8_t* data, size_t size,
                            QString* error)
{
    if (size == 0)
        return true;
    const uint64_t end = uint64_t(address) + size;
    if (end > (uint64_t(1) << 32)) {
        setError(error, pastTopText(address));
        return false;
    }
    // The first segment starting above `address`; only it and its predecessor can touch the new data.
    auto next = std::upper_bound(image.begin(), image.end(), address,
                                 [](uint32_t a, const FlashSegment& s) { return a < s.start; });
    // Data may start exactly where the previous segment ends or end exactly where the next begins;
    // only a shared byte is an overlap.
    const bool overlapsPrevious = next != image.begin() && address < segmentEnd(*std::prev(next));
    const bool overlapsNext = next != image.end() && next->start < end;
    if (overlapsPrevious || overlapsNext) {
        setError(error, overlapText(address));
        return false;
    }
    FlashSegments::iterator receiver;
    // Data touching the previous segment is appended to it; otherwise a new segment is inserted in
    // sorted position.
    if (next != image.begin() && segmentEnd(*std::prev(next)) == address) {
        receiver = std::prev(next);
        receiver->data.insert(receiver->data.end(), data, data + size);
    } else {
        receiver = image.insert(next, FlashSegment{address, std::vector<uint8_t>(data, data + size)});
    }
    // The grown or new segment may now end where the next begins, so the two are joined; data that
    // fills a gap exactly leaves one segment instead of three.
    const auto after = std::next(receiver);
    if (after != image.end() && segmentEnd(*receiver) == after->start) {
        receiver->data.insert(receiver->data.end(), after->data.begin(), after->data.end());
        image.erase(after);
    }
    return true;
}

uint64_t FlashImage::totalSize(const FlashSegments& image)
{
    uint64_t total = 0;
    for (const FlashSegment& segment : image)
        total += segment.data.size();
    return total;
}

uint32_t FlashImage::crc32(const FlashSegments& image)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (const FlashSegment& segment : image) {
        const uint8_t* bytes = segment.data.data();
        size_t left = segment.data.size();
        while (left > 0) {
            // zlib's crc32 takes a uInt length, so long segments go in 1 GB chunks; the running
            // value carries across chunks and segments, covering the data bytes in order with gaps
            // skipped.
            const uInt chunk = uInt(std::min<size_t>(left, 1u << 30));
            crc = ::crc32(crc, bytes, chunk);
            bytes += chunk;
            left -= chunk;
        }
    }
    return uint32_t(crc);
}

} // namespace Core::Diagnostics
