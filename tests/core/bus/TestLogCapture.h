/*
 * Records every log line while alive: the constructor installs a callback on the LogManager
 * singleton that appends each level and line pair under a mutex, then turns event publishing on.
 * The destructor turns publishing off and clears the callback. Queries copy the whole list under
 * the lock and search the copy, so lines may keep arriving while a test reads.
 */
#pragma once

#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Records every log line while alive, through the log manager's callback.
class LogCapture {
public:
    using Level = Infrastructure::Logging::LogLevel;

    LogCapture()
    {
        // The callback is installed before publishing is turned on, so no published line goes
        // unrecorded.
        LogManager::getInstance().setLogCallback([this](Level level, const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(level, line);
        });
        LogManager::getInstance().publishEvents = true;
    }
    ~LogCapture()
    {
        LogManager::getInstance().publishEvents = false;
        LogManager::getInstance().setLogCallback({});
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<Level, std::string>> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returning a copy lets callers search without holding the lock.
        return m_lines;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& entry : lines())
            out.push_back(entry.second);
        return out;
    }
    bool has(Level level, const std::string& text) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), std::make_pair(level, text)) != all.end();
    }
    bool contains(const std::string& text) const
    {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::size_t count(const std::string& text) const
    {
        const auto all = texts();
        // Counts exact matches of the whole line, ignoring level.
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<Level, std::string>> m_lines;
};

} // namespace TestSupport
