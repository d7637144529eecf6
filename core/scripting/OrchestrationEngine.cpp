/*
 * Holds trigger rules and answers matching received frames and decoded signals by sending each
 * matching rule's action frame through PlatformApi. start subscribes onRxFrame and onRxSignal to
 * the event bus; each handler copies the matching rules under the mutex, then calls executeRule
 * outside it, which sends, counts accepted sends and asks RuleLogThrottle whether to log. Each
 * rule carries a key that stays fixed while others are removed, so the throttle's counts follow
 * the rule; removeRule and stop flush the lines the throttle still holds.
 */
#include "core/scripting/OrchestrationEngine.h"

#include "infrastructure/logging/LogManager.h"

#include <charconv>
#include <utility>

namespace Core::Scripting {

OrchestrationEngine::OrchestrationEngine(std::shared_ptr<Infrastructure::Events::EventBus> eventBus,
                                         std::shared_ptr<PlatformApi> platform)
    : m_eventBus(std::move(eventBus)), m_platform(std::move(platform))
{
}

OrchestrationEngine::~OrchestrationEngine()
{
    stop();
}

void OrchestrationEngine::addRule(const OrchestrationRule& rule)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keys only grow and are never reused, so a new rule never inherits a removed rule's
        // throttle counts.
        m_rules.push_back({rule, m_nextKey++});
    }
    // The rule is stored even when its action cannot fit; the warning is written after the lock is
    // released.
    if (!actionFits(rule)) {
        LogManager::getInstance().warning("[orch] rule '" + rule.name + "' never fires: its " +
                                          std::to_string(rule.actionData.size()) + " data bytes do not fit one frame on " +
                                          rule.actionChannel);
    }
}

void OrchestrationEngine::removeRule(int index)
{
    std::string name;
    uint64_t key = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Going through unsigned turns a negative index into a huge one, so one comparison rejects
        // both: -1 becomes 4294967295.
        if (static_cast<size_t>(static_cast<unsigned>(index)) >= m_rules.size()) {
            return;
        }
        name = m_rules[static_cast<size_t>(index)].rule.name;
        key = m_rules[static_cast<size_t>(index)].key;
        m_rules.erase(m_rules.begin() + index);
    }
    // The removed rule's held-back counts are released and logged outside the lock, under the name
    // saved before the erase.
    logHeldBack(name, m_logThrottle.release(key));
}

int OrchestrationEngine::ruleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_rules.size());
}

std::vector<OrchestrationRule> OrchestrationEngine::rules() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<OrchestrationRule> copy;
    copy.reserve(m_rules.size());
    for (const StoredRule& stored : m_rules) {
        copy.push_back(stored.rule);
    }
    return copy;
}

void OrchestrationEngine::start()
{
    // Without an event bus the engine never runs; a second start while running would subscribe
    // twice, so it does nothing.
    if (!m_eventBus || !m_frameHandlerId.empty()) {
        return;
    }
    m_frameHandlerId = m_eventBus->generateHandlerId();
    m_eventBus->subscribe<Hardware::RxFrameEvent>(
        m_frameHandlerId, [this](const Hardware::RxFrameEvent& event) { onRxFrame(event); });
    m_signalHandlerId = m_eventBus->generateHandlerId();
    m_eventBus->subscribe<Hardware::RxSignalEvent>(
        m_signalHandlerId, [this](const Hardware::RxSignalEvent& event) { onRxSignal(event); });
    LogManager::getInstance().info("OrchestrationEngine started, rules=" + std::to_string(ruleCount()));
}

void OrchestrationEngine::stop()
{
    if (!m_eventBus) {
        return;
    }
    // Held-back lines are flushed only when something was unsubscribed, so a stop after a stop, as
    // from the destructor, logs nothing again.
    bool wasRunning = false;
    if (!m_frameHandlerId.empty()) {
        m_eventBus->unsubscribe(m_frameHandlerId);
        m_frameHandlerId.clear();
        wasRunning = true;
    }
    if (!m_signalHandlerId.empty()) {
        m_eventBus->unsubscribe(m_signalHandlerId);
        m_signalHandlerId.clear();
        wasRunning = true;
    }
    if (wasRunning) {
        releaseAllHeldBack();
    }
}

bool OrchestrationEngine::actionFits(const OrchestrationRule& rule)
{
    return rule.actionData.size() <= PlatformApi::kMaxDataLength;
}

bool OrchestrationEngine::frameRuleMatches(const OrchestrationRule& rule, const std::string& bus,
                                           const Drivers::BaseMessage& frame)
{
    // The identifier first: it rules out nearly every rule for a frame, and costs the least.
    if (rule.triggerId != frame.id || !rule.signalName.empty() || rule.triggerChannel != bus) {
        return false;
    }
    // Example: byteIndex 2, byteMask 0xF0, byteValue 0x30 matches a frame whose byte 2 is 0x3A; a
    // frame with fewer than 3 bytes never matches.
    if (rule.byteIndex < 0) {
        return true;
    }
    const auto index = static_cast<size_t>(rule.byteIndex);
    return index < frame.data.size() && (frame.data[index] & rule.byteMask) == rule.byteValue;
}

