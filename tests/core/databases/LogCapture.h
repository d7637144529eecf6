/*
 * Test helper that, for as long as it lives, points the process-wide LogManager callback at
 * itself, recording each level and text pair, and sets publishEvents; the destructor clears
 * publishEvents and installs an empty callback. lines and contains filter the record by level
 * under the same mutex the callback takes, so logging from another thread does not race a read.
 */
#pragma once

#include "infrastructure/logging/LogManager.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Collects every line the process logger receives while it lives.
class LogCapture {
public:
    using Level = Infrastructure::Logging::LogLevel;

    LogCapture() {
        LogManager::getInstance().setLogCallback([this](Level level, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(level, text);
        });
        LogManager::getInstance().publishEvents = true;
    }
    ~LogCapture() {
        LogManager::getInstance().publishEvents = false;
        LogManager::getInstance().setLogCallback({});
    }
    // Copying is deleted because the installed callback captures this.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines(Level level) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& [l, text] : m_lines) {
            if (l == level) out.push_back(text);
        }
        return out;
    }
    bool contains(Level level, const std::string& text) const {
        for (const std::string& line : lines(level)) {
            if (line == text) return true;
        }
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<Level, std::string>> m_lines;
};
