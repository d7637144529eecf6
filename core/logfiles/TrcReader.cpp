#include "core/logfiles/TrcReader.h"

#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/LogFileNames.h"
#include "core/logfiles/LogImport.h"
#include "core/logfiles/LogMessageName.h"
#include "core/logfiles/MessageListBuilder.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/BatchPipeline.h"
#include "core/logfiles/TextLogLines.h"
#include "infrastructure/logging/LogManager.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

namespace Core::LogFiles {

namespace {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using namespace TextLines;

bool isSupportedVersion(const std::string& version)
{
    for (const char* supported : {"1.0", "1.1", "1.2", "1.3", "2.0", "2.1"}) {
        if (version == supported)
            return true;
    }
    return false;
}

// 1 to 8 hexadecimal digits: an identifier or an error code.
bool hexToken(std::string_view token, uint32_t& value)
{
    if (token.empty() || token.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : token) {
        const int d = digitValue(c);
        if (d >= 16)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

// 1 to 4 decimal digits: a DLC, a length or a bus number.
bool decimalToken(std::string_view token, uint32_t& value)
{
    if (token.empty() || token.size() > 4)
        return false;
    uint32_t v = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

// Exactly two hexadecimal digits.
bool byteToken(std::string_view token, uint8_t& value)
{
    if (token.size() != 2)
        return false;
    const int high = digitValue(token[0]);
    const int low = digitValue(token[1]);
    if (high >= 16 || low >= 16)
        return false;
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// A time offset in milliseconds over the whole token, read without regard to the locale, and
// the same offset in whole microseconds, rounded to the nearest (half away from zero). A plain
// decimal is converted from its digits exactly; other forms (an exponent) through the double.
// False for anything else, for infinities and not-a-number, and for offsets beyond 64 bits of
// microseconds.
bool timeToken(std::string_view token, double& millis, int64_t& micros)
{
    std::string_view text = token;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++i;
    int64_t whole = 0;
    bool plain = i < text.size();
    const std::size_t wholeBegin = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (__builtin_mul_overflow(whole, int64_t(10), &whole) || __builtin_add_overflow(whole, text[i] - '0', &whole))
            return false;
    }
    const bool hasWhole = i > wholeBegin;
    int64_t fraction = 0; // thousandths of a millisecond
    int digits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (digits < 3)
                fraction = fraction * 10 + (text[i] - '0');
            else if (digits == 3)
                roundUp = text[i] >= '5';
            ++digits;
        }
    }
    plain = plain && i == text.size();
    // Whole microseconds, the form every writer uses: the count is exact, and so is a double of
    // it below 2^53, so one division gives the correctly rounded value a full decimal conversion
    // of the text would give.
    if (plain && digits <= 3 && (hasWhole || digits > 0)) {
        int64_t value = 0;
        int64_t scaled = fraction;
        for (int d = digits; d < 3; ++d)
            scaled *= 10;
        if (__builtin_mul_overflow(whole, int64_t(1000), &value) || __builtin_add_overflow(value, scaled, &value))
            return false;
        if (value < (int64_t(1) << 53)) {
            const double exact = static_cast<double>(value) / 1000.0;
            millis = negative ? -exact : exact;
            micros = negative ? -value : value;
            return true;
        }
    }
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, millis);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(millis))
        return false;
    if (!plain) {
        const double value = std::round(millis * 1000.0);
        if (!(std::fabs(value) < 9.2e18))
            return false;
        micros = static_cast<int64_t>(value);
        return true;
    }
    for (; digits < 3; ++digits)
        fraction *= 10;
    int64_t value = 0;
    if (__builtin_mul_overflow(whole, int64_t(1000), &value) || __builtin_add_overflow(value, fraction, &value)
        || __builtin_add_overflow(value, roundUp ? 1 : 0, &value))
        return false;
    micros = negative ? -value : value;
    return true;
}

uint8_t channelFromBus(uint32_t bus)
{
    return bus >= 1 ? static_cast<uint8_t>((bus - 1) & 0xFF) : 0;
}

// One data line as read, before it becomes a message: the record and its exact time.
struct TrcRecord {
    ParsedLogFrame frame;
    int64_t micros = 0;
};

// `count` data bytes from token `first` on, then zeros up to `size`; false when a byte is
// missing or no byte. Read on the stack first, so the frame's bytes are allocated once and
// written once.
bool readDataBytes(const Tokens& tk, std::size_t first, std::size_t count, std::size_t size, ParsedLogFrame& frame)
{
    uint8_t bytes[64] = {};
    for (std::size_t i = 0; i < count; ++i) {
        if (!tk.has(first + i) || !byteToken(tk.t[first + i], bytes[i]))
            return false;
    }
    frame.data.assign(bytes, bytes + size);
    return true;
}

// A remote frame carries its length but no bytes.
void setRemoteLength(ParsedLogFrame& frame, uint32_t dlc)
{
    frame.remote = true;
    frame.data.assign(std::min<uint32_t>(dlc, 8), 0);
}

// The error frame of a version 1 error line: up to `count` bytes from token `first` on, stopping
// at the first token that is not a byte. Four bytes are the direction, a zero and the two error
// counters, and `code` is the error type; any other number of bytes gives an error frame without
// payload.
void setVersion1Error(const Tokens& tk, std::size_t first, std::size_t count, uint32_t code, ParsedLogFrame& frame)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < count && tk.has(first + i); ++i) {
        uint8_t byte = 0;
        if (!byteToken(tk.t[first + i], byte))
            break;
        bytes.push_back(byte);
    }
    frame.isErrorFrame = true;
    if (bytes.size() == 4) {
        frame.id = code;
        frame.direction = bytes[0] == 0 ? 1 : 0;
        frame.data = std::move(bytes);
    }
}

