#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Keeps every line written through spdlog's default logger, for components that log there
// directly rather than through the log manager. The first use makes a capturing logger the
// default one for the rest of the process; call it before threads that log exist.
class SpdlogCapture {
public:
    using Level = spdlog::level::level_enum;

    struct Line {
        Level level;
        std::string text;
    };

    static SpdlogCapture& instance()
    {
        static SpdlogCapture capture;
        return capture;
    }

    std::vector<Line> lines() const { return m_sink->lines(); }

    // The texts logged at this level, in order.
    std::vector<std::string> texts(Level level) const
    {
        std::vector<std::string> result;
        for (const Line& line : lines()) {
            if (line.level == level)
                result.push_back(line.text);
        }
        return result;
    }

    bool contains(Level level, const std::string& text) const { return count(level, text) > 0; }

    std::size_t count(Level level, const std::string& text) const
    {
        const std::vector<Line> all = lines();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const Line& line) { return line.level == level && line.text == text; }));
    }

    // Lines with this text somewhere in them, at any level.
    std::size_t countFragment(const std::string& fragment) const
    {
        const std::vector<Line> all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Line& line) {
            return line.text.find(fragment) != std::string::npos;
        }));
    }

    void reset() { m_sink->clear(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<Line> lines()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return m_lines;
        }
        void clear()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            m_lines.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            m_lines.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
        }
        void flush_() override {}

    private:
        std::vector<Line> m_lines;
    };

    SpdlogCapture() : m_sink(std::make_shared<Sink>())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    std::shared_ptr<Sink> m_sink;
};

} // namespace TestSupport
