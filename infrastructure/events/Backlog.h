#pragma once

#include <chrono>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace Infrastructure::Events {

// A stretch of work on an event loop's thread that gives the loop a turn once it has run for its
// length: at full bus load a backlog of many thousand items run in one go would hold input,
// painting and timers for as long. The clock is read only every `stepsPerClockRead` steps, as a
// read costs more than a small step.
class WorkSlice {
public:
    using Clock = std::chrono::steady_clock;

    WorkSlice(Clock::duration length, std::size_t stepsPerClockRead)
        : m_end(Clock::now() + length), m_stepsPerClockRead(stepsPerClockRead)
    {
    }

    // After each step: true once the slice has run its length.
    bool spent()
    {
        if (++m_steps < m_stepsPerClockRead)
            return false;
        m_steps = 0;
        return Clock::now() >= m_end;
    }

private:
    Clock::time_point m_end;
    std::size_t m_stepsPerClockRead;
    std::size_t m_steps = 0;
};

// Items waiting to run on one thread, in arrival order, and the place of the next one. What has
// run stays in front of it until the next `dropConsumed` or `release`, so that the items run in
// place and a run that stops after a slice goes on where it stopped. Not locked.
template <typename T>
class Backlog {
public:
    // A backlog that once held more than this many items does not keep their room when it runs
    // empty: a burst of millions (a loaded file, a stall at full load) is not kept for good.
    static constexpr std::size_t kKeptRoom = 65536;

    bool done() const { return m_next >= m_items.size(); }
    std::size_t waiting() const { return m_items.size() - m_next; }
    T& front() { return m_items[m_next]; }
    T& back() { return m_items.back(); }
    // The waiting items.
    auto begin() { return m_items.begin() + static_cast<std::ptrdiff_t>(m_next); }
    auto end() { return m_items.end(); }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        return m_items.emplace_back(std::forward<Args>(args)...);
    }

    // Moves `more` in behind the waiting items and leaves it empty; into an empty backlog its
    // room comes along instead, and the backlog's goes back to `more`, so two threads that take
    // turns with the two vectors allocate nothing.
    void append(std::vector<T>& more)
    {
        if (m_items.empty()) {
            m_items.swap(more);
        } else {
            m_items.insert(m_items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        more.clear();
    }

    // Marks the front item, or the next `count`, as run.
    void pop(std::size_t count = 1) { m_next += count; }
    // Moves the front item out and marks it as run: what runs it may add to the backlog.
    T take() { return std::move(m_items[m_next++]); }

    // A thread that stays behind never runs its backlog empty: the items that have run leave
    // once they are as many as those waiting, instead of piling up in front of them. Moving
    // the waiting ones down then costs no more than running them did.
    void dropConsumed()
    {
        if (m_next > 0 && m_next >= m_items.size() - m_next) {
            m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_next));
            m_next = 0;
        }
    }

    // Empties the backlog, run or not.
    void release()
    {
        if (m_items.capacity() > kKeptRoom)
            std::vector<T>().swap(m_items);
        else
            m_items.clear();
        m_next = 0;
    }

    std::size_t capacity() const { return m_items.capacity(); }

private:
    std::vector<T> m_items;
    std::size_t m_next = 0;
};

} // namespace Infrastructure::Events
