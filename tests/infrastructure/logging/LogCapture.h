/*
 * Helpers for tests of the process-wide log manager: a folder that removes itself, a one-time
 * start of the log in such a folder, and a recorder that keeps every message with its level. The
 * recorder starts the log before installing its callback and switching publishEvents on. Its
 * destructor switches publishing off and removes the callback, so no later message reaches a
 * destroyed recorder.
 */
#pragma once

#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// A fresh folder below the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the six trailing X characters in place; on failure m_path stays empty
        // and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            // Owner permissions are added first, so a folder whose permissions a test took away
            // can still be deleted; every error is ignored.
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Starts the process-wide log in a folder of its own, so messages reach the callback.
inline void startLogInTemporaryFolder()
{
    // Static, so every call names the same folder, which lives until the process exits.
    static TemporaryFolder folder;
    LogManager::getInstance().initialize(folder.path());
}

// Collects every message that reaches the log manager's callback while it lives.
class LogCapture {
public:
    struct Line {
        Infrastructure::Logging::LogLevel level;
        std::string text;
    };

    LogCapture()
    {
        startLogInTemporaryFolder();
        LogManager& log = LogManager::getInstance();
        // The callback may run on writer threads, hence the lock around the shared vector; copying
        // is deleted because the lambda captures this.
        log.setLogCallback([this](Infrastructure::Logging::LogLevel level, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back({level, text});
        });
        log.publishEvents = true;
    }
    ~LogCapture()
    {
        LogManager::getInstance().publishEvents = false;
        LogManager::getInstance().setLogCallback(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy taken under the lock, so texts and contains work on a snapshot that later
    // messages do not change.
    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& line : lines()) {
            result.push_back(line.text);
        }
        return result;
    }

    bool contains(Infrastructure::Logging::LogLevel level, const std::string& text) const
    {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const Line& line) { return line.level == level && line.text == text; });
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace TestSupport
