#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/common.h>

#include "infrastructure/logging/LogLevel.h"

namespace spdlog {
class logger;
namespace sinks {
class sink;
} // namespace sinks
} // namespace spdlog

// The process-wide log: a rotating file and a coloured console through spdlog, a standard-output
// fallback while it cannot write, and one optional callback that sees every message.
//
// Any thread may log at any time. Start, shutdown, level and callback changes are serialised by
// one mutex; a message takes a snapshot of the logger and the callback under that mutex and
// writes without it, so a callback may itself log, and replacing the callback while other threads
// log is safe (a call already under way finishes with the callback it started with).
//
// isEnabled lets hot paths skip building a message nobody would see; it reads atomics only.
class LogManager {
public:
    using LogCallback = std::function<void(Infrastructure::Logging::LogLevel, const std::string&)>;

    static LogManager& getInstance();

    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Starts the log in the given folder (empty: the default folder). True at once when running.
    bool initialize(const std::string& logDirectory = std::string());
    void shutdown();

    void debug(const std::string& message);
    void info(const std::string& message);
    void warning(const std::string& message);
    void error(const std::string& message);
    void log(Infrastructure::Logging::LogLevel level, const std::string& message);

    void setLevel(Infrastructure::Logging::LogLevel level);

    // True when a message at this level would be written somewhere or would reach the callback:
    // the level passes the logger's, or the log is not running (the message would start it or
    // go to standard output), or a callback is installed while publishEvents is on.
    bool isEnabled(Infrastructure::Logging::LogLevel level) const noexcept;

    // Replaces the callback (an empty one removes it).
    void setLogCallback(LogCallback callback);
    // Replaces the callback and returns the token that owns it (0 for an empty callback).
    std::uint64_t installLogCallback(LogCallback callback);
    // Removes the callback and switches publishEvents off, but only while the callback
    // installed with this token is still the installed one; false otherwise. An owner can
    // withdraw its own callback without taking away one that someone installed after it.
    bool clearLogCallback(std::uint64_t token);

    // Lets messages reach the callback.
    std::atomic<bool> publishEvents{false};

    static std::string defaultLogDirectory();
    static bool createLogDirectory(const std::string& directory);
    static spdlog::level::level_enum toSpdlogLevel(Infrastructure::Logging::LogLevel level);

private:
    struct Snapshot {
        std::shared_ptr<spdlog::logger> logger;
        std::shared_ptr<const LogCallback> callback;
        bool initialized = false;
        bool shutDown = false;
    };

    LogManager();
    ~LogManager();

    Snapshot snapshot() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<spdlog::sinks::sink> m_fileSink;    // rotating file, std::mutex
    std::shared_ptr<spdlog::sinks::sink> m_consoleSink; // coloured standard output
    std::string m_logFilePath;
    Infrastructure::Logging::LogLevel m_level = Infrastructure::Logging::LogLevel::Info;
    bool m_initialized = false;
    bool m_shutDown = false;
    std::shared_ptr<const LogCallback> m_callback;
    std::uint64_t m_callbackToken = 0;
    std::uint64_t m_lastToken = 0;

    // Copies of the state above for isEnabled, written under m_mutex.
    std::atomic<int> m_loggerLevel;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_hasCallback{false};
};
