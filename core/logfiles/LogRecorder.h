#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/AscWriter.h"
#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/LogImport.h"
#include "core/logfiles/LogTrigger.h"
#include "core/logfiles/TrcWriter.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Core::Services {

enum class LogFormat : int32_t { ASC = 0, BLF = 1, TRC = 2 };

enum class TriggerState : int32_t { Off = 0, Waiting = 1, Recording = 2, Finished = 3 };

// The one object through which the workspace writes traffic to log files: whole message lists
// converted to or from a file chosen by its extension, plain live logging to one file, and
// triggered logging (one file per trigger, with a window before and after it).
//
// Threads and locks: callers are the GUI thread (receive path, status update, logging page,
// monitor); the recorder starts no thread of its own. `m_mutex` is held for the whole of every
// instance operation; each writer takes its own mutex inside its operations. Lock order: the
// recorder's first, then at most one writer's; writers never call back into the recorder. The
// static operations take no recorder lock and may run while live logging goes on.
class LogRecorder {
public:
    static constexpr std::size_t kMaxBufferedFrames = 500000;

    LogRecorder() = default;
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // BLF for a name ending in ".blf", TRC for ".trc" (any case), ASC for everything else.
    static LogFormat formatForPath(const std::string& path);
    // `writeError`: why a file that could be created could not be written (a full disk); left
    // alone when the file could not be created at all.
    static bool exportToFile(const std::string& path, const std::vector<Core::Bus::Message>& messages,
        std::string* writeError = nullptr);
    static std::vector<Core::Bus::Message> importFromFile(const std::string& path);
    // The same reading with the time base under the file's times.
    static LogFiles::LogImport importLog(const std::string& path);
    // The file of trigger n: "_%03d" before the base path's extension (log.asc gives
    // log_001.asc), or after the whole path when its name has none.
    static std::string triggerFilePath(const std::string& basePath, int number);

    // Plain live logging. False, with nothing changed, while a triggered run waits or records or
    // a file is open; false when the file cannot be opened (the writer logs why).
    bool startLogging(const std::string& path);
    // Closes every writer and ends any triggered run.
    void stopLogging();
    // Hands what the open writer buffered to its file; the program calls it every second while
    // logging, so a program killed loses at most the last second of traffic.
    void flush();
    // Feeds one frame; `countAsError` makes it count as an error frame for the trigger test.
    void logMessage(const Core::Bus::Message& message, bool countAsError = false);
    bool isLogging() const;
    std::string currentFilePath() const;
    uint32_t messageCount() const;
    // The writer of the active format failed to write (its file was closed, what reached the
    // disk is kept) and the reason.
    bool failed() const;
    std::string lastError() const;

    // Triggered logging. False, with nothing changed, while a run waits or records or a file is
    // open. Negative windows and a count below 1 are corrected, not refused.
    bool startTriggeredLogging(const std::string& basePath, const LogTriggerConfig& config);
    // Closes a recording whose post-trigger window ended more than 0.5 s before `now`
    // (message-clock ticks), so a recording ends even when no further frame arrives.
    void checkTriggerTimeout(int64_t now);
    std::string triggerBasePath() const;
    int32_t triggersRecorded() const;
    bool triggerFileFailed() const;
    LogTriggerConfig triggerConfig() const;
    TriggerState triggerState() const;

private:
    bool openWriter(const std::string& path, int64_t startTime);
    void writeToOpenWriters(const Core::Bus::Message& message);
    void stopWriters();
    void handleTriggered(const Core::Bus::Message& message, bool countAsError);
    void bufferFrame(const Core::Bus::Message& message);
    void beginTriggerRecording(int64_t time);
    void finishTriggerRecording();
    bool endRunIfTriggerFileFailed();
    bool activeWriterFailed() const;

    Core::LogFiles::AscLogger m_ascLogger;
    Core::LogFiles::BlfLogger m_blfLogger;
    Core::LogFiles::TrcLogger m_trcLogger;
    LogFormat m_activeFormat = LogFormat::ASC;
    mutable std::mutex m_mutex;
    TriggerState m_triggerState = TriggerState::Off;
    LogTriggerConfig m_triggerConfig;
    LogTrigger m_trigger;
    std::string m_triggerBasePath;
    int32_t m_triggersRecorded = 0;
    bool m_triggerFileFailed = false;
    int64_t m_recordingEndTime = 0;
    std::deque<Core::Bus::Message> m_preTriggerBuffer;
};

} // namespace Core::Services