// Version 1 data line from the identifier on: a is the identifier's index, `between` the tokens
// between the identifier and the DLC.
bool parseVersion1Line(const Tokens& tk, std::size_t a, std::string_view type, std::size_t between, TrcRecord& record)
{
    ParsedLogFrame& frame = record.frame;
    const std::size_t dlcIndex = a + 1 + between;
    const std::size_t dataIndex = a + 2 + between;
    if (type == "Error") {
        uint32_t code = 0;
        uint32_t count = 0;
        if (!hexToken(tk.has(a) ? tk.t[a] : std::string_view(), code) || !tk.has(dlcIndex)
            || !decimalToken(tk.t[dlcIndex], count))
            return false;
        setVersion1Error(tk, dataIndex, count, code, frame);
        return true;
    }
    if (type != "Rx" && type != "Tx")
        return false;
    if (!tk.has(a) || !hexToken(tk.t[a], frame.id))
        return false;
    frame.extended = tk.t[a].size() > 4;
    frame.direction = type == "Tx" ? 1 : 0;
    uint32_t dlc = 0;
    if (!tk.has(dlcIndex) || !decimalToken(tk.t[dlcIndex], dlc) || dlc > 8)
        return false;
    if (tk.has(dataIndex) && tk.t[dataIndex] == "RTR") {
        setRemoteLength(frame, dlc);
        return true;
    }
    return readDataBytes(tk, dataIndex, dlc, dlc, frame);
}

