/*
 * Turns bus messages into ASC text lines and writes them, either all at once as an export or one
 * by one as a live log. Every message goes through formatMessageLine. It writes a right-aligned
 * time column of microseconds since a time base, then picks a LIN, error-frame, CAN FD or classic
 * layout. The header's date names that same time base. A live log keeps its open and failed state,
 * path, count and start time in members guarded by m_mutex. startLogging must succeed before
 * logMessage writes anything, and any failed write closes the file through reportFailureLocked.
 */
#include "core/logfiles/AscWriter.h"

#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/LogFormatLimits.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/TextLineBuilder.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace Core::LogFiles {

namespace {

using Core::Bus::Message;
using Core::Bus::Protocol;

// Anything other than the transmit direction is written as "Rx". Both texts are two characters
// long, which the callers rely on when they pass a length of 2.
const char* directionText(int32_t direction)
{
    return direction == Message::kDirectionTx ? "Tx" : "Rx";
}

void formatClassicLine(TextLineBuilder& line, const Message& message)
{
    line.ch(' ');
    // Channels are stored 0-based and written 1-based, so channel 0 appears as "1".
    line.unsignedNumber(static_cast<uint32_t>(message.channel) + 1);
    line.text("  ", 2);
    line.hex(message.id(), kUpperHexDigits);
    // Other tools tell a 29-bit identifier only by this marker.
    if (message.extended())
        line.ch('x');
    line.blanks(14);
    line.text(directionText(message.direction), 2);
    // A remote frame has no data, so its DLC is written as a single hex digit, clamped to 15: a
    // length of 20 prints "f".
    const uint32_t dlc = message.length() & 0xFF;
    if (message.remote) {
        line.text("   r ", 5);
        line.ch(kLowerHexDigits[std::min<uint32_t>(dlc, 15)]);
        return;
    }
    line.text("   d ", 5);
    line.unsignedNumber(dlc);
    const std::vector<uint8_t>& data = message.data();
    // Only the smaller of the DLC and the stored byte count is written, so a DLC larger than the
    // data never reads past the vector.
    line.spacedBytes(data.data(), std::min<std::size_t>(dlc, data.size()), true);
}

void formatCanFdLine(TextLineBuilder& line, const Message& message)
{
    const std::vector<uint8_t>& data = message.data();
    // The byte count and the bytes written are capped at 64, while the DLC digit below is derived
    // from the full data size.
    const std::size_t n = std::min<std::size_t>(data.size(), 64);
    line.text(" CANFD ", 7);
    line.unsignedNumber(static_cast<uint32_t>(message.channel) + 1, 3);
    line.ch(' ');
    line.text(directionText(message.direction), 2);
    line.ch(' ');
    line.hex(message.id(), kUpperHexDigits, 8);
    if (message.extended())
        line.ch('x');
    line.text(message.brs ? " 1" : " 0", 2);
    line.text(message.esi ? " 1" : " 0", 2);
    line.ch(' ');
    line.ch(kLowerHexDigits[canFdDlcFromLength(data.size())]);
    line.ch(' ');
    line.unsignedNumber(n, 2);
    line.spacedBytes(data.data(), n, true);
    line.text("        0    0 ", 15);
    // 0x1000 is always set, with 0x2000 added for BRS and 0x4000 for ESI: BRS without ESI gives
    // 0x3000.
    const uint32_t flags = 0x1000u | (message.brs ? 0x2000u : 0u) | (message.esi ? 0x4000u : 0u);
    line.hex(flags, kUpperHexDigits, 8);
    for (int i = 0; i < 5; ++i)
        line.text("        0", 9);
}

// An error frame carries only its channel and marker: no identifier, direction or data.
void formatErrorFrameLine(TextLineBuilder& line, const Message& message)
{
    line.ch(' ');
    line.unsignedNumber(static_cast<uint32_t>(message.channel) + 1);
    line.text("  ErrorFrame");
}

// Seconds with 6 decimals and a point, from whole microseconds, without a field width.
void secondsText(int64_t micros, char (&text)[32])
{
    TextLineBuilder line;
    // No field width, so 1500000 microseconds becomes "1.500000".
    line.decimal(micros, 6, 0);
    // The copy is capped at 31 characters so the terminator always fits.
    const std::size_t n = std::min<std::size_t>(line.size(), sizeof text - 1);
    std::memcpy(text, line.data(), n);
    text[n] = '\0';
}

void formatLinLine(TextLineBuilder& line, const Message& message, int64_t micros)
{
    const std::vector<uint8_t>& data = message.data();
    // Only the 6-bit LIN identifier is kept: 0x7C becomes 0x3C.
    const uint8_t id6 = static_cast<uint8_t>((message.id() & 0xFF) & 0x3F);
    const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(data.size(), 8));
    // A message without a baud rate is written as 19200 baud.
    const uint32_t baud = message.linBaudRate != 0 ? message.linBaudRate : 19200;
    // Ordinary frames use their own checksum flag. Error frames assume enhanced for identifiers
    // below 0x3C and classic for 0x3C to 0x3F.
    const bool enhanced = message.frameKind == Message::kFrameOrdinary ? message.enhancedChecksum : id6 < 0x3C;
    const char* csm = enhanced ? "enhanced" : "classic";
    // A header alone is 34 bits, and each data byte adds 10 to a base of 44: 8 bytes give 124
    // bits.
    const uint32_t bits = n == 0 ? 34 : 44 + 10 * n;
    const double time = static_cast<double>(micros) / 1e6;
    // The start of frame lies one frame duration before the end time: 124 bits at 19200 baud is
    // about 6458 microseconds earlier. A start that would fall at or before zero is written as
    // zero.
    double sof = time - static_cast<double>(bits) / baud;
    if (!(sof > 0))
        sof = 0;
    // Times are built from whole microseconds, never by printf: the application runs in the
    // user's locale, whose decimal separator may be a comma.
    char sofText[32];
    secondsText(std::llround(sof * 1e6), sofText);
    char eofText[32];
    secondsText(micros, eofText);
    char piece[512];

