/*
 * A single process-wide collector. On first use it sets the log manager to debug level and
 * installs a callback that appends each (level, message) pair to a list under a lock. Tests then
 * ask contains for an exact level-and-text match, or call clear between checks.
 */
#pragma once

#include "infrastructure/logging/LogManager.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Collects what the process log writes, to check the texts and levels a component logs.
class LogCapture {
public:
    using Level = Infrastructure::Logging::LogLevel;

    static LogCapture& instance()
    {
        static LogCapture capture;
        return capture;
    }

    bool contains(Level level, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.first == level && entry.second == text)
                return true;
        return false;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    LogCapture()
    {
        auto& log = LogManager::getInstance();
        log.initialize();
        log.setLevel(Level::Debug);
        log.setLogCallback([this](Level level, const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.emplace_back(level, message);
        });
        log.publishEvents = true;
    }

    // Mutable so the const contains can lock it; the log callback and both queries share this one
    // lock over entries_.
    mutable std::mutex mutex_;
    std::vector<std::pair<Level, std::string>> entries_;
};

} // namespace TestSupport