// Version 2 data line, walked along the column letters.
bool parseVersion2Line(const Tokens& tk, std::string_view columns, TrcRecord& record)
{
    ParsedLogFrame& frame = record.frame;
    std::size_t cursor = 0;
    bool hasId = false;
    bool error = false;
    bool typeSeen = false;
    bool hasDlc = false;
    bool hasLength = false;
    uint32_t dlc = 0;
    uint32_t length = 0;
    for (char column : columns) {
        if (column == 'D') {
            if (error) {
                // The length column of an error line stands in front of its bytes.
                if (tk.has(cursor) && tk.t[cursor].size() == 1 && tk.t[cursor][0] >= '0' && tk.t[cursor][0] <= '9')
                    ++cursor;
                std::vector<uint8_t> bytes;
                uint8_t byte = 0;
                for (; tk.has(cursor) && byteToken(tk.t[cursor], byte); ++cursor)
                    bytes.push_back(byte);
                if (bytes.size() == 6)
                    bytes.erase(bytes.begin());
                frame.isErrorFrame = true;
                if (bytes.size() == 5) {
                    frame.id = bytes[0];
                    frame.direction = bytes[1] == 0 ? 1 : 0;
                    frame.data.assign(bytes.begin() + 1, bytes.end());
                } else {
                    frame.id = 0;
                }
                return true;
            }
            if (frame.remote) {
                setRemoteLength(frame, hasLength ? length : hasDlc ? dlc : 0);
                return true;
            }
            std::size_t count = 0;
            if (hasLength)
                count = length;
            else if (hasDlc)
                count = frame.isFd ? canFdLengthFromDlc(static_cast<uint8_t>(std::min<uint32_t>(dlc, 15)))
                                   : std::min<uint32_t>(dlc, 8);
            // A length the frame kind cannot carry is a damaged line, not a frame to guess at.
            if (count > (frame.isFd ? 64u : 8u))
                return false;
            // A CAN FD frame only comes in the lengths its DLC can give; bytes a writer left out
            // up to that length were padding on the bus and read as zeros, as an export pads them.
            const std::size_t size = frame.isFd ? canFdLengthFromDlc(canFdDlcFromLength(count)) : count;
            return readDataBytes(tk, cursor, count, size, frame);
        }
        if (!tk.has(cursor)) {
            if (error) {
                frame.isErrorFrame = true;
                frame.id = 0;
                return true;
            }
            if (!hasId)
                return false;
            return frame.remote || (hasLength && length == 0) || (hasDlc && dlc == 0);
        }
        const std::string_view token = tk.t[cursor];
        switch (column) {
        case 'O':
            if (!timeToken(token, frame.timeSeconds, record.micros))
                return false;
            frame.timeSeconds /= 1000.0;
            ++cursor;
            break;
        case 'T':
            // A column list that names the type twice would let one line claim two frame kinds.
            if (typeSeen)
                return false;
            typeSeen = true;
            if (token == "DT") {
                // a data frame, nearly every line
            } else if (token == "RR") {
                frame.remote = true;
            } else if (token == "FD" || token == "FB" || token == "FE" || token == "BI") {
                frame.isFd = true;
                frame.bitRateSwitch = token == "FB" || token == "BI";
                frame.errorStateIndicator = token == "FE" || token == "BI";
            } else if (token == "ER") {
                error = true;
            } else {
                return false;
            }
            ++cursor;
            break;
        case 'B': {
            uint32_t bus = 0;
            if (!decimalToken(token, bus))
                return false;
            frame.channel = channelFromBus(bus);
            ++cursor;
            break;
        }
        case 'I':
            // An error line leaves the identifier blank or writes "-" there; when it is blank the
            // direction stands in its place.
            if (token == "Rx" || token == "Tx")
                break;
            if (error && token == "-") {
                ++cursor;
                break;
            }
            if (!hexToken(token, frame.id))
                return false;
            frame.extended = token.size() > 4;
            hasId = true;
            ++cursor;
            break;
        case 'd':
            if (token != "Rx" && token != "Tx")
                return false;
            frame.direction = token == "Tx" ? 1 : 0;
            ++cursor;
            break;
        case 'L':
        case 'l':
            if (error)
                break;
            if (!decimalToken(token, column == 'L' ? dlc : length))
                return false;
            (column == 'L' ? hasDlc : hasLength) = true;
            ++cursor;
            break;
        default: // N, R and letters of other columns
            ++cursor;
            break;
        }
    }
    // No data column. An error line is an error frame without payload rather than a data frame
    // with an identifier nobody gave it.
    if (error) {
        frame.isErrorFrame = true;
        frame.id = 0;
        return true;
    }
    return hasId;
}

