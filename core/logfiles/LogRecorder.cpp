/*
 * Routes log-file work to the ASC, BLF and TRC writers by file extension and runs triggered
 * recording on top of them. Frames enter through logMessage: in Off they go straight to the
 * writers; in Waiting they fill a time-limited pre-trigger buffer until the trigger matches, then
 * beginTriggerRecording opens the numbered file and replays that buffer; in Recording they are
 * written until the post-trigger window passes, after which the run waits again or finishes. Every
 * public instance method holds m_mutex and the private helpers expect it held.
 */
#include "core/logfiles/LogRecorder.h"

#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/TrcReader.h"
#include "infrastructure/logging/LogManager.h"

#include <cmath>
#include <cstdio>

namespace Core::Services {

namespace {

using Core::Bus::Message;
using Core::LogFiles::AscLogger;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::TrcLogger;

// A duration in message-clock ticks, truncated toward zero; saturated so that a window of any
// length cannot overflow the clock arithmetic.
int64_t ticks(double seconds)
{
    // Ticks are 100 ns, so 10^7 per second: 2.5 s gives 25,000,000.
    const double value = seconds * 10000000.0;
    // The negated comparison also sends NaN and +infinity to the maximum; 9.2e18 lies below
    // INT64_MAX, so the cast below cannot overflow.
    if (!(value < 9.2e18))
        return INT64_MAX;
    // Zero, negative and negative-infinity durations become 0.
    return value > 0 ? static_cast<int64_t>(value) : 0;
}

int64_t saturatedAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Overflow needs a and b of the same sign, so the sign of b tells which end to clamp to:
    // INT64_MAX plus 1 gives INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

LogFormat LogRecorder::formatForPath(const std::string& path)
{
    // BLF is tested before TRC, and a name that is neither, including one with no extension, falls
    // through to ASC.
    if (BlfLogger::isBlfFileName(path))
        return LogFormat::BLF;
    if (TrcLogger::isTrcFileName(path))
        return LogFormat::TRC;
    return LogFormat::ASC;
}

bool LogRecorder::exportToFile(const std::string& path, const std::vector<Message>& messages, std::string* writeError)
{
    switch (formatForPath(path)) {
    case LogFormat::BLF: return BlfLogger::exportToFile(path, messages, writeError);
    case LogFormat::TRC: return TrcLogger::exportToFile(path, messages, writeError);
    default: return AscLogger::exportToFile(path, messages, writeError);
    }
}

std::vector<Message> LogRecorder::importFromFile(const std::string& path)
{
    switch (formatForPath(path)) {
    case LogFormat::BLF: return BlfLogger::importFromFile(path);
    case LogFormat::TRC: return TrcLogger::importFromFile(path);
    default: return AscLogger::importFromFile(path);
    }
}

LogFiles::LogImport LogRecorder::importLog(const std::string& path)
{
    switch (formatForPath(path)) {
    case LogFormat::BLF: return BlfLogger::importLog(path);
    case LogFormat::TRC: return TrcLogger::importLog(path);
    default: return AscLogger::importLog(path);
    }
}

std::string LogRecorder::triggerFilePath(const std::string& basePath, int number)
{
    char suffix[24];
    // %03d is a minimum width, so 7 gives "_007" and 1234 gives "_1234"; 24 bytes hold the
    // underscore and any int.
    std::snprintf(suffix, sizeof suffix, "_%03d", number);
    const std::size_t separator = basePath.find_last_of("/\\");
    const std::size_t dot = basePath.find_last_of('.');
    // A dot counts as an extension only after the last separator: "out.d/log" with 7 gives
    // "out.d/log_007", not "out_007.d/log".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        return basePath.substr(0, dot) + suffix + basePath.substr(dot);
    return basePath + suffix;
}

bool LogRecorder::openWriter(const std::string& path, int64_t startTime)
{
    switch (m_activeFormat) {
    case LogFormat::BLF: return m_blfLogger.startLogging(path, startTime);
    case LogFormat::TRC: return m_trcLogger.startLogging(path, startTime);
    default: return m_ascLogger.startLogging(path, startTime);
    }
}

void LogRecorder::writeToOpenWriters(const Message& message)
{
    // Each frame is handed to all three writers; openWriter opened only the one of the active
    // format.
    m_ascLogger.logMessage(message);
    m_blfLogger.logMessage(message);
    m_trcLogger.logMessage(message);
}

void LogRecorder::stopWriters()
{
    m_ascLogger.stopLogging();
    m_blfLogger.stopLogging();
    m_trcLogger.stopLogging();
}

bool LogRecorder::activeWriterFailed() const
{
    switch (m_activeFormat) {
    case LogFormat::BLF: return m_blfLogger.failed();
    case LogFormat::TRC: return m_trcLogger.failed();
    default: return m_ascLogger.failed();
    }
}

bool LogRecorder::startLogging(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A Finished triggered run does not block this, so plain logging can follow it without
    // stopLogging.
    if (m_triggerState == TriggerState::Waiting || m_triggerState == TriggerState::Recording
        || m_ascLogger.isLogging() || m_blfLogger.isLogging() || m_trcLogger.isLogging())
        return false;
    // Leaving Finished for Off is what makes logMessage write frames directly again.
    m_triggerState = TriggerState::Off;
    m_activeFormat = formatForPath(path);
    // Start time 0 lets the writer take the current time as its time base.
    return openWriter(path, 0);
}

void LogRecorder::stopLogging()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    stopWriters();
    // Also leaves Finished, and drops buffered frames so that a later run cannot replay them.
    m_triggerState = TriggerState::Off;
    m_preTriggerBuffer.clear();
}

void LogRecorder::logMessage(const Message& message, bool countAsError)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_triggerState) {
    case TriggerState::Off: writeToOpenWriters(message); break;
    case TriggerState::Waiting:
    case TriggerState::Recording: handleTriggered(message, countAsError); break;
    case TriggerState::Finished: break;
    }
}

