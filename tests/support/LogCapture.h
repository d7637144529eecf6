#pragma once

#include "infrastructure/logging/LogLevel.h"
#include "infrastructure/logging/LogManager.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Starts the process-wide log in a folder of its own, once per process, so that a test's lines
// never go to a large or shared log file. Does nothing when the log is already running.
inline void startLogInTemporaryFolder()
{
    static TemporaryFolder folder;
    LogManager::getInstance().initialize(folder.path());
}

// Collects every message that reaches the log manager's callback while it lives. Any thread may
// log meanwhile. On destruction it withdraws its own callback only: one that was installed after
// it stays in place.
class LogCapture {
public:
    using Level = Infrastructure::Logging::LogLevel;

    struct Line {
        Level level;
        std::string text;
    };

    LogCapture() : m_store(std::make_shared<Store>())
    {
        // The callback holds the store, not this object: a message already under way on another
        // thread when the capture goes still has somewhere to land.
        std::shared_ptr<Store> store = m_store;
        LogManager& log = LogManager::getInstance();
        m_token = log.installLogCallback([store](Level level, const std::string& text) {
            std::lock_guard<std::mutex> lock(store->mutex);
            store->lines.push_back({level, text});
        });
        log.publishEvents = true;
    }
    ~LogCapture() { LogManager::getInstance().clearLogCallback(m_token); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // One capture for the rest of the process, with the log running at Debug level: for code
    // that logs from objects living longer than any one test (the first call must come before
    // them).
    static LogCapture& forWholeProcess()
    {
        static const bool started = [] {
            LogManager& log = LogManager::getInstance();
            log.initialize();
            log.setLevel(Level::Debug);
            return true;
        }();
        (void)started;
        static LogCapture capture;
        return capture;
    }

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(m_store->mutex);
        return m_store->lines;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (Line& line : lines()) {
            result.push_back(std::move(line.text));
        }
        return result;
    }

    // The texts logged at this level, in order.
    std::vector<std::string> texts(Level level) const
    {
        std::vector<std::string> result;
        for (Line& line : lines()) {
            if (line.level == level) {
                result.push_back(std::move(line.text));
            }
        }
        return result;
    }

    // A line with exactly this level and text.
    bool contains(Level level, const std::string& text) const
    {
        const std::vector<Line> all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const Line& line) { return line.level == level && line.text == text; });
    }

    // A line with exactly this text, at any level.
    bool contains(const std::string& text) const { return count(text) > 0; }

    // The lines with exactly this text.
    std::size_t count(const std::string& text) const
    {
        const std::vector<Line> all = lines();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const Line& line) { return line.text == text; }));
    }

    // A line with this text somewhere in it, for lines that also carry a path or a count.
    bool containsFragment(const std::string& fragment) const { return countFragment(fragment) > 0; }

    // The lines with this text somewhere in them.
    std::size_t countFragment(const std::string& fragment) const
    {
        const std::vector<Line> all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Line& line) {
            return line.text.find(fragment) != std::string::npos;
        }));
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_store->mutex);
        m_store->lines.clear();
    }

private:
    struct Store {
        std::mutex mutex;
        std::vector<Line> lines;
    };

    std::shared_ptr<Store> m_store;
    std::uint64_t m_token = 0;
};

} // namespace TestSupport
