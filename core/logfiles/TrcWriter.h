#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/LogFileSink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Core::LogFiles {

struct TrcReadResult; // core/logfiles/TrcReader.h
struct LogImport; // core/logfiles/LogImport.h
class TextLineBuilder;

// Writes CAN and CAN FD traffic as TRC trace files of file version 2.1 (live logging and export)
// and holds the static reading operations, whose definitions and record types live in
// TrcReader.h/.cpp. The format holds no LIN: LIN messages are counted and left out.
//
// Every write is checked as in the other writers: a failed live log logs once, stops writing,
// keeps what is on disk and reports the failure (logMessage/stopLogging return false, failed()
// and lastError()); a failed export returns false and leaves no file under the target's name.
class TrcLogger {
public:
    TrcLogger() = default;
    ~TrcLogger();
    TrcLogger(const TrcLogger&) = delete;
    TrcLogger& operator=(const TrcLogger&) = delete;

    // startTime in 100-ns ticks since 1970 (the message clock); 0 means now. False, silently,
    // while a file is open.
    bool startLogging(const std::string& path, int64_t startTime = 0);
    // False when the logger is closed, the message is not written (LIN, or a frame that is not
    // CAN FD with more than 8 bytes) or the log failed.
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

    // Reading side (TrcReader.cpp).
    static TrcReadResult readFile(const std::string& path);
    static std::vector<Core::Bus::Message> importFromFile(const std::string& path);
    static LogImport importLog(const std::string& path);
    static bool isTrcFileName(const std::string& path);

private:
    // The header of a file (LF line ends), and one message line without its line end (nothing
    // for a message that gets no line).
    static std::string buildHeader(const std::string& path, int64_t startTime);
    static void formatLine(
        TextLineBuilder& line, const Core::Bus::Message& message, uint32_t lineNumber, uint64_t offsetMicros);
    bool openLocked(const std::string& path, int64_t startTime, bool exportMode);
    bool writeLocked(const Core::Bus::Message& message);
    bool closeLocked(bool exportMode);
    void reportFailureLocked();

    mutable std::mutex m_mutex;
    LogFileSink m_sink;
    std::string m_path;
    bool m_open = false;
    bool m_exportMode = false;
    bool m_failed = false;
    std::string m_error;
    uint32_t m_messageCount = 0;
    uint32_t m_linNotWritten = 0;
    int64_t m_startTime = 0;
};

} // namespace Core::LogFiles
