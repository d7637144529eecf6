/*
 * Keeps filter rules by id behind one mutex and decides for each bus message whether it passes.
 * addRule stores a copy of the rule with one precompiled regular expression per condition index.
 * filterMessage first lets any matching block rule drop the message; then, if pass rules exist, it
 * passes the message only when one of them matches. initialize must run before rules can be added
 * or messages filtered, and every filterMessage call updates the shared statistics.
 */
#include "core/filters/FilterEngine.h"

#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogManager.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

namespace Core::Managers {

namespace {

using Clock = std::chrono::steady_clock;

// The shared log instance used by every function here.
LogManager& logger() { return LogManager::getInstance(); }

// The text read as the C library's strtoul reads it (leading blanks, a sign, base 0 prefixes,
// trailing characters ignored), into 32 bits. False with a reason when no digit is read or the
// value does not fit.
bool toUnsigned32(const std::string& text, int base, uint32_t& value, std::string& error) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is cleared first so that an ERANGE seen below comes from this call.
    errno = 0;
    const unsigned long long read = std::strtoull(begin, &end, base);
    if (end == begin) {
        error = "no digits in '" + text + "'";
        return false;
    }
    // strtoull negates a leading minus; the range applies to the number written.
    const char* p = begin;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    // strtoull turns "-1" into the largest unsigned value; negating it gives magnitude 1, and the
    // result is 0xFFFFFFFF, as strtoul gives on 32 bits. "-4294967296" gives magnitude 4294967296,
    // which is out of range.
    const unsigned long long magnitude = negative ? 0ull - read : read;
    if (errno == ERANGE || magnitude > std::numeric_limits<uint32_t>::max()) {
        error = "'" + text + "' is out of range";
        return false;
    }
    const auto low = static_cast<uint32_t>(magnitude);
    value = negative ? 0u - low : low;
    return true;
}

bool compareNumbers(double a, double b, FilterOperator op) {
    switch (op) {
    // Equality uses a 1e-9 tolerance. The shown callers pass whole numbers, so in practice it
    // compares exactly.
    case FilterOperator::Equals: return std::fabs(a - b) < 1e-9;
    case FilterOperator::NotEquals: return std::fabs(a - b) >= 1e-9;
    case FilterOperator::GreaterThan: return a > b;
    case FilterOperator::LessThan: return a < b;
    case FilterOperator::GreaterOrEqual: return a >= b;
    case FilterOperator::LessOrEqual: return a <= b;
    // Operators such as Contains or Regex on a number condition log a warning and never hold.
    default:
        logger().warning("Unsupported number operator: " + std::to_string(static_cast<int>(op)));
        return false;
    }
}

bool compareTexts(const std::string& s, const FilterCondition& condition, const QRegularExpression& pattern) {
    const std::string& p = condition.value;
    switch (condition.op) {
    case FilterOperator::Equals: return s == p;
    case FilterOperator::NotEquals: return s != p;
    // An empty value is found in every text, so Contains holds always and NotContains never.
    case FilterOperator::Contains: return s.find(p) != std::string::npos;
    case FilterOperator::NotContains: return s.find(p) == std::string::npos;
    case FilterOperator::Regex:
        // Anchored when compiled: the whole text must match. An invalid pattern was logged then.
        return pattern.isValid() && pattern.match(QString::fromStdString(s)).hasMatch();
    default:
        logger().warning("Unsupported string operator: " + std::to_string(static_cast<int>(condition.op)));
        return false;
    }
}

}  // namespace

FilterEngine::FilterEngine(std::shared_ptr<Infrastructure::Events::EventBus> bus) : eventBus(std::move(bus)) {
    statistics.lastUpdate = Clock::now();
    logger().debug("FilterEngine constructor called");
}

FilterEngine::~FilterEngine() {
    // Rules are cleared under the lock. The completion message is logged after the lock is
    // released.
    bool wasInitialized = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (initialized) {
            rules.clear();
            initialized = false;
            wasInitialized = true;
        }
    }
    if (wasInitialized) logger().info("FilterEngine shutdown completed");
    logger().debug("FilterEngine destructor called");
}