    line.text(" L");
    line.unsignedNumber(static_cast<uint32_t>(message.channel) + 1);
    line.ch(' ');
    line.byte(id6, kLowerHexDigits);
    // A missing response with no bytes is written as a header-only TransmErr line, with no
    // direction and no checksum.
    if (message.frameKind == Message::kFrameLinNoResponse && n == 0) {
        std::snprintf(piece, sizeof piece,
            " TransmErr  header time = 34, full time = 34  SOF = %s  BR = %u  break = 0 0  EOH = 0.000000"
            "  HBR = %u.000000  HSO = 0  CSM = %s",
            sofText, baud, baud, csm);
        line.text(piece);
        return;
    }
    // A missing response after some bytes lists the bytes that did arrive as a RcvError line.
    if (message.frameKind == Message::kFrameLinNoResponse) {
        line.ch(' ');
        line.unsignedNumber(n);
        line.text(" RcvError: timeout while waiting for data byte  StateReason = 0  ShortError = 0  DlcTimeout = 0"
                  "  HasDatabytes = 1");
        for (uint32_t i = 0; i < n; ++i) {
            line.ch(' ');
            line.byte(data[i], kLowerHexDigits);
        }
        std::snprintf(piece, sizeof piece,
            "  SOF = %s  BR = %u  break = 0 0  EOH = 0.000000  EOB = 0.000000  RBR = %u  HBR = %u.000000"
            "  HSO = 0  RSO = 0  CSM = %s",
            sofText, baud, baud, baud, csm);
        line.text(piece);
        return;
    }
    // A checksum error only adds the CSErr marker; the rest of the line is an ordinary frame.
    if (message.frameKind == Message::kFrameLinChecksumError)
        line.text(" CSErr");
    line.ch(' ');
    line.text(directionText(message.direction), 2);
    line.ch(' ');
    line.unsignedNumber(n);
    for (uint32_t i = 0; i < n; ++i) {
        line.ch(' ');
        line.byte(data[i], kLowerHexDigits);
    }
    line.text("  checksum = ");
    // The checksum is recomputed from the identifier and the written bytes, using the checksum
    // model chosen above.
    line.byte(linChecksum(id6, data.data(), n, enhanced), kLowerHexDigits);
    std::snprintf(piece, sizeof piece,
        "  header time = 34, full time = %u  SOF = %s  BR = %u  break = 0 0  EOH = 0.000000"
        "  EOB = 0.000000  sim = 0  EOF = %s  RBR = %u  HBR = %u.000000  HSO = 0  RSO = 0  CSM = %s",
        bits, sofText, baud, eofText, baud, baud, csm);
    line.text(piece);
}

