#pragma once

#include "core/bus/Message.h"
#include "core/filters/FilterRule.h"

#include <QRegularExpression>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Infrastructure::Events {
class EventBus;
}

namespace Core::Managers {

struct FilterStatistics {
    uint32_t totalMessages = 0;   // frames filtered
    uint32_t passedMessages = 0;  // frames passed
    uint32_t rulesEvaluated = 0;  // rules considered, counted before their conditions are looked at
    double averageProcessingMs = 0.0;  // smoothed time of one filterMessage call
    std::chrono::steady_clock::time_point lastUpdate;
};

// Decides per received frame whether the monitor shows it. A frame matching any enabled block
// rule is dropped; otherwise, when enabled pass rules exist, only a frame matching one of them is
// shown; with none, every frame no block rule caught is shown.
//
// One mutex guards the rules and the statistics; every public operation holds it for its whole
// run, condition evaluation included. Regular-expression conditions are compiled once, when
// their rule is added (patterns come from project files: compiled by QRegularExpression, whose
// matching runs under PCRE2's match and depth limits).
class FilterEngine {
public:
    explicit FilterEngine(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);
    ~FilterEngine();

    FilterEngine(const FilterEngine&) = delete;
    FilterEngine& operator=(const FilterEngine&) = delete;

    bool initialize();
    // Stores a copy under the rule's id, replacing a rule with that id. Refused before initialize
    // and for an empty id.
    bool addRule(const FilterRule& rule);
    void clearRules();
    // True when the frame is to be shown; false before initialize.
    bool filterMessage(const Core::Bus::Message& message);

    FilterStatistics getStatistics() const;

private:
    // The engine's copy of a rule, with the compiled pattern of each text condition using Regex
    // (invalid when the pattern did not compile; unused for the other conditions).
    struct StoredRule {
        explicit StoredRule(const FilterRule& r) : rule(r) {}
        FilterRule rule;
        std::vector<QRegularExpression> patterns;
    };

    bool ruleMatches(const StoredRule& stored, const Core::Bus::Message& message) const;
    bool conditionHolds(const FilterCondition& condition, const QRegularExpression& pattern,
                        const Core::Bus::Message& message) const;
    void recordOutcome(bool passed, std::chrono::steady_clock::time_point start);
    void notifyFilterEvent(const std::string& eventName, const FilterRule& rule, bool success);

    std::shared_ptr<Infrastructure::Events::EventBus> eventBus;
    bool initialized = false;
    std::unordered_map<std::string, std::shared_ptr<const StoredRule>> rules;
    FilterStatistics statistics;
    mutable std::mutex mutex;
    const bool statisticsEnabled = true;
};

}  // namespace Core::Managers