// Whole seconds since 1970 (as ticks) of a day number: days since 1899-12-30 in the local
// calendar plus the time of day as a fraction.
bool dayNumberToTicks(double dayNumber, int64_t& ticks)
{
    if (!(dayNumber > 0 && dayNumber < 2958466))
        return false;
    int64_t days = static_cast<int64_t>(std::floor(dayNumber));
    int64_t millis = std::llround((dayNumber - static_cast<double>(days)) * 86400000.0);
    if (millis >= 86400000) {
        ++days;
        millis -= 86400000;
    }
    LocalTime local;
    civilFromDays(days - 25569, local.year, local.month, local.day);
    local.hour = static_cast<int>(millis / 3600000);
    local.minute = static_cast<int>(millis / 60000 % 60);
    local.second = static_cast<int>(millis / 1000 % 60);
    int64_t seconds = 0;
    if (!localTimeToSeconds(local, seconds))
        return false;
    ticks = seconds * 10000000 + millis % 1000 * 10000;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The header of a TRC file: the lines before its first data line.
struct TrcHeader {
    std::string version = "1.0";
    std::string columns;
    bool hasColumns = false;
    bool hasStartTime = false;
    int64_t startTime = 0;
    uint64_t dataStart = 0; // file offset of the first data line
    bool hasData = false;
    std::string error; // set when the version is not supported

    void readLine(std::string_view line)
    {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = trimmed(line.substr(1, equals - 1));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "$FILEVERSION") {
            version = std::string(value);
        } else if (key == "$STARTTIME") {
            double dayNumber = 0;
            const auto read = std::from_chars(value.data(), value.data() + value.size(), dayNumber);
            if (read.ec == std::errc() && read.ptr == value.data() + value.size() && !value.empty()) {
                int64_t ticks = 0;
                hasStartTime = dayNumberToTicks(dayNumber, ticks);
                if (hasStartTime)
                    startTime = ticks;
            }
        } else if (key == "$COLUMNS") {
            columns.clear();
            for (char c : value) {
                if (c != ',' && !isBlank(c))
                    columns += c;
            }
            hasColumns = true;
        }
    }
};

// Reads the header; false (with `error`) when the file's version is not supported.
bool readHeader(std::FILE* file, uint64_t fileSize, TrcHeader& header)
{
    LineReader reader(::fileno(file), fileSize);
    std::string_view line;
    for (uint64_t lineStart = 0; reader.next(line); lineStart = reader.consumed()) {
        line = trimmed(line);
        if (line.empty())
            continue;
        if (line.front() != ';') {
            header.dataStart = lineStart;
            header.hasData = true;
            break;
        }
        header.readLine(line);
    }
    if (!header.hasData)
        return true;
    if (!isSupportedVersion(header.version)) {
        header.error = "unsupported TRC version " + header.version;
        return false;
    }
    if (!header.hasColumns && header.version[0] == '2')
        header.columns = header.version == "2.0" ? "NOTIdlD" : "NOTBIdRLD";
    return true;
}

// Data lines of one file version into records.
class TrcLineParser {
public:
    explicit TrcLineParser(const TrcHeader& header) : m_header(header), m_tokens(std::make_unique<Tokens>()) {}

    // Splits a line into the tokens parse() reads; false for a line without data: an empty one,
    // or a header line (those after the first data line have no effect).
    bool split(std::string_view line, const char* readableEnd)
    {
        Tokens& tk = *m_tokens;
        tokenize(line, tk, readableEnd);
        return tk.count != 0 && tk.t[0].front() != ';';
    }

    // The line split last into a record; false for a line that is skipped.
    bool parse(TrcRecord& record)
    {
        const Tokens& tk = *m_tokens;
        const std::string& version = m_header.version;
        if (version[0] == '2')
            return parseVersion2Line(tk, m_header.columns, record);
        if (tk.count < 3 || !timeToken(tk.t[1], record.frame.timeSeconds, record.micros))
            return false;
        record.frame.timeSeconds /= 1000.0;
        if (version == "1.0") {
            // PEAK's tools write an error frame as "ERROR" in the identifier column, followed by
            // its bytes; the error type is not given.
            if (tk.t[2] == "ERROR") {
                setVersion1Error(tk, 3, tk.count - 3, 0, record.frame);
                return true;
            }
            return tk.t[2] != "FFFFFFFF" && parseVersion1Line(tk, 2, "Rx", 0, record);
        }
        if (version == "1.1")
            return parseVersion1Line(tk, 3, tk.t[2], 0, record);
        uint32_t bus = 0;
        if (tk.count < 5 || !decimalToken(tk.t[2], bus))
            return false;
        record.frame.channel = channelFromBus(bus);
        return parseVersion1Line(tk, 4, tk.t[3], version == "1.3" ? 1 : 0, record);
    }

private:
    const TrcHeader& m_header;
    std::unique_ptr<Tokens> m_tokens;
};