void LogRecorder::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ascLogger.flush();
    m_blfLogger.flush();
    m_trcLogger.flush();
    // A trigger file that failed now ends its run, as a failed write does.
    if (m_triggerState == TriggerState::Recording)
        endRunIfTriggerFileFailed();
}

bool LogRecorder::isLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggerState == TriggerState::Waiting || m_triggerState == TriggerState::Recording
        || m_ascLogger.isLogging() || m_blfLogger.isLogging() || m_trcLogger.isLogging();
}

std::string LogRecorder::currentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_activeFormat) {
    case LogFormat::BLF: return m_blfLogger.currentFilePath();
    case LogFormat::TRC: return m_trcLogger.currentFilePath();
    default: return m_ascLogger.currentFilePath();
    }
}

uint32_t LogRecorder::messageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_activeFormat) {
    case LogFormat::BLF: return m_blfLogger.messageCount();
    case LogFormat::TRC: return m_trcLogger.messageCount();
    default: return m_ascLogger.messageCount();
    }
}

bool LogRecorder::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return activeWriterFailed();
}

std::string LogRecorder::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_activeFormat) {
    case LogFormat::BLF: return m_blfLogger.lastError();
    case LogFormat::TRC: return m_trcLogger.lastError();
    default: return m_ascLogger.lastError();
    }
}

bool LogRecorder::startTriggeredLogging(const std::string& basePath, const LogTriggerConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_triggerState == TriggerState::Waiting || m_triggerState == TriggerState::Recording
        || m_ascLogger.isLogging() || m_blfLogger.isLogging() || m_trcLogger.isLogging())
        return false;
    m_triggerConfig = config;
    // Corrected rather than refused: a count of 0 or -3 becomes 1.
    if (m_triggerConfig.triggerCount < 1)
        m_triggerConfig.triggerCount = 1;
    // Not a number counts as negative: no window.
    if (!(m_triggerConfig.preTriggerSeconds >= 0))
        m_triggerConfig.preTriggerSeconds = 0.0;
    if (!(m_triggerConfig.postTriggerSeconds >= 0))
        m_triggerConfig.postTriggerSeconds = 0.0;
    m_trigger = LogTrigger(m_triggerConfig.condition);
    m_triggerBasePath = basePath;
    m_activeFormat = formatForPath(basePath);
    m_triggersRecorded = 0;
    m_triggerFileFailed = false;
    m_preTriggerBuffer.clear();
    m_triggerState = TriggerState::Waiting;
    LogManager::getInstance().info("触发记录: 等待触发, 文件 " + basePath);
    return true;
}

void LogRecorder::handleTriggered(const Message& message, bool countAsError)
{
    const int64_t time = message.timestamp;
    // The frame that ends a recording is not written to it.
    if (m_triggerState == TriggerState::Recording && m_triggerConfig.postTriggerSeconds > 0
        && time > m_recordingEndTime)
        finishTriggerRecording();
    // The test runs on every frame, also while recording, but its result is used only in Waiting;
    // when the check above has just moved the state back to Waiting, this same frame can start the
    // next recording.
    const bool matched = m_trigger.matches(message, countAsError);
    if (m_triggerState == TriggerState::Recording) {
        writeToOpenWriters(message);
        if (endRunIfTriggerFileFailed())
            return;
        // Frames written while recording are buffered too, so the next trigger's pre-trigger
        // window can reach back into this recording's traffic.
        bufferFrame(message);
    } else if (m_triggerState == TriggerState::Waiting) {
        if (matched) {
            beginTriggerRecording(time);
            // Rechecked because a file that cannot be opened leaves the run Finished.
            if (m_triggerState == TriggerState::Recording) {
                writeToOpenWriters(message);
                endRunIfTriggerFileFailed();
            }
        } else {
            bufferFrame(message);
        }
    }
}

