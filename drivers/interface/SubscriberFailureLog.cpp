/*
 * Rate-limits the reports a receive thread makes when a subscriber throws. Each report counts the
 * failure, and atomic counters let several threads report at once. A compare-and-swap on the time
 * of the last line lets one caller per second be told its line is due, together with every failure
 * gathered since.
 */
#include "drivers/interface/SubscriberFailureLog.h"

#include <exception>
#include <limits>
#include <utility>

namespace Drivers {

// The minimum int64 value marks that no line was ever written, so the first failure is always due.
SubscriberFailureLog::SubscriberFailureLog(Clock clock)
    : m_clock(std::move(clock)), m_lastLineMs(std::numeric_limits<int64_t>::min())
{
}

int64_t SubscriberFailureLog::steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SubscriberFailureLog::currentExceptionText()
{
    try {
        // Rethrows the exception being handled; outside a catch block there is none, and a bare
        // throw then calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

SubscriberFailureLog::Failure SubscriberFailureLog::report()
{
    Failure failure;
    failure.text = currentExceptionText();
    ++m_failures;
    // unlogged counts this failure and every earlier one that got no line.
    const uint64_t unlogged = m_unlogged.fetch_add(1) + 1;
    const int64_t now = m_clock();
    int64_t last = m_lastLineMs.load();
    // Within a second of the last line nothing is written; the failure stays in m_unlogged for the
    // next due line.
    if (last != std::numeric_limits<int64_t>::min() && now - last < 1000)
        return failure;
    if (!m_lastLineMs.compare_exchange_strong(last, now))
        return failure; // another thread writes this second's line
    // Subtracts exactly the count this line reports rather than zeroing, so failures other threads
    // add meanwhile remain for the next line: 12 unlogged with 2 more arriving leaves 2.
    m_unlogged.fetch_sub(unlogged);
    failure.due = true;
    failure.count = unlogged;
    return failure;
}

std::string SubscriberFailureLog::describe(const Failure& failure)
{
    // A count of 0 or 1 needs no suffix: just the exception text.
    if (failure.count <= 1)
        return failure.text;
    return failure.text + " (" + std::to_string(failure.count) + " failures since the last report)";
}

} // namespace Drivers
