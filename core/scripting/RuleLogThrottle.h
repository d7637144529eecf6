#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Core::Scripting {

// Keeps a rule that fires at bus speed from flooding the log: at most one line per rule per
// second. The actions in between are counted, never lost: their count rides on the rule's next
// line, or is handed back when the rule goes (release) so its owner can log it then.
// Any thread may call it; one mutex guards the counts.
class RuleLogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{1000};

    struct Counts {
        uint64_t ok = 0;
        uint64_t failed = 0;
        uint64_t total() const { return ok + failed; }
    };

    // Records one action of the rule. Returns the text to append to its log line, empty when
    // nothing was held back since the rule's last line, or nothing when this action must not be
    // logged (it is counted instead).
    std::optional<std::string> admit(uint64_t ruleKey, bool ok, Clock::time_point now);

    // The counts not yet logged for the rule, which is then forgotten.
    Counts release(uint64_t ruleKey);
    // The same for every rule with counts not yet logged, in no particular order.
    std::vector<std::pair<uint64_t, Counts>> releaseAll();

    // " (N more since the previous line: X OK, Y TXFAIL)"
    static std::string suffix(const Counts& held);

private:
    struct Entry {
        Clock::time_point lastLine;
        Counts held;
    };

    std::mutex m_mutex;
    std::unordered_map<uint64_t, Entry> m_entries;
};

} // namespace Core::Scripting
