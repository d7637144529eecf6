#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/LogFileSink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Core::LogFiles {

struct AscCanFdRecord; // core/logfiles/AscReader.h
struct AscLinRecord;
struct LogImport; // core/logfiles/LogImport.h

// Writes traffic as ASC text logs (live logging and export) and holds the static reading
// operations, whose definitions and record types live in AscReader.h/.cpp.
//
// The "date" and "Begin TriggerBlock" lines carry the time base of the time column (the start
// time of a live log, the first message of an export), so a reader rebuilds absolute times.
// Every write is checked: a failed live log logs once, stops writing, keeps what is on disk and
// reports the failure (logMessage/stopLogging return false, failed() and lastError()); a failed
// export returns false and leaves no file under the target's name.
class AscLogger {
public:
    AscLogger() = default;
    ~AscLogger();
    AscLogger(const AscLogger&) = delete;
    AscLogger& operator=(const AscLogger&) = delete;

    // startTime in 100-ns ticks since 1970 (the message clock); 0 means now.
    bool startLogging(const std::string& path, int64_t startTime = 0);
    // False when the logger is closed, the message is not written (skipped) or the log failed.
    bool logMessage(const Core::Bus::Message& message);
    // Hands what is buffered to the file, so that a program killed now keeps every frame logged
    // so far. False when the log is not open or has failed (a failure now is reported as a write's).
    bool flush();
    // False when the log failed at any point since its start (or is not open).
    bool stopLogging();

    bool isLogging() const;
    std::string currentFilePath() const;
    uint32_t messageCount() const;
    bool failed() const;
    std::string lastError() const;

    // `writeError`: why a file that could be created could not be written (a full disk); left
    // alone when the file could not be created at all.
    static bool exportToFile(const std::string& path, const std::vector<Core::Bus::Message>& messages,
        std::string* writeError = nullptr);

    // Reading side (AscReader.cpp).
    static std::vector<Core::Bus::Message> importFromFile(const std::string& path);
    static LogImport importLog(const std::string& path);
    static bool parseCanLine(const std::string& line, AscCanFdRecord& record);
    static bool parseLinLine(const std::string& line, AscLinRecord& record);

    // The date text of a time base: "Wed Mar  5 14:03:07.250 2025" (local time, English names).
    static std::string formatDate(int64_t ticks);

private:
    void reportFailureLocked();

    mutable std::mutex m_mutex;
    LogFileSink m_sink;
    std::string m_path;
    bool m_open = false;
    bool m_failed = false;
    std::string m_error;
    uint32_t m_messageCount = 0;
    int64_t m_startTime = 0;
};

} // namespace Core::LogFiles
