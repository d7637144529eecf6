#pragma once

#include "core/projects/DiagnosticsConfig.h"
#include "core/projects/ProjectSectionRecords.h"
#include "core/scripting/OrchestrationRule.h"

#include <QJsonObject>
#include <QStringList>
#include <QVector>

#include <vector>

namespace Core::Models {

// JSON forms of the workspace file's sections and of the objects nested in them. Readers never
// fail: a missing or mistyped value takes its default. Writers always write the keys a reader
// needs and leave out optional ones that hold nothing.

QVector<HardwareConnectionConfig> hardwareFromJson(const QJsonObject& json);
QJsonObject hardwareToJson(const QVector<HardwareConnectionConfig>& hardware);
HardwareConnectionConfig hardwareConnectionFromJson(const QJsonObject& json);
QJsonObject hardwareConnectionToJson(const HardwareConnectionConfig& connection);
ProjectChannelConfig channelFromJson(const QJsonObject& json);
QJsonObject channelToJson(const ProjectChannelConfig& channel);

FilterConfig filtersFromJson(const QJsonObject& json);
QJsonObject filtersToJson(const FilterConfig& filters);
FilterRuleConfig filterRuleFromJson(const QJsonObject& json);
QJsonObject filterRuleToJson(const FilterRuleConfig& rule);

LayoutConfig layoutFromJson(const QJsonObject& json);
QJsonObject layoutToJson(const LayoutConfig& layout);

LoggingConfig loggingFromJson(const QJsonObject& json);
QJsonObject loggingToJson(const LoggingConfig& logging);

DiagnosticsConfig diagnosticsFromJson(const QJsonObject& json);
QJsonObject diagnosticsToJson(const DiagnosticsConfig& diagnostics);
EcuPreset ecuPresetFromJson(const QJsonObject& json);
QJsonObject ecuPresetToJson(const EcuPreset& preset);

QVector<DatabaseRef> databasesFromJson(const QJsonObject& json);
QJsonObject databasesToJson(const QVector<DatabaseRef>& databases);

QStringList scriptsFromJson(const QJsonObject& json);
QJsonObject scriptsToJson(const QStringList& scripts);

std::vector<Core::Scripting::OrchestrationRule> orchestrationFromJson(const QJsonObject& json);
QJsonObject orchestrationToJson(const std::vector<Core::Scripting::OrchestrationRule>& rules);

} // namespace Core::Models
