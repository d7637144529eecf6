#pragma once

#include "core/databases/DbcMessage.h"
#include "core/databases/DecodedFrame.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Services {

// The message monitor's texts for a frame that a DBC message describes.

// The message name; empty for a null message.
QString dbcMessageName(const DbcMessage* message);

// "name=value unit; name=description; …(+n)": the first maxSignals of the signals the frame
// carries (a multiplexed message shows only its present page, see DbcActiveSignals.h), and how
// many more of them there are. Empty for a null message, a message without signals or maxSignals
// below 1.
QString dbcSignalSummary(const DbcMessage* message, const std::vector<uint8_t>& data, int maxSignals);

// The same line from values the signal decoder made already: `values` holds one entry per
// signal of the message (DecodedFrame::values); a list of another length gives an empty string.
QString dbcSignalSummary(const DbcMessage* message, const DecodedValues& values, int maxSignals);
// The same line in UTF-8, added to the end of `out` (nothing for an empty line): what the message
// monitor's rows hold.
void appendDbcSignalSummary(std::string& out, const DbcMessage* message, const DecodedValues& values, int maxSignals);

// One signal: its value description when one matches the raw value, else the physical value
// with four significant digits and the unit.
QString dbcSignalText(const DbcSignal& signal, const std::vector<uint8_t>& data);
QString dbcSignalText(const DbcSignal& signal, const DecodedSignalValue& value);

}  // namespace Core::Services
