#include "infrastructure/logging/LogManager.h"

#include "infrastructure/platform/AppDataPaths.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include <spdlog/details/console_globals.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

using Infrastructure::Logging::LogLevel;

namespace {

const char* const kLoggerName = "tarvo_bus_analyzer";
const char* const kLogFileName = "/tarvo_bus_analyzer.log";
const char* const kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] [%s:%#] %v";
const char* const kFallbackPrefix = "[LogManager] ";
constexpr std::size_t kMaxFileSize = 5242880;
constexpr std::size_t kMaxFiles = 3;

} // namespace

LogManager& LogManager::getInstance()
{
    static LogManager instance;
    return instance;
}

LogManager::LogManager() : m_loggerLevel(toSpdlogLevel(LogLevel::Info))
{
    // The destructor still writes through the logger at process exit. Creating spdlog's own
    // statics first makes them outlive this object.
    spdlog::details::registry::instance();
    spdlog::details::console_mutex::mutex();
}

LogManager::~LogManager()
{
    shutdown();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback.reset();
    m_logFilePath.clear();
    m_fileSink.reset();
    m_consoleSink.reset();
    m_logger.reset();
}

std::string LogManager::defaultLogDirectory()
{
    const std::string appData = Infrastructure::Platform::applicationDataDirectory();
    // Without an application-data folder there is no default: an empty result makes the start
    // fail rather than write somewhere unexpected.
    return appData.empty() ? std::string() : appData + "/logs";
}

bool LogManager::createLogDirectory(const std::string& directory)
{
    if (directory.empty()) {
        return false;
    }
    try {
        std::filesystem::create_directories(directory);
        return std::filesystem::exists(directory);
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "Error creating log directory: " << e.what() << std::endl;
        return false;
    }
}

spdlog::level::level_enum LogManager::toSpdlogLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    case LogLevel::Critical:
        return spdlog::level::critical;
    }
    return spdlog::level::info;
}

bool LogManager::initialize(const std::string& logDirectory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_initialized) {
        return true;
    }
    try {
        const std::string folder = logDirectory.empty() ? defaultLogDirectory() : logDirectory;
        if (!createLogDirectory(folder)) {
            std::cerr << "Failed to create log directory: " << folder << std::endl;
            return false;
        }
        const std::string path = folder + kLogFileName;

        auto fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxFileSize, kMaxFiles, false);
        auto consoleSink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(spdlog::color_mode::automatic);
        auto logger = std::make_shared<spdlog::logger>(kLoggerName, spdlog::sinks_init_list{fileSink, consoleSink});
        logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
        logger->set_level(toSpdlogLevel(m_level));
        // The previous run's last lines are read from this file after a crash, so a line that
        // was written must not stay in a buffer.
        logger->flush_on(spdlog::level::trace);
        // The previous default logger may still be in use on other threads; its last owner is
        // this function rather than spdlog's registry, so its release is ordered with theirs in
        // code that is built (and checked) with ours.
        std::shared_ptr<spdlog::logger> previousDefault = spdlog::default_logger();
        spdlog::set_default_logger(logger);

        m_logFilePath = path;
        m_fileSink = std::move(fileSink);
        m_consoleSink = std::move(consoleSink);
        m_logger = std::move(logger);
        m_initialized = true;
        m_running.store(true, std::memory_order_relaxed);

        m_logger->log(spdlog::level::info, "LogManager initialized successfully. Log file: {}", m_logFilePath);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "Failed to initialize LogManager: " << e.what() << std::endl;
        return false;
    }
}

void LogManager::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_initialized) {
        return;
    }
    try {
        m_logger->log(spdlog::level::info, spdlog::string_view_t("LogManager shutting down..."));
        m_logger.reset();
        m_fileSink.reset();
        m_consoleSink.reset();
        m_initialized = false;
        m_running.store(false, std::memory_order_relaxed);
        m_shutDown = true;
    } catch (const std::exception& e) {
        std::cerr << "Error during LogManager shutdown: " << e.what() << std::endl;
    }
}

void LogManager::setLevel(LogLevel level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = level;
    m_loggerLevel.store(toSpdlogLevel(level), std::memory_order_relaxed);
    if (m_logger) {
        m_logger->set_level(toSpdlogLevel(level));
    }
}

bool LogManager::isEnabled(LogLevel level) const noexcept
{
    // Relaxed reads: the answer is a hint for skipping work, and a change racing with it may
    // cost at most the one message that was being decided.
    if (m_hasCallback.load(std::memory_order_relaxed) && publishEvents.load(std::memory_order_relaxed)) {
        return true;
    }
    if (!m_running.load(std::memory_order_relaxed)) {
        return true;
    }
    return toSpdlogLevel(level) >= m_loggerLevel.load(std::memory_order_relaxed);
}

void LogManager::setLogCallback(LogCallback callback)
{
    installLogCallback(std::move(callback));
}

std::uint64_t LogManager::installLogCallback(LogCallback callback)
{
    auto shared = callback ? std::make_shared<const LogCallback>(std::move(callback)) : nullptr;
    std::shared_ptr<const LogCallback> previous;
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (shared) {
            token = ++m_lastToken;
        }
        previous = std::move(m_callback);
        m_callback = std::move(shared);
        m_callbackToken = token;
        m_hasCallback.store(m_callback != nullptr, std::memory_order_relaxed);
    }
    // The old callback (and whatever it captured) goes outside the lock.
    return token;
}

bool LogManager::clearLogCallback(std::uint64_t token)
{
    std::shared_ptr<const LogCallback> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (token == 0 || token != m_callbackToken) {
            return false;
        }
        // Switched off under the lock, so that it cannot undo the switch-on of an owner that
        // installs right after this.
        publishEvents.store(false, std::memory_order_release);
        previous = std::move(m_callback);
        m_callback.reset();
        m_callbackToken = 0;
        m_hasCallback.store(false, std::memory_order_relaxed);
    }
    return true;
}

LogManager::Snapshot LogManager::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Snapshot{m_initialized ? m_logger : nullptr, m_callback, m_initialized, m_shutDown};
}

void LogManager::debug(const std::string& message)
{
    log(LogLevel::Debug, message);
}

void LogManager::info(const std::string& message)
{
    log(LogLevel::Info, message);
}

void LogManager::warning(const std::string& message)
{
    log(LogLevel::Warning, message);
}

void LogManager::error(const std::string& message)
{
    log(LogLevel::Error, message);
}

void LogManager::log(LogLevel level, const std::string& message)
{
    Snapshot current = snapshot();
    if (!current.initialized && !current.shutDown) {
        // Every message retries while the start keeps failing.
        initialize(std::string());
        current = snapshot();
    }
    if (!current.initialized || !current.logger) {
        std::cout << kFallbackPrefix << message << std::endl;
        return;
    }
    try {
        // Plain text, not a format string: braces in the message are written as they are.
        current.logger->log(spdlog::source_loc{}, toSpdlogLevel(level), spdlog::string_view_t(message));
    } catch (const std::exception& e) {
        std::cerr << "Error logging message: " << e.what() << std::endl;
        return;
    }
    if (publishEvents.load(std::memory_order_acquire) && current.callback && *current.callback) {
        try {
            (*current.callback)(level, message);
        } catch (const std::exception& e) {
            std::cerr << "Error publishing log event: " << e.what() << std::endl;
        }
    }
}
