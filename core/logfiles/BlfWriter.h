#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/LogFileSink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core::LogFiles {

struct BlfReadResult; // core/logfiles/BlfReader.h
struct LogImport; // core/logfiles/LogImport.h
class BlfContainerPipeline;

// Writes traffic as BLF files (live logging and export) and holds the static reading
// operations, whose definitions and record types live in BlfReader.h/.cpp.
//
// Objects are serialised into memory and written only inside zlib log containers; containers
// are compressed on a worker thread, so live logging on the GUI thread never waits for deflate.
// Every write is checked: a failed live log logs once, stops writing, keeps what is on disk and
// reports the failure (logMessage/stopLogging return false, failed() and lastError()); a failed
// export returns false and leaves no file under the target's name.
class BlfLogger {
public:
    BlfLogger();
    ~BlfLogger();
    BlfLogger(const BlfLogger&) = delete;
    BlfLogger& operator=(const BlfLogger&) = delete;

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
    // True once a write, flush or close of the current (or last) file failed.
    bool failed() const;
    std::string lastError() const;

    // `writeError`: why a file that could be created could not be written (a full disk); left
    // alone when the file could not be created at all.
    static bool exportToFile(const std::string& path, const std::vector<Core::Bus::Message>& messages,
        std::string* writeError = nullptr);

    // Reading side (BlfReader.cpp).
    static BlfReadResult readFile(const std::string& path);
    static std::vector<Core::Bus::Message> importFromFile(const std::string& path);
    static LogImport importLog(const std::string& path);
    static bool isBlfFileName(const std::string& path);

private:
    bool openLocked(const std::string& path, int64_t startTime, bool exportMode, unsigned workers);
    bool writeObject(const Core::Bus::Message& message, uint64_t objectTimeNs);
    void flushContainers(bool all);
    bool checkFailureLocked();
    bool closeIfFailedLocked();
    bool finishLocked(bool exportMode);
    void buildFileHeader(uint8_t* header, uint64_t fileSize) const;

    mutable std::mutex m_mutex;
    LogFileSink m_sink;
    std::unique_ptr<BlfContainerPipeline> m_pipeline;
    std::string m_path;
    bool m_open = false;
    bool m_failed = false;
    bool m_failureLogged = false;
    std::string m_error;
    uint32_t m_objectCount = 0;
    std::vector<uint8_t> m_pending;
    bool m_reserveContainer = true;
    int64_t m_startTime = 0;
    int64_t m_lastObjectTime = 0;
    std::chrono::steady_clock::time_point m_lastFlush;
};

} // namespace Core::LogFiles