bool FilterEngine::initialize() {
    std::lock_guard<std::mutex> lock(mutex);
    // A second call keeps the existing rules and statistics and still reports success.
    if (initialized) {
        logger().warning("FilterEngine already initialized");
        return true;
    }
    try {
        rules.clear();
        statistics = FilterStatistics{};
        statistics.lastUpdate = Clock::now();
        initialized = true;
        logger().info("FilterEngine initialized successfully");
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to initialize FilterEngine: ") + e.what());
        return false;
    }
}

bool FilterEngine::addRule(const FilterRule& rule) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        logger().error("FilterEngine not initialized");
        return false;
    }
    // An empty id is refused. An existing id is replaced by the new rule further down.
    if (rule.id.empty()) {
        logger().error("Filter rule ID cannot be empty");
        return false;
    }
    try {
        auto stored = std::make_shared<StoredRule>(rule);
        // One slot per condition, so ruleMatches can index patterns in step with conditions. Slots
        // of non-regex conditions stay default-constructed.
        stored->patterns.resize(rule.conditions.size());
        for (size_t i = 0; i < rule.conditions.size(); ++i) {
            const FilterCondition& c = rule.conditions[i];
            // Only bus type and direction conditions are text conditions. A Regex operator on any
            // other type compiles nothing and fails later in compareNumbers.
            const bool textCondition = c.type == FilterType::BusType || c.type == FilterType::Direction;
            if (c.op != FilterOperator::Regex || !textCondition) continue;
            const QString text = QString::fromStdString(c.value);
            // The pattern is checked on its own first: anchoring wraps it in a group, which would
            // turn an unbalanced "(" into a valid expression.
            QRegularExpression compiled(text);
            if (compiled.isValid()) compiled.setPattern(QRegularExpression::anchoredPattern(text));
            if (compiled.isValid()) {
                // Compiles the expression now rather than at its first match.
                compiled.optimize();
            } else {
                // Reported once here; the condition, keeping the invalid expression, never holds.
                logger().error("Invalid regex pattern: " + c.value + " - " + compiled.errorString().toStdString());
            }
            stored->patterns[i] = std::move(compiled);
        }
        rules[rule.id] = std::move(stored);
        notifyFilterEvent("rule_added", rule, true);
        logger().info("Filter rule added: " + rule.name + " (ID: " + rule.id + ")");
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Error adding filter rule: ") + e.what());
        notifyFilterEvent("rule_added", rule, false);
        return false;
    }
}

void FilterEngine::clearRules() {
    std::lock_guard<std::mutex> lock(mutex);
    // Initialization and statistics stay as they are.
    rules.clear();
    logger().info("All filter rules cleared");
}

bool FilterEngine::filterMessage(const Core::Bus::Message& message) {
    std::lock_guard<std::mutex> lock(mutex);
    // Before initialize, every message is rejected.
    if (!initialized) {
        logger().error("FilterEngine not initialized");
        return false;
    }
    const Clock::time_point start = Clock::now();
    try {
        // With no rules every message passes. The statistics are then counted without a processing
        // time.
        if (rules.empty()) {
            if (statisticsEnabled) {
                ++statistics.totalMessages;
                ++statistics.passedMessages;
                statistics.lastUpdate = Clock::now();
            }
            return true;
        }
        // Block rules first: any match drops the frame. The pass rules are counted on the way, so
        // that no list has to be built per frame.
        size_t passRules = 0;
        for (const auto& entry : rules) {
            const StoredRule& stored = *entry.second;
            if (!stored.rule.enabled) continue;
            if (stored.rule.action != FilterAction::Block) {
                ++passRules;
                continue;
            }
            // Counts each rule checked, not each message.
            ++statistics.rulesEvaluated;
            if (ruleMatches(stored, message)) {
                recordOutcome(false, start);
                return false;
            }
        }
        // With no enabled pass rule, including when every rule is disabled, a message that no
        // block rule matched passes.
        if (passRules == 0) {
            recordOutcome(true, start);
            return true;
        }
        for (const auto& entry : rules) {
            const StoredRule& stored = *entry.second;
            if (!stored.rule.enabled || stored.rule.action == FilterAction::Block) continue;
            ++statistics.rulesEvaluated;
            if (ruleMatches(stored, message)) {
                recordOutcome(true, start);
                return true;
            }
        }
        // Pass rules exist but none matched, so the message is dropped.
        recordOutcome(false, start);
        return false;
    } catch (const std::exception& e) {
        logger().error(std::string("Error filtering message: ") + e.what());
        // A thrown exception drops the message without recording an outcome.
        return false;
    }
}