void LogRecorder::bufferFrame(const Message& message)
{
    // With a zero window nothing is kept.
    if (!(m_triggerConfig.preTriggerSeconds > 0))
        return;
    m_preTriggerBuffer.push_back(message);
    const int64_t cutoff = saturatedAdd(message.timestamp, -ticks(m_triggerConfig.preTriggerSeconds));
    // Frames leave from the front when there are more than kMaxBufferedFrames or they are older
    // than the window measured back from the newest frame: with 2 s and a newest timestamp of
    // 50,000,000 the cutoff is 30,000,000.
    while (!m_preTriggerBuffer.empty()
        && (m_preTriggerBuffer.size() > kMaxBufferedFrames || m_preTriggerBuffer.front().timestamp < cutoff))
        m_preTriggerBuffer.pop_front();
}

void LogRecorder::beginTriggerRecording(int64_t time)
{
    // The count rises before the open, so a file that cannot be opened still uses up its number.
    const int number = ++m_triggersRecorded;
    const std::string path = triggerFilePath(m_triggerBasePath, number);
    // The new file's time base lies one pre-trigger window before the triggering frame.
    const int64_t start = saturatedAdd(time, -ticks(m_triggerConfig.preTriggerSeconds));
    // The writers take 0 for "now"; a time base of exactly 0 (frames that count from 0 s) is
    // kept 100 ns away from it.
    if (openWriter(path, start != 0 ? start : 1)) {
        LogManager::getInstance().info("触发记录: 第 " + std::to_string(number) + " 次触发, 写 " + path);
        m_triggerState = TriggerState::Recording;
        // Only a frame later than this end time closes the recording; with a zero post window a
        // recording never ends by time.
        m_recordingEndTime = saturatedAdd(time, ticks(m_triggerConfig.postTriggerSeconds));
        for (const Message& buffered : m_preTriggerBuffer) {
            // The buffer's own cutoff was measured from the last buffered frame, not from the
            // trigger, so frames before start can remain and are skipped here.
            if (buffered.timestamp >= start)
                writeToOpenWriters(buffered);
        }
        if (endRunIfTriggerFileFailed())
            return;
    } else {
        LogManager::getInstance().error("触发记录: 文件打不开 " + path);
        m_triggerFileFailed = true;
        m_triggerState = TriggerState::Finished;
    }
    m_preTriggerBuffer.clear();
}

// The writer has closed its file and said why; the run cannot go on without losing frames, and
// a later trigger must not start as if this file were whole.
bool LogRecorder::endRunIfTriggerFileFailed()
{
    if (!activeWriterFailed())
        return false;
    // m_triggersRecorded still numbers the file that failed, so the logged name is that file's.
    LogManager::getInstance().error("触发记录: 写入失败, 结束 " + triggerFilePath(m_triggerBasePath, m_triggersRecorded));
    stopWriters();
    m_triggerFileFailed = true;
    m_triggerState = TriggerState::Finished;
    m_preTriggerBuffer.clear();
    return true;
}

void LogRecorder::finishTriggerRecording()
{
    // Closing writes what was still buffered, which may fail too.
    stopWriters();
    if (endRunIfTriggerFileFailed())
        return;
    // Triggers are left: back to Waiting with the pre-trigger buffer kept, since it went on
    // filling during the recording.
    if (m_triggersRecorded < m_triggerConfig.triggerCount) {
        m_triggerState = TriggerState::Waiting;
        return;
    }
    m_triggerState = TriggerState::Finished;
    m_preTriggerBuffer.clear();
    LogManager::getInstance().info("触发记录: 共 " + std::to_string(m_triggersRecorded) + " 次, 结束");
}

void LogRecorder::checkTriggerTimeout(int64_t now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // 5,000,000 ticks are the 0.5 s grace; a frame arriving within it still ends the recording
    // through handleTriggered, and a zero post window never times out here.
    if (m_triggerState == TriggerState::Recording && m_triggerConfig.postTriggerSeconds > 0
        && now > saturatedAdd(m_recordingEndTime, 5000000))
        finishTriggerRecording();
}

std::string LogRecorder::triggerBasePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggerBasePath;
}

int32_t LogRecorder::triggersRecorded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggersRecorded;
}

bool LogRecorder::triggerFileFailed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggerFileFailed;
}

LogTriggerConfig LogRecorder::triggerConfig() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggerConfig;
}

TriggerState LogRecorder::triggerState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggerState;
}

} // namespace Core::Services