// The records of one piece of the file.
struct TrcChunk {
    TextChunk text;
    std::vector<TrcRecord> records;
    uint32_t skipped = 0;

    void clear()
    {
        records.clear();
        skipped = 0;
    }
};

// Reads the data lines in pieces on several threads and hands the pieces to `take` in file
// order; `builder` (when given) learns how many records the file holds so far.
template <typename Take>
void readDataLines(int fd, uint64_t fileSize, const TrcHeader& header, MessageListBuilder* builder, Take take)
{
    if (!header.hasData)
        return;
    constexpr uint64_t kChunkBytes = kImportPieceBytes;
    const TextChunkReader reader(fd, fileSize, header.dataStart, kChunkBytes);
    std::atomic<uint64_t> records {0};
    std::atomic<uint64_t> bytes {0};
    BatchPipeline<TrcChunk> pipeline(
        [&](std::size_t index, TrcChunk& chunk) {
            const bool more = reader.read(index, chunk.text);
            // The shortest data line: a number, a time, an identifier and a DLC.
            chunk.records.reserve(chunk.text.recordLines(7));
            TrcLineParser parser(header);
            std::size_t pos = chunk.text.linesBegin;
            std::string_view line;
            while (chunk.text.nextLine(pos, line)) {
                if (!parser.split(line, chunk.text.readableEnd()))
                    continue;
                if (!parser.parse(chunk.records.emplace_back())) {
                    chunk.records.pop_back();
                    ++chunk.skipped;
                }
            }
            if (builder) {
                const uint64_t total = records.fetch_add(chunk.records.size()) + chunk.records.size();
                const uint64_t read = bytes.fetch_add(kChunkBytes) + kChunkBytes;
                builder->observe(total, std::min(read, fileSize - header.dataStart));
            }
            return more;
        },
        kImportBatchesWaiting, importWorkers(fileSize, importWorkers()));
    TrcChunk chunk;
    while (pipeline.next(chunk))
        take(chunk);
}

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a regular file for reading; a folder opens but is no file to read.
FilePointer openRegularFile(const std::string& path, uint64_t& size)
{
    FilePointer file(std::fopen(path.c_str(), "rb"), &std::fclose);
    struct stat st {};
    if (!file || ::fstat(::fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode))
        return FilePointer(nullptr, &std::fclose);
    size = static_cast<uint64_t>(st.st_size);
    return file;
}

// Turns a record into a message at the end of the list; logs why a record is dropped.
void appendMessage(TrcRecord& record, int64_t baseTicks, MessageListBuilder& messages)
{
    ParsedLogFrame& frame = record.frame;
    try {
        int64_t ticks = 0;
        int64_t timestamp = 0;
        // A time no start time of the format can state (the header's day number runs from
        // 1899-12-30 to 9999-12-31) comes from no recording, and an export could not write it
        // back: the line is damaged. A day is kept clear at both ends for the local time zone.
        constexpr int64_t kTicksPerDay = 864000000000;
        constexpr int64_t kEarliest = (1 - 25569) * kTicksPerDay;
        constexpr int64_t kLatest = (2958466 - 1 - 25569) * kTicksPerDay;
        if (__builtin_mul_overflow(record.micros, int64_t(10), &ticks)
            || __builtin_add_overflow(baseTicks, ticks, &timestamp) || timestamp < kEarliest || timestamp > kLatest)
            throw std::out_of_range("time out of range");
        if (frame.isErrorFrame) {
            using Core::Hardware::CanErrorInfo;
            Message& message = messages.append(FrameId(0, false), std::string_view("ErrorFrame"), Protocol::CAN,
                CanErrorInfo::fromDeviceStatus(frame.id, frame.data).encode(), timestamp);
            message.channel = frame.channel;
            message.direction = static_cast<int32_t>(frame.direction);
            message.frameKind = Message::kFrameCanError;
            return;
        }
        Message& message = messages.append(
            FrameId(frame.id, frame.extended), hexName(frame.id), Protocol::CAN, std::move(frame.data), timestamp);
        message.remote = frame.remote;
        message.direction = static_cast<int32_t>(frame.direction);
        message.channel = frame.channel;
        if (frame.isFd) {
            message.fd = true;
            message.brs = frame.bitRateSwitch;
            message.esi = frame.errorStateIndicator;
        }
    } catch (const std::exception& e) {
        LogManager::getInstance().info(std::string("TrcLogger::importFromFile: skip malformed frame: ") + e.what());
    }
}

} // namespace

