#include "core/logfiles/TrcWriter.h"

#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/LogFormatLimits.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/TextLineBuilder.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <cstdio>

namespace Core::LogFiles {

namespace {

using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Hardware::CanErrorInfo;

// Day number of 1970-01-01: days since 1899-12-30.
constexpr int64_t kUnixEpochDayNumber = 25569;

// The error type of an error line, from the kind of the message's error payload.
uint8_t errorType(const CanErrorInfo& info)
{
    switch (info.errorCode) {
    case CanErrorInfo::kErrorStuff: return 4;
    case CanErrorInfo::kErrorForm: return 2;
    case CanErrorInfo::kErrorBitRecessive:
    case CanErrorInfo::kErrorBitDominant: return 1;
    default: return 8;
    }
}

// Local calendar time and milliseconds of a time base.
struct StartTime {
    LocalTime local;
    int64_t millis = 0;
    int64_t localDays = 0; // days since 1970-01-01 of the local date
};

StartTime splitStartTime(int64_t ticks)
{
    StartTime start;
    const int64_t seconds = ticks / 10000000 - (ticks % 10000000 < 0 ? 1 : 0);
    start.millis = (ticks - seconds * 10000000) / 10000;
    if (!secondsToLocalTime(seconds, start.local))
        start.local = LocalTime {1970, 1, 1, 0, 0, 0};
    start.localDays = daysFromCivil(start.local.year, start.local.month, start.local.day);
    return start;
}

// The start of the millisecond a time falls in, as the header writes it.
int64_t wholeMillisecond(int64_t ticks)
{
    const int64_t remainder = ticks % 10000;
    return ticks - (remainder < 0 ? remainder + 10000 : remainder);
}

void logSkipped(const Message& message)
{
    char id[16];
    std::snprintf(id, sizeof id, "%X", message.id());
    LogManager::getInstance().warning(std::string("TrcLogger: skipped message ID=0x") + id + " with "
        + std::to_string(message.length()) + " data bytes: a frame that is not CAN FD carries at most 8");
}

} // namespace

std::string TrcLogger::buildHeader(const std::string& path, int64_t startTime)
{
    const StartTime start = splitStartTime(startTime);
    const LocalTime& t = start.local;
    // Day number: days since 1899-12-30 of the local date plus the local time of day as a
    // fraction of a day, with 10 decimals, written exactly and without the locale's separator.
    const int64_t dayMillis = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + start.millis;
    int64_t days = start.localDays + kUnixEpochDayNumber;
    int64_t fraction = (dayMillis * 10000000000LL + 43200000) / 86400000;
    if (fraction >= 10000000000LL) {
        ++days;
        fraction -= 10000000000LL;
    }
    char dayNumber[48];
    std::snprintf(dayNumber, sizeof dayNumber, "%lld.%010lld", static_cast<long long>(days),
        static_cast<long long>(fraction));
    char startText[64];
    std::snprintf(startText, sizeof startText, "%02d.%02d.%04d %02d:%02d:%02d.%03d.0", t.day, t.month, t.year, t.hour,
        t.minute, t.second, static_cast<int>(start.millis));
    return ";$FILEVERSION=2.1\n"
           ";$STARTTIME="
        + std::string(dayNumber)
        + "\n"
          ";$COLUMNS=N,O,T,B,I,d,R,L,D\n"
          ";\n"
          ";   "
        + path
        + "\n"
          ";\n"
          ";   Start time: "
        + std::string(startText) + "\n;" + std::string(79, '-')
        + "\n"
          ";   Message   Time    Type ID     Rx/Tx\n"
          ";   Number    Offset  |    Bus    [hex]  |  Reserved\n"
          ";   |         [ms]    |    |      |      |  |  Data Length Code\n"
          ";   |         |       |    |      |      |  |  |    Data [hex] ...\n"
          ";   |         |       |    |      |      |  |  |    |\n"
          ";---+-- ------+------ +- --+-- ----+--- +- +- +--- +- -- -- -- -- -- -- --\n";
}

void TrcLogger::formatLine(
    TextLineBuilder& line, const Message& message, uint32_t lineNumber, uint64_t offsetMicros)
{
    if (message.protocol() == Protocol::LIN)
        return;
    const std::vector<uint8_t>& data = message.data();
    const char* type = "DT";
    std::size_t lengthColumn = 0;
    uint8_t errorBytes[5] = {};
    const uint8_t* bytes = data.data();
    std::size_t byteCount = 0;
    std::size_t padding = 0; // zero bytes after the data (CAN FD lengths between table steps)
    if (message.frameKind == Message::kFrameCanError) {
        type = "ER";
        const CanErrorInfo info = CanErrorInfo::decode(data);
        errorBytes[0] = errorType(info);
        errorBytes[1] = message.direction == Message::kDirectionTx ? 0 : 1;
        if (info.countersValid) {
            errorBytes[3] = info.rxErrorCount;
            errorBytes[4] = info.txErrorCount;
        }
        bytes = errorBytes;
        byteCount = 5;
        lengthColumn = 5;
    } else if (message.remote) {
        type = "RR";
        lengthColumn = std::min<std::size_t>(message.length(), 8);
    } else if (message.fd) {
        type = message.brs && message.esi ? "BI" : message.brs ? "FB" : message.esi ? "FE" : "FD";
        byteCount = std::min<std::size_t>(data.size(), 64);
        const uint8_t dlc = canFdDlcFromLength(byteCount);
        padding = canFdLengthFromDlc(dlc) - byteCount;
        lengthColumn = dlc;
    } else {
        byteCount = std::min<std::size_t>(data.size(), 8);
        lengthColumn = byteCount;
    }

    line.unsignedNumber(lineNumber, 7);
    line.ch(' ');
    line.decimal(static_cast<int64_t>(std::min<uint64_t>(offsetMicros, INT64_MAX)), 3, 13);
    line.ch(' ');
    line.text(type, 2);
    line.ch(' ');
    line.unsignedNumber(static_cast<uint32_t>(message.channel) + 1, 2);
    line.ch(' ');
    if (message.frameKind == Message::kFrameCanError) {
        // No identifier, but the column stays: a reader that maps columns by position would take
        // the direction for the identifier.
        line.blanks(7);
        line.ch('-');
    } else if (message.extended()) {
        line.hex(message.id(), kUpperHexDigits, 8, '0');
    } else {
        line.blanks(4);
        line.hex(message.id(), kUpperHexDigits, 4, '0');
    }
    line.text(message.direction == Message::kDirectionTx ? " Tx -  " : " Rx -  ", 7);
    line.unsignedNumber(lengthColumn, 4, true);
    line.spacedBytes(bytes, byteCount, true);
    for (std::size_t i = 0; i < padding; ++i)
        line.text(" 00", 3);
}

TrcLogger::~TrcLogger()
{
    stopLogging();
}

bool TrcLogger::openLocked(const std::string& path, int64_t startTime, bool exportMode)
{
    // A file that does not open has no write failure: an earlier file's failure is not its own.
    m_failed = false;
    m_error.clear();
    const bool opened = exportMode ? m_sink.openExport(path) : m_sink.openLive(path);
    if (!opened) {
        LogManager::getInstance().error("TrcLogger: failed to open file " + path + " (" + m_sink.errorText() + ")");
        return false;
    }
    m_path = path;
    m_open = true;
    m_exportMode = exportMode;
    m_messageCount = 0;
    m_linNotWritten = 0;
    // A live log's 0 means now; an export's time base is its first message, whatever its time
    // (frames that start at 0 s would otherwise all show the offset 0).
    // The header gives the start to the millisecond; the offsets count from that time as written,
    // so that start plus offset gives back each frame's time.
    m_startTime = wholeMillisecond(startTime != 0 || exportMode ? startTime : Message::currentTimestamp());
    std::string header = buildHeader(path, m_startTime);
    std::string text;
    text.reserve(header.size() + 16);
    for (char c : header) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    if (!m_sink.write(text) || (!exportMode && !m_sink.flush())) {
        reportFailureLocked();
        if (exportMode)
            m_sink.abandon();
        return false;
    }
    LogManager::getInstance().info("TrcLogger: started logging to " + path);
    return true;
}

bool TrcLogger::startLogging(const std::string& path, int64_t startTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open)
        return false;
    return openLocked(path, startTime, false);
}

