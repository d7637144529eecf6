#pragma once

#include "core/projects/ProjectSectionRecords.h"

#include <QJsonObject>

namespace Core::Models {

// JSON forms of the "transmit" section and of its messages, auto-response rules and sequence
// steps. The transmit page's message list files use the same message objects.

TransmitConfig transmitFromJson(const QJsonObject& json);
QJsonObject transmitToJson(const TransmitConfig& transmit);
TransmitMessageConfig transmitMessageFromJson(const QJsonObject& json);
QJsonObject transmitMessageToJson(const TransmitMessageConfig& message);
AutoResponseRule autoResponseRuleFromJson(const QJsonObject& json);
QJsonObject autoResponseRuleToJson(const AutoResponseRule& rule);
SequenceStep sequenceStepFromJson(const QJsonObject& json);
QJsonObject sequenceStepToJson(const SequenceStep& step);

} // namespace Core::Models