bool OrchestrationEngine::signalComparisonHolds(int op, double value, double threshold)
{
    // IEEE comparisons already give false for a NaN on either side, and true for "!=".
    switch (op) {
    case 0: return value == threshold;
    case 1: return value != threshold;
    case 2: return value > threshold;
    case 3: return value < threshold;
    case 4: return value >= threshold;
    case 5: return value <= threshold;
    default: return false;
    }
}

bool OrchestrationEngine::signalRuleMatches(const OrchestrationRule& rule, const std::string& signalName, double value)
{
    // A rule with an empty signal name is a frame rule and never matches a signal.
    return !rule.signalName.empty() && rule.signalName == signalName &&
        signalComparisonHolds(rule.op, value, rule.threshold);
}

void OrchestrationEngine::onRxFrame(const Hardware::RxFrameEvent& event)
{
    const Drivers::BaseMessage* frame = event.message.get();
    // A frame we sent ourselves must not trigger rules (a rule answering its own frame loops).
    if (!m_platform || !frame || frame->isTx) {
        return;
    }
    // Copies, not references, so executeRule runs without the lock and a rule removed meanwhile
    // still finishes its firing.
    std::vector<StoredRule> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const StoredRule& stored : m_rules) {
            if (frameRuleMatches(stored.rule, event.bus, *frame)) {
                matching.push_back(stored);
            }
        }
    }
    if (matching.empty()) {
        return;
    }
    // Built once per frame and shared by every matching rule's log line.
    const std::string context = event.bus + " id=" + std::to_string(frame->id);
    for (const StoredRule& stored : matching) {
        executeRule(stored, context);
    }
}

void OrchestrationEngine::onRxSignal(const Hardware::RxSignalEvent& event)
{
    if (!m_platform) {
        return;
    }
    const std::string& signalName = event.signalName;
    const double value = event.value;
    std::vector<StoredRule> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const StoredRule& stored : m_rules) {
            if (signalRuleMatches(stored.rule, signalName, value)) {
                matching.push_back(stored);
            }
        }
    }
    if (matching.empty()) {
        return;
    }
    // Six decimals as "%f" writes them, but with a point whatever the user's locale.
    char number[512];
    const std::to_chars_result written =
        std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6);
    const std::string context = "sig " + signalName + "=" + std::string(number, written.ptr);
    for (const StoredRule& stored : matching) {
        executeRule(stored, context);
    }
}

void OrchestrationEngine::executeRule(const StoredRule& stored, const std::string& context)
{
    const OrchestrationRule& rule = stored.rule;
    // The length travels as 8 bits: a longer action would be cut short (300 bytes would send
    // 44), so an action that does not fit its frame is refused whole. It was said when the rule
    // was added; failing it again at every firing would only fill the log.
    if (!actionFits(rule)) {
        return;
    }
    // actionFits has bounded the size to 8, so the cast to the 8-bit length keeps every byte.
    const bool sent = m_platform->send(rule.actionChannel, rule.actionId, rule.actionData,
                                       static_cast<uint8_t>(rule.actionData.size()));
    if (sent) {
        // Counts frames the platform queued, not frames the bus carried.
        m_firedCount.fetch_add(1);
    }
    // An empty result means the throttle holds this line back; otherwise its text is appended to
    // the line.
    const std::optional<std::string> heldBack = m_logThrottle.admit(stored.key, sent, RuleLogThrottle::Clock::now());
    if (!heldBack) {
        return;
    }
    LogManager::getInstance().info("[orch] rule '" + rule.name + "' " + context + " \u2192 " + rule.actionChannel +
                                   " id=" + std::to_string(rule.actionId) + (sent ? " OK" : " TXFAIL") + *heldBack);
}

void OrchestrationEngine::logHeldBack(const std::string& ruleName, const RuleLogThrottle::Counts& held)
{
    // No held-back firings, no line.
    if (held.total() == 0) {
        return;
    }
    LogManager::getInstance().info("[orch] rule '" + ruleName + "'" + RuleLogThrottle::suffix(held));
}

void OrchestrationEngine::releaseAllHeldBack()
{
    // The lock is taken per key to find the name and released before logging; a key whose rule is
    // gone logs with an empty name.
    for (const auto& [key, held] : m_logThrottle.releaseAll()) {
        std::string name;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const StoredRule& stored : m_rules) {
                if (stored.key == key) {
                    name = stored.rule.name;
                    break;
                }
            }
        }
        logHeldBack(name, held);
    }
}

} // namespace Core::Scripting