// Logs the failure once, stops writing and closes the file, keeping what reached the disk.
void TrcLogger::reportFailureLocked()
{
    m_failed = true;
    m_error = m_sink.errorText();
    m_sink.close();
    m_open = false;
    if (!m_exportMode) // an export reports its failure itself
        LogManager::getInstance().error("TrcLogger: writing " + m_path + " failed (" + m_error + "); logging stopped, "
            + std::to_string(m_messageCount) + " messages were logged before");
}

bool TrcLogger::writeLocked(const Message& message)
{
    if (message.protocol() == Protocol::LIN) {
        ++m_linNotWritten;
        return false;
    }
    if (Core::Services::isOversizedClassicFrame(Core::Services::LogFormat::TRC, message)) {
        logSkipped(message);
        return false;
    }
    TextLineBuilder line;
    formatLine(line, message, m_messageCount + 1, roundedMicrosSince(m_startTime, message.timestamp));
    line.crlf();
    if (!m_sink.write(line.data(), line.size())) {
        reportFailureLocked();
        return false;
    }
    ++m_messageCount;
    return true;
}

bool TrcLogger::logMessage(const Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    return writeLocked(message);
}

bool TrcLogger::closeLocked(bool exportMode)
{
    const bool closed = exportMode ? m_sink.commit() : m_sink.close();
    if (!closed) {
        m_failed = true;
        m_error = m_sink.errorText();
    }
    m_open = false;
    std::string text = "TrcLogger: stopped logging to " + m_path + " (" + std::to_string(m_messageCount) + " messages";
    if (m_linNotWritten != 0)
        text += ", " + std::to_string(m_linNotWritten) + " LIN frames not written";
    LogManager::getInstance().info(text + ")");
    if (m_failed && !exportMode)
        LogManager::getInstance().error("TrcLogger: writing " + m_path + " failed (" + m_error + ")");
    return !m_failed;
}

