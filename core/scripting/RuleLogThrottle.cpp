/*
 * Implements the per-rule throttle. admit works under the mutex: it either counts an action as
 * held or resets the rule's entry and returns the counts collected since its last line. release
 * and releaseAll hand out the counts still held and drop the entries.
 */
#include "core/scripting/RuleLogThrottle.h"

namespace Core::Scripting {

std::optional<std::string> RuleLogThrottle::admit(uint64_t ruleKey, bool ok, Clock::time_point now)
{
    Counts held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(ruleKey);
        // An action is held only within kInterval of the rule's last line. For example, actions at
        // 0 ms and 1000 ms both get a line, while one at 400 ms is counted. A rule seen for the
        // first time always gets a line.
        if (found != m_entries.end() && now - found->second.lastLine < kInterval) {
            ++(ok ? found->second.held.ok : found->second.held.failed);
            return std::nullopt;
        }
        Entry& entry = m_entries[ruleKey];
        held = entry.held;
        entry.held = Counts{};
        entry.lastLine = now;
    }
    // The suffix is built outside the lock. An empty string, unlike nullopt, tells the caller to
    // log the line with no suffix.
    return held.total() == 0 ? std::string() : suffix(held);
}

RuleLogThrottle::Counts RuleLogThrottle::release(uint64_t ruleKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(ruleKey);
    if (found == m_entries.end()) {
        return {};
    }
    const Counts held = found->second.held;
    m_entries.erase(found);
    return held;
}

std::vector<std::pair<uint64_t, RuleLogThrottle::Counts>> RuleLogThrottle::releaseAll()
{
    std::vector<std::pair<uint64_t, Counts>> result;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, entry] : m_entries) {
        if (entry.held.total() > 0) {
            result.emplace_back(key, entry.held);
        }
    }
    m_entries.clear();
    return result;
}

std::string RuleLogThrottle::suffix(const Counts& held)
{
    return " (" + std::to_string(held.total()) + " more since the previous line: " + std::to_string(held.ok) +
        " OK, " + std::to_string(held.failed) + " TXFAIL)";
}

} // namespace Core::Scripting
