#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Drivers {

// What a receive thread does when a subscriber throws: whatever was thrown, the frame is passed
// over, one error line a second at most says so (with the number of failures it stands for), and
// reception goes on. A subscriber's fault must not end the process or flood the log at bus speed.
// Each driver writes the line with its own logger and words.
class SubscriberFailureLog {
public:
    using Clock = std::function<int64_t()>; // milliseconds of a steady clock

    explicit SubscriberFailureLog(Clock clock = steadyMilliseconds);
    SubscriberFailureLog(const SubscriberFailureLog&) = delete;
    SubscriberFailureLog& operator=(const SubscriberFailureLog&) = delete;

    // Inside a catch block: the text of the exception being handled ("unknown exception" for
    // anything that is not a std::exception).
    static std::string currentExceptionText();

    struct Failure {
        std::string text;    // the exception's text
        bool due = false;    // no line was written in the last second: write one now
        uint64_t count = 0;  // the failures that line stands for, this one included
    };
    // Inside a catch block: counts the failure and says whether its line is due.
    Failure report();
    // The text of a due line: "boom", or "boom (12 failures since the last report)".
    static std::string describe(const Failure& failure);

    uint64_t failures() const { return m_failures.load(); }

    static int64_t steadyMilliseconds();

private:
    Clock m_clock;
    std::atomic<int64_t> m_lastLineMs;
    std::atomic<uint64_t> m_failures{0};
    std::atomic<uint64_t> m_unlogged{0};
};

} // namespace Drivers