// Builds the whole line of a message (with its line end); false for a message not written.
bool formatMessageLine(TextLineBuilder& line, const Message& message, int64_t micros)
{
    // The check runs before anything is appended, so a skipped message leaves the builder empty.
    if (Core::Services::isOversizedClassicFrame(Core::Services::LogFormat::ASC, message))
        return false;
    // The time column is 12 characters wide with 6 decimals.
    line.decimal(micros, 6, 12);
    if (message.protocol() == Protocol::LIN)
        formatLinLine(line, message, micros);
    else if (message.frameKind == Message::kFrameCanError)
        formatErrorFrameLine(line, message);
    else if (message.fd)
        formatCanFdLine(line, message);
    else
        formatClassicLine(line, message);
    line.crlf();
    return true;
}

std::string headerText(int64_t timeBase)
{
    const std::string date = AscLogger::formatDate(timeBase);
    // The date appears twice, on the "date" line and the "Begin TriggerBlock" line, both from the
    // same time base.
    return "date " + date + "\r\nbase hex  timestamps absolute\r\ninternal events logged\r\nBegin TriggerBlock " + date
        + "\r\n";
}

void logSkipped(const char* who, const Message& message)
{
    char id[16];
    std::snprintf(id, sizeof id, "%X", message.id());
    LogManager::getInstance().warning(std::string(who) + ": skipped message ID=0x" + id + " with "
        + std::to_string(message.length()) + " data bytes: a frame that is not CAN FD carries at most 8");
}

} // namespace

std::string AscLogger::formatDate(int64_t ticks)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Ticks are 100 ns units. For ticks 12345678901 the date uses second 1234, and the
    // milliseconds are 12345678901 / 10000 % 1000 = 567.
    std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    // The modulo keeps the day and month indexes inside their tables.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d.%03d %d", kDays[local.tm_wday % 7],
        kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        static_cast<int>((ticks / 10000) % 1000), local.tm_year + 1900);
    return text;
}

AscLogger::~AscLogger()
{
    // Stopping writes the closing "End TriggerBlock" line, so a logger destroyed while open still
    // leaves a complete file.
    stopLogging();
}

bool AscLogger::exportToFile(const std::string& path, const std::vector<Message>& messages, std::string* writeError)
{
    LogFileSink sink;
    // When the file cannot be opened, writeError is left untouched.
    if (!sink.openExport(path)) {
        LogManager::getInstance().error(
            "AscLogger::exportToFile: failed to open file " + path + " (" + sink.errorText() + ")");
        return false;
    }
    // The time column counts from the first message, so the date names that moment.
    const int64_t timeBase = messages.empty() ? Message::currentTimestamp() : messages.front().timestamp;
    bool ok = sink.write(headerText(timeBase));
    std::size_t written = 0;
    for (const Message& message : messages) {
        // After the first failed write, no further lines are attempted.
        if (!ok)
            break;
        // Whole microseconds after the first message, rounded to the nearest as the readers do.
        const uint64_t rounded = roundedMicrosSince(timeBase, message.timestamp);
        // Clamped so a huge distance from the time base cannot wrap negative when cast to a signed
        // value.
        const int64_t micros = static_cast<int64_t>(std::min<uint64_t>(rounded, INT64_MAX));
        TextLineBuilder line;
        if (!formatMessageLine(line, message, micros)) {
            logSkipped("AscLogger::exportToFile", message);
            // Skipped messages are not counted in `written`; the difference is reported in the
            // summary below.
            continue;
        }
        ok = sink.write(line.data(), line.size());
        ++written;
    }
    // The trailer is written only when every earlier write succeeded.
    ok = ok && sink.write("End TriggerBlock\r\n", 18);
    if (!ok || !sink.commit()) {
        // Abandoning leaves no file under the target name.
        sink.abandon();
        if (writeError)
            *writeError = sink.errorText();
        LogManager::getInstance().error(
            "AscLogger::exportToFile: failed to write " + path + " (" + sink.errorText() + "); nothing was saved");
        return false;
    }
    std::string text = "AscLogger::exportToFile: exported " + std::to_string(written) + " messages to " + path;
    if (written != messages.size())
        text += " (skipped " + std::to_string(messages.size() - written) + " messages)";
    LogManager::getInstance().info(text);
    return true;
}