FilterStatistics FilterEngine::getStatistics() const {
    std::lock_guard<std::mutex> lock(mutex);
    return statistics;
}

bool FilterEngine::ruleMatches(const StoredRule& stored, const Core::Bus::Message& message) const {
    const std::vector<FilterCondition>& conditions = stored.rule.conditions;
    // A rule without conditions never matches, whichever of all or any it requires.
    if (conditions.empty()) return false;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const bool holds = conditionHolds(conditions[i], stored.patterns[i], message);
        // Requiring all stops at the first condition that fails; requiring any stops at the first
        // that holds. Running off the end therefore means all held, or none held.
        if (stored.rule.requireAll && !holds) return false;
        if (!stored.rule.requireAll && holds) return true;
    }
    return stored.rule.requireAll;
}

bool FilterEngine::conditionHolds(const FilterCondition& condition, const QRegularExpression& pattern,
                                  const Core::Bus::Message& message) const {
    switch (condition.type) {
    case FilterType::MessageId: {
        uint32_t id = 0;
        std::string error;
        // The value is parsed again on every evaluation with base 0, so "0x100" reads as
        // hexadecimal. A value that does not parse makes even NotEquals false, and it is logged on
        // every message.
        if (!toUnsigned32(condition.value, 0, id, error)) {
            logger().error("Error evaluating message ID condition: " + error);
            return false;
        }
        return compareNumbers(static_cast<double>(message.id()), static_cast<double>(id), condition.op);
    }
    case FilterType::BusType:
        return compareTexts(Core::Bus::protocolToString(message.protocol()), condition, pattern);
    case FilterType::DataLength: {
        uint32_t length = 0;
        std::string error;
        // Base 10 with trailing text ignored: "0x8" reads as 0.
        if (!toUnsigned32(condition.value, 10, length, error)) {
            logger().error("Error evaluating data length condition: " + error);
            return false;
        }
        return compareNumbers(static_cast<double>(message.data().size()), static_cast<double>(length), condition.op);
    }
    case FilterType::Always:
        return true;
    case FilterType::Direction:
        // The message's direction is compared as the text "Tx" or "Rx".
        return compareTexts(message.direction == Core::Bus::Message::kDirectionTx ? "Tx" : "Rx", condition, pattern);
    default:
        logger().warning("Unsupported filter type for message: " + std::to_string(static_cast<int>(condition.type)));
        return false;
    }
}

void FilterEngine::recordOutcome(bool passed, Clock::time_point start) {
    const Clock::time_point now = Clock::now();
    // Durations below one microsecond come out as 0.
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    const double elapsedMs = static_cast<double>(elapsedUs) / 1000.0;
    if (!statisticsEnabled) return;
    ++statistics.totalMessages;
    if (passed) ++statistics.passedMessages;
    // Not a true mean: each sample halves the weight of all earlier ones. An average of 0.4 with a
    // sample of 0.2 becomes 0.3, and a zero sample leaves it unchanged.
    if (elapsedMs > 0.0) statistics.averageProcessingMs = (elapsedMs + statistics.averageProcessingMs) * 0.5;
    statistics.lastUpdate = now;
}

void FilterEngine::notifyFilterEvent(const std::string& eventName, const FilterRule& rule, bool success) {
    // Nothing happens without a bus. With one, the event name, rule id and outcome go to the debug
    // log.
    if (!eventBus) return;
    try {
        logger().debug("Filter event: " + eventName + " - " + rule.id + " - " + (success ? "success" : "failed"));
    } catch (const std::exception& e) {
        logger().error(std::string("Error publishing filter event: ") + e.what());
    }
}

}  // namespace Core::Managers