bool TrcLogger::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open && !m_sink.flush())
        reportFailureLocked(); // closes the file
    return m_open;
}

bool TrcLogger::stopLogging()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    return closeLocked(false);
}

bool TrcLogger::isLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

std::string TrcLogger::currentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

uint32_t TrcLogger::messageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messageCount;
}

bool TrcLogger::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

std::string TrcLogger::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool TrcLogger::exportToFile(const std::string& path, const std::vector<Message>& messages, std::string* writeError)
{
    TrcLogger logger;
    std::lock_guard<std::mutex> lock(logger.m_mutex);
    // Offsets count from the first message of the list.
    const int64_t timeBase = messages.empty() ? Message::currentTimestamp() : messages.front().timestamp;
    if (!logger.openLocked(path, timeBase, true)) {
        // Empty when the file could not be created.
        if (writeError && !logger.m_error.empty())
            *writeError = logger.m_error;
        return false;
    }
    for (const Message& message : messages) {
        logger.writeLocked(message);
        if (!logger.m_open)
            break;
    }
    if (!logger.m_open || !logger.closeLocked(true)) {
        logger.m_sink.abandon();
        if (writeError)
            *writeError = logger.m_error;
        LogManager::getInstance().error(
            "TrcLogger::exportToFile: failed to write " + path + " (" + logger.m_error + "); nothing was saved");
        return false;
    }
    return true;
}

} // namespace Core::LogFiles
