#pragma once

#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/scripting/OrchestrationRule.h"
#include "core/scripting/PlatformApi.h"
#include "core/scripting/RuleLogThrottle.h"
#include "drivers/interface/BaseMessage.h"
#include "infrastructure/events/EventBus.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core::Scripting {

// Answers received traffic with frames: every rule whose trigger matches a received frame or a
// decoded signal sends its action frame through the platform operations. A rule fires each
// time its trigger matches (no edge detection, no debounce); each action is logged, at most one
// line per rule per second (RuleLogThrottle), and the accepted ones are counted. A rule whose
// action does not fit one frame (a project file may hold one) is kept, said once when it is
// added, and never fires.
//
// Threads and locks: the triggers run on the thread that publishes each event (driver receive
// threads, the GUI thread for replayed frames). One mutex guards the rule list; a trigger holds
// it only while it copies the matching rules, so sends and log lines never run under it and
// editing the rules never waits for a send. start, stop and the destructor run on the GUI
// thread; the destructor unsubscribes both triggers first, and the event bus waits for a
// trigger still running on another thread, so no trigger runs on a destroyed engine.
class OrchestrationEngine {
public:
    OrchestrationEngine(std::shared_ptr<Infrastructure::Events::EventBus> eventBus,
                        std::shared_ptr<PlatformApi> platform);
    ~OrchestrationEngine();

    OrchestrationEngine(const OrchestrationEngine&) = delete;
    OrchestrationEngine& operator=(const OrchestrationEngine&) = delete;

    void addRule(const OrchestrationRule& rule);
    // Indexes outside the list (negative ones included) remove nothing.
    void removeRule(int index);
    int ruleCount() const;
    std::vector<OrchestrationRule> rules() const;

    void start();
    void stop();
    bool isRunning() const { return !m_frameHandlerId.empty(); }
    // Actions whose frame the platform operations accepted; never reset.
    uint64_t firedCount() const { return m_firedCount.load(); }

    // The action's data fits the one frame the platform operations build (classic CAN or LIN).
    static bool actionFits(const OrchestrationRule& rule);
    static bool frameRuleMatches(const OrchestrationRule& rule, const std::string& bus,
                                 const Drivers::BaseMessage& frame);
    // Comparisons on doubles: with a NaN on either side only "!=" holds.
    static bool signalComparisonHolds(int op, double value, double threshold);
    static bool signalRuleMatches(const OrchestrationRule& rule, const std::string& signalName, double value);

private:
    struct StoredRule {
        OrchestrationRule rule;
        uint64_t key; // identifies the rule for the log throttle, across removals of others
    };

    void onRxFrame(const Hardware::RxFrameEvent& event);
    void onRxSignal(const Hardware::RxSignalEvent& event);
    void executeRule(const StoredRule& stored, const std::string& context);
    void logHeldBack(const std::string& ruleName, const RuleLogThrottle::Counts& held);
    void releaseAllHeldBack();

    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::shared_ptr<PlatformApi> m_platform;
    // The engine runs exactly while the frame handler is subscribed.
    std::string m_frameHandlerId;
    std::string m_signalHandlerId;
    mutable std::mutex m_mutex;
    std::vector<StoredRule> m_rules;
    uint64_t m_nextKey = 1;
    std::atomic<uint64_t> m_firedCount{0};
    RuleLogThrottle m_logThrottle;
};

} // namespace Core::Scripting
