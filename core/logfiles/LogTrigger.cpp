/*
 * Decides whether one bus frame fires a log trigger: it filters by bus (CAN or LIN) and channel
 * first, then tests the trigger's kind. An error trigger fires on any error frame, an identifier
 * trigger on a matching ordinary frame, and a signal trigger compares the signal's physical value
 * from the message layout against the threshold, firing only when the result turns from false to
 * true.
 */
#include "core/logfiles/LogTrigger.h"

#include <algorithm>
#include <cmath>

namespace Core::Services {

namespace {

using Core::Bus::Message;
using Core::Bus::Protocol;

bool identifierMatches(uint32_t wanted, const Message& message)
{
    // A LIN identifier is six bits; what a driver reports above them (parity) does not count.
    if (message.protocol() == Protocol::LIN)
        return ((wanted ^ message.id()) & 0x3F) == 0;
    return message.id() == wanted;
}

} // namespace

bool LogTrigger::matches(const Message& message, bool countAsError)
{
    const bool lin = message.protocol() == Protocol::LIN;
    if ((bus == 0 && lin) || (bus == 1 && !lin))
        return false;
    if (channel >= 0 && message.channel != channel)
        return false;
    const bool error = countAsError || message.frameKind != Message::kFrameOrdinary;
    if (kind == kErrorFrame)
        return error;
    if (kind == kFrameIdentifier)
        return !error && identifierMatches(id, message);
    // An unknown kind or an out-of-range signal index returns here, before lastResult is touched.
    if (kind != kSignalValue || error || signalIndex >= layout.signals.size() || !identifierMatches(id, message))
        return false;
    const int index = static_cast<int>(signalIndex);
    if (!layout.isSignalActive(index, message.data()))
        return false;
    const double value = layout.physicalValue(index, message.data());
    const double factor = layout.signals[signalIndex].factor;
    // Half a raw step either way counts as equal; a float signal has no raw step.
    const double tolerance = layout.isFloatSignal(index) || factor == 0 ? std::max(std::fabs(threshold), 1.0) * 1e-9
                                                                         : std::fabs(factor) * 0.5;
    // Example: factor 0.5 gives a tolerance of 0.25, so with threshold 10 kGreater needs a value
    // above 10.25: 10.5 passes, 10.0 does not.
    bool result = false;
    switch (op) {
    case kGreater: result = value > threshold + tolerance; break;
    case kGreaterOrEqual: result = value >= threshold - tolerance; break;
    case kLess: result = value < threshold - tolerance; break;
    case kLessOrEqual: result = value <= threshold + tolerance; break;
    case kEqual: result = std::fabs(value - threshold) <= tolerance; break;
    case kNotEqual: result = std::fabs(value - threshold) > tolerance; break;
    default: result = false; break;
    }
    // While the condition keeps holding, later frames return false until one fails it again.
    const bool fires = result && !lastResult;
    lastResult = result;
    return fires;
}

} // namespace Core::Services