TrcReadResult TrcLogger::readFile(const std::string& path)
{
    TrcReadResult result;
    uint64_t size = 0;
    const FilePointer file = openRegularFile(path, size);
    if (!file) {
        result.error = "cannot open file";
        return result;
    }
    TrcHeader header;
    const bool supported = readHeader(file.get(), size, header);
    result.version = header.version;
    result.hasStartTime = header.hasStartTime;
    result.startTime = header.startTime;
    if (!supported) {
        result.error = header.error;
        return result;
    }
    try {
        readDataLines(::fileno(file.get()), size, header, nullptr, [&result](TrcChunk& chunk) {
            for (TrcRecord& record : chunk.records)
                result.frames.push_back(std::move(record.frame));
            result.skippedLines += chunk.skipped;
        });
    } catch (const std::system_error&) {
        // What was read before the file failed is kept, as for a file cut short.
    }
    result.ok = true;
    return result;
}

std::vector<Message> TrcLogger::importFromFile(const std::string& path)
{
    return importLog(path).messages;
}

LogImport TrcLogger::importLog(const std::string& path)
{
    LogImport result;
    LogManager& log = LogManager::getInstance();
    uint64_t size = 0;
    const FilePointer file = openRegularFile(path, size);
    if (!file) {
        log.error("TrcLogger::importFromFile: cannot open file: " + path);
        result.refusal = LogImport::Refusal::CannotOpen;
        return result;
    }
    TrcHeader header;
    if (!readHeader(file.get(), size, header)) {
        log.error("TrcLogger::importFromFile: " + header.error + ": " + path);
        result.refusal = LogImport::Refusal::UnsupportedVersion;
        result.version = header.version;
        return result;
    }
    const int64_t baseTicks = (header.hasStartTime ? header.startTime : Message::currentTimestamp()) / 10 * 10;
    result.opened = true;
    result.hasStartTime = header.hasStartTime;
    result.timeBase = baseTicks;
    MessageListBuilder builder(size);
    uint32_t skipped = 0;
    try {
        // Pieces of the file are parsed on worker threads while this one builds the messages.
        readDataLines(::fileno(file.get()), size, header, &builder, [&](TrcChunk& chunk) {
            builder.makeRoom(chunk.records.size());
            for (TrcRecord& record : chunk.records)
                appendMessage(record, baseTicks, builder);
            skipped += chunk.skipped;
        });
    } catch (const std::system_error& e) {
        log.error("TrcLogger::importFromFile: " + std::string(e.what()) + ": " + path);
    }
    result.messages = builder.finish();
    std::string text = "TrcLogger::importFromFile: parsed " + std::to_string(result.messages.size())
        + " messages from " + path + " (TRC " + header.version;
    if (skipped != 0)
        text += ", skipped " + std::to_string(skipped) + " lines";
    log.info(text + ")");
    // A file cut off in the middle of a line: the cut line gives no frame. (PEAK's tools end a
    // whole file without a line break, so only a last line that does not read counts.)
    std::string padded;
    uint64_t lineStart = 0;
    if (header.hasData && unfinishedLastLine(::fileno(file.get()), size, header.dataStart, padded, lineStart)) {
        TrcLineParser parser(header);
        TrcRecord record;
        const std::string_view line(padded.data(), padded.size() - kPadding);
        if (parser.split(line, padded.data() + padded.size()) && !parser.parse(record)) {
            result.damagedAt = lineStart;
            log.warning("TrcLogger::importFromFile: " + path + " ends in a line cut off at byte " + std::to_string(lineStart));
        }
    }
    return result;
}

bool TrcLogger::isTrcFileName(const std::string& path)
{
    return hasExtension(path, ".trc");
}

} // namespace Core::LogFiles
