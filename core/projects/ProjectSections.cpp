/*
 * Converts every workspace section record, and the records nested in it, to and from QJsonObject,
 * one reader and writer pair per type; section pairs call the nested pairs through records and
 * toArray: hardware to connection to channel, filters to rule, diagnostics to ECU preset. Each
 * reader starts from a default-constructed record and passes that record's own field as the
 * fallback, so a key absent from the JSON keeps the default from ProjectSectionRecords.h. Several
 * writers omit keys in states where those fields are unused, and reading back restores defaults.
 * Filter rule identifiers travel as hexadecimal text, other identifiers as non-negative numbers.
 */
#include "core/projects/ProjectSections.h"

#include "core/projects/JsonFields.h"

#include <QJsonArray>

namespace Core::Models {

using namespace JsonFields;

namespace {

// Unsigned 32-bit values are written as non-negative numbers (a JSON number is a double, which
// holds every uint32 exactly).
QJsonValue unsignedValue(uint32_t value)
{
    // Casting to qint64 picks QJsonValue's 64-bit constructor, so 0x80000000 is written as
    // 2147483648 and stays non-negative.
    return QJsonValue(static_cast<qint64>(value));
}

// Filter rule identifiers are stored as texts in the C convention ("0x" hexadecimal, a leading 0
// octal, else decimal).
uint32_t identifierText(const QJsonObject& json, const QString& key, const QString& fallbackText, uint32_t fallback)
{
    bool ok = false;
    // Base 0 lets toUInt choose the base from the prefix: "0x7FF" gives 2047, "010" gives 8, "255"
    // gives 255; a text toUInt rejects, such as "abc", leaves ok false and the numeric fallback is
    // used.
    const uint32_t value = text(json, key, fallbackText).toUInt(&ok, 0);
    return ok ? value : fallback;
}

QString identifierToText(uint32_t value)
{
    // arg writes lower-case hexadecimal and toUpper then raises the whole text, prefix included:
    // 2047 becomes "0x7ff" and then "0X7FF".
    return QStringLiteral("0x%1").arg(value, 0, 16).toUpper();
}

QJsonArray textArray(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

QStringList texts(const QJsonArray& array)
{
    QStringList result;
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        // Non-string elements become empty strings rather than being dropped, so the list keeps
        // the array's length and order: ["CAN1", 5] reads as ["CAN1", ""].
        result.append(element.isString() ? element.toString() : QString());
    }
    return result;
}

bool hasCustomTiming(const ProjectChannelConfig& c)
{
    // Any one of the six being non-zero counts as custom timing; channelToJson then writes all
    // six, and when all are zero it writes none and the reader's zero defaults return.
    return c.samplePoint != 0 || c.prescaler != 0 || c.propSeg != 0 || c.phaseSeg1 != 0 || c.phaseSeg2 != 0 ||
           c.sjw != 0;
}

} // namespace

// The hardware section keeps its connections under "connections"; each element goes through
// hardwareConnectionFromJson.
QVector<HardwareConnectionConfig> hardwareFromJson(const QJsonObject& json)
{
    return records<HardwareConnectionConfig>(array(json, "connections"), hardwareConnectionFromJson);
}

QJsonObject hardwareToJson(const QVector<HardwareConnectionConfig>& hardware)
{
    return {{"connections", toArray(hardware, hardwareConnectionToJson)}};
}

HardwareConnectionConfig hardwareConnectionFromJson(const QJsonObject& json)
{
    HardwareConnectionConfig c;
    c.id = text(json, "id");
    c.vendor = text(json, "vendor");
    c.deviceId = text(json, "deviceId");
    c.deviceName = text(json, "deviceName");
    c.autoConnect = flag(json, "autoConnect", c.autoConnect);
    c.channels = records<ProjectChannelConfig>(array(json, "channels"), channelFromJson);
    return c;
}

QJsonObject hardwareConnectionToJson(const HardwareConnectionConfig& c)
{
    return {{"id", c.id},
            {"vendor", c.vendor},
            {"deviceId", c.deviceId},
            {"deviceName", c.deviceName},
            {"autoConnect", c.autoConnect},
            {"channels", toArray(c.channels, channelToJson)}};
}

ProjectChannelConfig channelFromJson(const QJsonObject& json)
{
    ProjectChannelConfig c;
    c.channelId = text(json, "channelId");
    c.busType = text(json, "busType");
    c.enabled = flag(json, "enabled", c.enabled);
    c.baudRate = integer(json, "baudRate", c.baudRate);
    c.channelIndex = integer(json, "channelIndex", c.channelIndex);
    c.linMaster = flag(json, "linMaster", c.linMaster);
    c.terminator = flag(json, "terminator", c.terminator);
    c.linShowNoResponse = flag(json, "linShowNoResponse", c.linShowNoResponse);
    c.samplePoint = uint16(json, "samplePoint", c.samplePoint);
    c.prescaler = uint8(json, "prescaler", c.prescaler);
    c.propSeg = uint8(json, "propSeg", c.propSeg);
    c.phaseSeg1 = uint8(json, "phaseSeg1", c.phaseSeg1);
    c.phaseSeg2 = uint8(json, "phaseSeg2", c.phaseSeg2);
    c.sjw = uint8(json, "sjw", c.sjw);
    c.canFd = flag(json, "canFd", c.canFd);
    c.dataBaudRate = integer(json, "dataBaudRate", c.dataBaudRate);
    c.dataPrescaler = uint8(json, "dataPrescaler", c.dataPrescaler);
    c.dataPhaseSeg1 = uint8(json, "dataPhaseSeg1", c.dataPhaseSeg1);
    c.dataPhaseSeg2 = uint8(json, "dataPhaseSeg2", c.dataPhaseSeg2);
    c.dataSjw = uint8(json, "dataSjw", c.dataSjw);
    // rxFilter is a nested object; its three values are read from it, not from the channel object
    // itself.
    const QJsonObject rxFilter = object(json, "rxFilter");
    c.rxFilterOn = flag(rxFilter, "on", c.rxFilterOn);
    // Only a stored 2 survives; 0, 3, a missing value or anything else becomes 1, so the field
    // always holds 1 or 2.
    c.rxFilterMode = integer(rxFilter, "mode", 1) == 2 ? 2 : 1;
    c.rxFilterIds = text(rxFilter, "ids");
    return c;
}

QJsonObject channelToJson(const ProjectChannelConfig& c)
{
    QJsonObject json{{"channelId", c.channelId},
                     {"busType", c.busType},
                     {"enabled", c.enabled},
                     {"baudRate", c.baudRate},
                     {"channelIndex", c.channelIndex},
                     {"linMaster", c.linMaster}};
    // terminator and linShowNoResponse are written only when true; an absent key reads back as
    // false, their default.
    if (c.terminator) {
        json.insert("terminator", true);
    }
    if (c.linShowNoResponse) {
        json.insert("linShowNoResponse", true);
    }
    if (hasCustomTiming(c)) {
        json.insert("samplePoint", c.samplePoint);
        json.insert("prescaler", c.prescaler);
        json.insert("propSeg", c.propSeg);
        json.insert("phaseSeg1", c.phaseSeg1);
        json.insert("phaseSeg2", c.phaseSeg2);
        json.insert("sjw", c.sjw);
    }
    // The data-phase keys are written only for CAN FD channels; for a channel with canFd false,
    // dataBaudRate and the data timing come back as their defaults when read.
    if (c.canFd) {
        json.insert("canFd", true);
        json.insert("dataBaudRate", c.dataBaudRate);
        // dataPrescaler 0 marks no custom data timing, so the other three data fields are left out
        // with it.
        if (c.dataPrescaler != 0) {
            json.insert("dataPrescaler", c.dataPrescaler);
            json.insert("dataPhaseSeg1", c.dataPhaseSeg1);
            json.insert("dataPhaseSeg2", c.dataPhaseSeg2);
            json.insert("dataSjw", c.dataSjw);
        }
    }
    // The rxFilter object is left out when the filter is off and has no ids; mode is then not
    // stored, so a mode of 2 in that state reads back as 1.
    if (c.rxFilterOn || !c.rxFilterIds.isEmpty()) {
        json.insert("rxFilter", QJsonObject{{"on", c.rxFilterOn}, {"mode", c.rxFilterMode}, {"ids", c.rxFilterIds}});
    }
    return json;
}

FilterConfig filtersFromJson(const QJsonObject& json)
{
    FilterConfig f;
    f.enabled = flag(json, "enabled", f.enabled);
    f.rules = records<FilterRuleConfig>(array(json, "rules"), filterRuleFromJson);
    f.quickId = text(json, "quickId");
    f.quickBus = text(json, "quickBus");
    f.quickDir = text(json, "quickDir");
    f.advancedExpr = text(json, "advancedExpr");
    return f;
}

QJsonObject filtersToJson(const FilterConfig& f)
{
    // Every filter key is written, empty texts included.
    return {{"enabled", f.enabled},   {"rules", toArray(f.rules, filterRuleToJson)},
            {"quickId", f.quickId},   {"quickBus", f.quickBus},
            {"quickDir", f.quickDir}, {"advancedExpr", f.advancedExpr}};
}

FilterRuleConfig filterRuleFromJson(const QJsonObject& json)
{
    FilterRuleConfig r;
    r.id = text(json, "id");
    r.name = text(json, "name");
    r.type = text(json, "type", r.type);
    r.enabled = flag(json, "enabled", r.enabled);
    // The fallbacks match FilterRuleConfig's defaults, so a missing or unparsable bound gives the
    // range 0 to 0x7FF.
    r.idMin = identifierText(json, "idMin", QStringLiteral("0"), 0);
    r.idMax = identifierText(json, "idMax", QStringLiteral("0x7FF"), 0x7FF);
    r.channels = texts(array(json, "channels"));
    return r;
}

QJsonObject filterRuleToJson(const FilterRuleConfig& r)
{
    return {{"id", r.id},
            {"name", r.name},
            {"type", r.type},
            {"enabled", r.enabled},
            {"idMin", identifierToText(r.idMin)},
            {"idMax", identifierToText(r.idMax)},
            {"channels", textArray(r.channels)}};
}

LayoutConfig layoutFromJson(const QJsonObject& json)
{
    LayoutConfig l;
    l.windowState = text(json, "windowState", l.windowState);
    const QJsonObject geometry = object(json, "geometry");
    // Each rectangle coordinate falls back on its own, so a geometry holding only x and y keeps
    // width 1600 and height 900.
    l.geometry = QRect(integer(geometry, "x", l.geometry.x()), integer(geometry, "y", l.geometry.y()),
                       integer(geometry, "width", l.geometry.width()),
                       integer(geometry, "height", l.geometry.height()));
    const QJsonObject docks = object(json, "docks");
    // The dock settings sit two levels deep, under docks and then left, right or bottom;
    // layoutToJson builds the same nesting.
    const QJsonObject left = object(docks, "left");
    const QJsonObject right = object(docks, "right");
    const QJsonObject bottom = object(docks, "bottom");
    l.leftDockVisible = flag(left, "visible", l.leftDockVisible);
    l.leftDockWidth = integer(left, "width", l.leftDockWidth);
    l.rightDockVisible = flag(right, "visible", l.rightDockVisible);
    l.rightDockWidth = integer(right, "width", l.rightDockWidth);
    l.bottomDockVisible = flag(bottom, "visible", l.bottomDockVisible);
    l.bottomDockHeight = integer(bottom, "height", l.bottomDockHeight);
    l.theme = text(json, "theme", l.theme);
    l.language = text(json, "language", l.language);
    return l;
}

QJsonObject layoutToJson(const LayoutConfig& l)
{
    const QJsonObject geometry{{"x", l.geometry.x()},
                               {"y", l.geometry.y()},
                               {"width", l.geometry.width()},
                               {"height", l.geometry.height()}};
    const QJsonObject docks{
        {"left", QJsonObject{{"visible", l.leftDockVisible}, {"width", l.leftDockWidth}}},
        {"right", QJsonObject{{"visible", l.rightDockVisible}, {"width", l.rightDockWidth}}},
        {"bottom", QJsonObject{{"visible", l.bottomDockVisible}, {"height", l.bottomDockHeight}}}};
    return {{"windowState", l.windowState},
            {"geometry", geometry},
            {"docks", docks},
            {"theme", l.theme},
            {"language", l.language}};
}

LoggingConfig loggingFromJson(const QJsonObject& json)
{
    LoggingConfig l;
    l.enabled = flag(json, "enabled", l.enabled);
    l.format = text(json, "format", l.format);
    l.directory = text(json, "directory");
    l.autoStart = flag(json, "autoStart", l.autoStart);
    l.filenamePattern = text(json, "filenamePattern", l.filenamePattern);
    return l;
}

QJsonObject loggingToJson(const LoggingConfig& l)
{
    return {{"enabled", l.enabled},
            {"format", l.format},
            {"directory", l.directory},
            {"autoStart", l.autoStart},
            {"filenamePattern", l.filenamePattern}};
}

DiagnosticsConfig diagnosticsFromJson(const QJsonObject& json)
{
    DiagnosticsConfig d;
    // current() is assigned through the reference it returns, so the preset read from the
    // "current" object replaces it.
    d.current() = ecuPresetFromJson(object(json, "current"));
    d.presets = records<EcuPreset>(array(json, "presets"), ecuPresetFromJson);
    for (const QJsonValue& element : array(json, "didPresets")) {
        const QJsonObject entry = element.toObject();
        // A non-object element converts to an empty object, so it still adds a preset with did 0;
        // no element is skipped.
        d.didPresets.append(DidPreset{uint16(entry, "did", 0), text(entry, "name")});
    }
    d.testerPresentMs = static_cast<int32_t>(number(json, "testerPresentMs", d.testerPresentMs));
    d.seedKeyDll = text(json, "seedKeyDll");
    // A switch without a library to use is off.
    d.useSeedKeyDll = !d.seedKeyDll.isEmpty() && flag(json, "useSeedKeyDll", false);
    d.seedKeyOptions = text(json, "seedKeyOptions");
    return d;
}

QJsonObject diagnosticsToJson(const DiagnosticsConfig& d)
{
    QJsonArray didPresets;
    for (const DidPreset& preset : d.didPresets) {
        didPresets.append(QJsonObject{{"did", preset.did}, {"name", preset.name}});
    }
    QJsonObject json{{"current", ecuPresetToJson(d.current())},
                     {"presets", toArray(d.presets, ecuPresetToJson)},
                     {"didPresets", didPresets},
                     {"testerPresentMs", d.testerPresentMs}};
    // The library, its switch and its options are written only with a library path, and options
    // only when non-empty; options held without a library are not written, though
    // diagnosticsFromJson reads them regardless.
    if (!d.seedKeyDll.isEmpty()) {
        json.insert("seedKeyDll", d.seedKeyDll);
        json.insert("useSeedKeyDll", d.useSeedKeyDll);
        if (!d.seedKeyOptions.isEmpty()) {
            json.insert("seedKeyOptions", d.seedKeyOptions);
        }
    }
    return json;
}

EcuPreset ecuPresetFromJson(const QJsonObject& json)
{
    EcuPreset p;
    p.name = text(json, "name");
    p.channel = integer(json, "channel", p.channel);
    // The three identifiers arrive as numbers written by unsignedValue and are cast back to
    // uint32_t.
    p.requestId = static_cast<uint32_t>(number(json, "requestId", p.requestId));
    p.responseId = static_cast<uint32_t>(number(json, "responseId", p.responseId));
    p.functionalId = static_cast<uint32_t>(number(json, "functionalId", p.functionalId));
    p.extendedId = flag(json, "extendedId", p.extendedId);
    p.p2TimeoutMs = static_cast<int32_t>(number(json, "p2TimeoutMs", p.p2TimeoutMs));
    p.txPadding = flag(json, "txPadding", p.txPadding);
    p.padByte = uint8(json, "padByte", p.padByte);
    p.fcBlockSize = uint8(json, "fcBlockSize", p.fcBlockSize);
    p.fcStMin = uint8(json, "fcStMin", p.fcStMin);
    p.nBsMs = uint16(json, "nBsMs", p.nBsMs);
    p.nCrMs = uint16(json, "nCrMs", p.nCrMs);
    return p;
}

QJsonObject ecuPresetToJson(const EcuPreset& p)
{
    QJsonObject json{{"channel", p.channel},
                     {"requestId", unsignedValue(p.requestId)},
                     {"responseId", unsignedValue(p.responseId)},
                     {"functionalId", unsignedValue(p.functionalId)},
                     {"extendedId", p.extendedId},
                     {"p2TimeoutMs", p.p2TimeoutMs},
                     {"txPadding", p.txPadding},
                     {"padByte", p.padByte},
                     {"fcBlockSize", p.fcBlockSize},
                     {"fcStMin", p.fcStMin},
                     {"nBsMs", p.nBsMs},
                     {"nCrMs", p.nCrMs}};
    // Every identifier and timing key is always written; only name is left out, when empty.
    if (!p.name.isEmpty()) {
        json.insert("name", p.name);
    }
    return json;
}

QVector<DatabaseRef> databasesFromJson(const QJsonObject& json)
{
    QVector<DatabaseRef> result;
    // Entries are kept in order even with an empty path, unlike the scripts list below.
    for (const QJsonValue& element : array(json, "dbc")) {
        const QJsonObject entry = element.toObject();
        result.append(DatabaseRef{text(entry, "path"), texts(array(entry, "channels"))});
    }
    return result;
}

QJsonObject databasesToJson(const QVector<DatabaseRef>& databases)
{
    QJsonArray list;
    for (const DatabaseRef& ref : databases) {
        list.append(QJsonObject{{"path", ref.path}, {"channels", textArray(ref.channels)}});
    }
    // The list is stored under "dbc"; each entry keeps its channels list, where empty means every
    // channel.
    return {{"dbc", list}};
}

QStringList scriptsFromJson(const QJsonObject& json)
{
    QStringList result;
    for (const QJsonValue& element : array(json, "files")) {
        const QString path = text(element.toObject(), "path");
        // Entries with an empty or missing path are dropped: [{"path":"a"}, {}] reads as ["a"].
        if (!path.isEmpty()) {
            result.append(path);
        }
    }
    return result;
}

QJsonObject scriptsToJson(const QStringList& scripts)
{
    QJsonArray files;
    for (const QString& path : scripts) {
        files.append(QJsonObject{{"path", path}});
    }
    // Each path is wrapped in an object with a path key, the form scriptsFromJson reads.
    return {{"files", files}};
}

std::vector<Core::Scripting::OrchestrationRule> orchestrationFromJson(const QJsonObject& json)
{
    std::vector<Core::Scripting::OrchestrationRule> rules;
    for (const QJsonValue& element : array(json, "rules")) {
        const QJsonObject item = element.toObject();
        // Each rule starts default-constructed, so integer and byte fallbacks take its own values;
        // triggerId and actionId fall back to 0 instead.
        Core::Scripting::OrchestrationRule rule;
        rule.name = text(item, "name").toStdString();
        rule.triggerChannel = text(item, "triggerChannel").toStdString();
        rule.triggerId = static_cast<uint32_t>(number(item, "triggerId", 0));
        rule.byteIndex = integer(item, "byteIndex", rule.byteIndex);
        rule.byteMask = uint8(item, "byteMask", rule.byteMask);
        rule.byteValue = uint8(item, "byteValue", rule.byteValue);
        rule.signalName = text(item, "signalName").toStdString();
        rule.op = integer(item, "op", rule.op);
        rule.threshold = item.value("threshold").toDouble(rule.threshold);
        rule.actionChannel = text(item, "actionChannel").toStdString();
        rule.actionId = static_cast<uint32_t>(number(item, "actionId", 0));
        // actionData is hexadecimal text; fromHex skips characters that are not hex digits, so the
        // writer's spaced form reads back: "01 AB" gives the bytes 0x01 and 0xAB.
        const QByteArray data = QByteArray::fromHex(text(item, "actionData").toLatin1());
        rule.actionData.assign(data.begin(), data.end());
        rule.origin = integer(item, "origin", rule.origin);
        rules.push_back(std::move(rule));
    }
    return rules;
}

QJsonObject orchestrationToJson(const std::vector<Core::Scripting::OrchestrationRule>& rules)
{
    QJsonArray list;
    for (const Core::Scripting::OrchestrationRule& rule : rules) {
        // The byte vector is viewed as chars to build a QByteArray, with its size narrowed to int;
        // toHex(' ') below then writes space-separated upper-case pairs.
        const QByteArray data(reinterpret_cast<const char*>(rule.actionData.data()),
                              static_cast<int>(rule.actionData.size()));
        list.append(QJsonObject{{"name", QString::fromStdString(rule.name)},
                                {"triggerChannel", QString::fromStdString(rule.triggerChannel)},
                                {"triggerId", unsignedValue(rule.triggerId)},
                                {"byteIndex", rule.byteIndex},
                                {"byteMask", rule.byteMask},
                                {"byteValue", rule.byteValue},
                                {"signalName", QString::fromStdString(rule.signalName)},
                                {"op", rule.op},
                                {"threshold", rule.threshold},
                                {"actionChannel", QString::fromStdString(rule.actionChannel)},
                                {"actionId", unsignedValue(rule.actionId)},
                                {"actionData", QString::fromLatin1(data.toHex(' ').toUpper())},
                                {"origin", rule.origin}});
    }
    // The rules go under "rules", in vector order, the key orchestrationFromJson reads.
    return {{"rules", list}};
}

} // namespace Core::Models
