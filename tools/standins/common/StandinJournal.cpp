/*
 * Records every journalled call of the library as one text line, plus the bytes of each record it
 * was handed, and lets tests force status codes by function name. Call gathers the arguments of
 * one call, and forced() hands the line and the records to the single Journal from get() in one
 * locked step, which also consults the forced status. The exported read-back functions reach the
 * same Journal through copyCalls and copyLastRecord, which report the full size the way C APIs do.
 * One mutex guards lines, records and forced entries, so calls from several threads add whole
 * lines.
 */
#include "StandinJournal.h"

#include <algorithm>
#include <cstring>

#include <utility>

namespace Standin {

std::string hex(const void* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high nibble comes first, so byte 0x3A gives "3a".
        text += digits[p[i] >> 4];
        text += digits[p[i] & 0x0F];
    }
    return text;
}

Journal& Journal::get()
{
    static Journal journal;
    return journal;
}

std::optional<uint32_t> Journal::enter(const std::string& function, std::string line,
                                       std::vector<std::pair<std::string, std::vector<uint8_t>>> records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // At kMaxLines the oldest half goes at once, so trimming shifts the vector once every 100000
    // calls rather than on each call.
    if (m_lines.size() >= kMaxLines) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(kMaxLines / 2));
    }
    m_lines.push_back(std::move(line));
    // A later call's record replaces the earlier one under the same key, so only the last one per
    // key survives.
    for (auto& record : records)
        m_records[record.first] = std::move(record.second);
    return consultLocked(function);
}

std::optional<uint32_t> Journal::forcedOnly(const std::string& function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return consultLocked(function);
}

std::optional<uint32_t> Journal::consultLocked(const std::string& function)
{
    auto it = m_forced.find(function);
    if (it == m_forced.end())
        return std::nullopt;
    Forced& forced = it->second;
    // Skips are counted down before any forced answer: force(f, 5, 2, 1) lets two calls through,
    // forces 5 on the third, then lets every later call through.
    if (forced.skip > 0) {
        --forced.skip;
        return std::nullopt;
    }
    if (forced.times == 0)
        return std::nullopt;
    // UINT32_MAX is never counted down, so it forces every remaining call.
    if (forced.times != UINT32_MAX)
        --forced.times;
    return forced.status;
}

void Journal::force(const std::string& function, uint32_t status, uint32_t skipCalls, uint32_t times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new force replaces the whole entry and resets its skip and times counts.
    m_forced[function] = Forced{status, skipCalls, times};
}

std::string Journal::joinedCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::vector<uint8_t> Journal::lastRecord(const std::string& function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(function);
    return it == m_records.end() ? std::vector<uint8_t>() : it->second;
}

// Forced statuses stay, so a test can reset the log without undoing what it forced; clearAll drops
// those too.
void Journal::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_records.clear();
}

void Journal::clearAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_records.clear();
    m_forced.clear();
}

uint32_t Journal::copyCalls(char* text, uint32_t capacity)
{
    // Joined under the lock by joinedCalls, then copied after that lock is released.
    const std::string calls = joinedCalls();
    if (text && capacity > 0) {
        // One byte is kept for the NUL: with calls "abc\ndef\n" (8 bytes) and capacity 4, "abc"
        // plus NUL is copied and 8 is returned, so the caller can retry with a larger buffer.
        const size_t n = std::min<size_t>(calls.size(), capacity - 1);
        std::memcpy(text, calls.data(), n);
        text[n] = '\0';
    }
    return static_cast<uint32_t>(calls.size());
}

uint32_t Journal::copyLastRecord(const char* function, void* bytes, uint32_t capacity)
{
    const std::vector<uint8_t> record = lastRecord(function ? function : "");
    // Copies at most capacity bytes with no terminator; with a null buffer nothing is copied and
    // only the full size comes back.
    if (bytes)
        std::memcpy(bytes, record.data(), std::min<size_t>(record.size(), capacity));
    return static_cast<uint32_t>(record.size());
}

void Call::separate()
{
    // The first argument gets no separator; each later one is preceded by ", ".
    if (!m_first)
        m_args += ", ";
    m_first = false;
}

Call& Call::num(uint64_t value)
{
    separate();
    m_args += std::to_string(value);
    return *this;
}

Call& Call::text(const char* value)
{
    separate();
    // A null text is written as null, unquoted, so it stays distinct from the quoted text "null".
    m_args += value ? "\"" + std::string(value) + "\"" : std::string("null");
    return *this;
}

Call& Call::bytes(const void* record, size_t size)
{
    separate();
    // Counted before the null check, so a null first record still makes the second one
    // "function#2".
    ++m_recordArgs;
    if (!record) {
        m_args += "null";
        return *this;
    }
    m_args += hex(record, size);
    const auto* p = static_cast<const uint8_t*>(record);
    // A second record of the same call is kept as "function#2".
    const std::string key = m_recordArgs == 1 ? m_function : m_function + "#" + std::to_string(m_recordArgs);
    m_records.emplace_back(key, std::vector<uint8_t>(p, p + size));
    return *this;
}

Call& Call::out(const void* buffer)
{
    separate();
    m_args += buffer ? "out" : "null";
    return *this;
}

std::optional<uint32_t> Call::forced()
{
    // The line is built here, outside the journal's lock; enter takes the lock only to append it,
    // store the records and consult the forced status.
    return Journal::get().enter(m_function, m_function + "(" + m_args + ")", std::move(m_records));
}

} // namespace Standin