bool AscLogger::startLogging(const std::string& path, int64_t startTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second start while logging is refused, and the current log carries on untouched.
    if (m_open) {
        LogManager::getInstance().warning("AscLogger: already logging to " + m_path);
        return false;
    }
    // A file that does not open has no write failure: an earlier file's failure is not its own.
    m_failed = false;
    m_error.clear();
    if (!m_sink.openLive(path)) {
        LogManager::getInstance().error("AscLogger: failed to open file " + path + " (" + m_sink.errorText() + ")");
        return false;
    }
    m_path = path;
    m_open = true;
    m_messageCount = 0;
    // A start time of 0 means the current time becomes the time base.
    m_startTime = startTime != 0 ? startTime : Message::currentTimestamp();
    // The header is flushed at once, so a disk problem shows up here rather than at the first
    // message.
    if (!m_sink.write(headerText(m_startTime)) || !m_sink.flush()) {
        reportFailureLocked();
        return false;
    }
    LogManager::getInstance().info("AscLogger: started logging to " + m_path);
    return true;
}

// Logs the failure once, stops writing and closes the file, keeping what reached the disk.
void AscLogger::reportFailureLocked()
{
    // m_failed and m_error stay set until the next startLogging, so failed() and lastError() still
    // report after the file is closed.
    m_failed = true;
    m_error = m_sink.errorText();
    m_sink.close();
    m_open = false;
    LogManager::getInstance().error("AscLogger: writing " + m_path + " failed (" + m_error + "); logging stopped, "
        + std::to_string(m_messageCount) + " messages were logged before");
}

bool AscLogger::logMessage(const Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    // Uses the same rounded-microsecond distance as the export, measured from the live log's start
    // time.
    const int64_t micros = static_cast<int64_t>(std::min<uint64_t>(roundedMicrosSince(m_startTime, message.timestamp), INT64_MAX));
    TextLineBuilder line;
    if (!formatMessageLine(line, message, micros)) {
        // A skipped message is not counted and does not mark the log as failed.
        logSkipped("AscLogger", message);
        return false;
    }
    if (!m_sink.write(line.data(), line.size())) {
        reportFailureLocked();
        return false;
    }
    ++m_messageCount;
    // Only classic CAN frames get a debug line, and only while debug logging is enabled.
    if (message.protocol() != Protocol::LIN && message.frameKind != Message::kFrameCanError && !message.fd
        && LogManager::getInstance().isEnabled(Infrastructure::Logging::LogLevel::Debug)) {
        char id[16];
        std::snprintf(id, sizeof id, "%X", message.id());
        LogManager::getInstance().debug(
            std::string("AscLogger: logged message ID=0x") + id + " #" + std::to_string(m_messageCount));
    }
    return true;
}

bool AscLogger::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed flush closes the file, so this call returns false.
    if (m_open && !m_sink.flush())
        reportFailureLocked(); // closes the file
    return m_open;
}

bool AscLogger::stopLogging()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    // A failure to write the trailer or to close the file still reports once and marks the log as
    // failed.
    if (!m_sink.write("End TriggerBlock\r\n", 18) || !m_sink.close()) {
        reportFailureLocked();
        return false;
    }
    m_open = false;
    LogManager::getInstance().info(
        "AscLogger: stopped logging to " + m_path + " (" + std::to_string(m_messageCount) + " messages)");
    return true;
}

bool AscLogger::isLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

std::string AscLogger::currentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

uint32_t AscLogger::messageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count stays readable after stopping and is reset only by the next start.
    return m_messageCount;
}

bool AscLogger::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

std::string AscLogger::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

} // namespace Core::LogFiles
