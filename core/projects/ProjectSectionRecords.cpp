/*
 * Gives each section record an equality built from std::tie over its fields, so two records
 * compare as tuples, member by member, stopping at the first difference. Nested records compare
 * through these same operators: a connection's channels use ProjectChannelConfig's ==, a filter
 * config's rules use FilterRuleConfig's ==, and diagnostics presets use EcuPreset's ==. The !=
 * operators in the header negate these.
 */
#include "core/projects/DiagnosticsConfig.h"
#include "core/projects/ProjectSectionRecords.h"

#include <tuple>

// Field-by-field comparisons, so that a section read back from its file can be checked against
// what was written and a page can tell whether its state differs from the project's.
namespace Core::Models {

// Both tie lists must name the same fields in the same order; a field added to a struct but not to
// its lists lets two records that differ in it still compare equal.
bool TransmitMessageConfig::operator==(const TransmitMessageConfig& o) const
{
    return std::tie(id, name, canId, data, channel, cyclic, interval, remote, extended, canFd, brs) ==
           std::tie(o.id, o.name, o.canId, o.data, o.channel, o.cyclic, o.interval, o.remote, o.extended, o.canFd,
                    o.brs);
}

bool AutoResponseRule::operator==(const AutoResponseRule& o) const
{
    return std::tie(name, enabled, rxChannel, rxId, rxExtended, match, txChannel, txId, txExtended, txData,
                    delayMs) == std::tie(o.name, o.enabled, o.rxChannel, o.rxId, o.rxExtended, o.match, o.txChannel,
                                         o.txId, o.txExtended, o.txData, o.delayMs);
}

bool SequenceStep::operator==(const SequenceStep& o) const
{
    return std::tie(enabled, name, channel, canId, extended, remote, canFd, brs, data, delayMs) ==
           std::tie(o.enabled, o.name, o.channel, o.canId, o.extended, o.remote, o.canFd, o.brs, o.data, o.delayMs);
}

bool EcuPreset::operator==(const EcuPreset& o) const
{
    return std::tie(name, channel, requestId, responseId, functionalId, extendedId, p2TimeoutMs, txPadding, padByte,
                    fcBlockSize, fcStMin, nBsMs, nCrMs) ==
           std::tie(o.name, o.channel, o.requestId, o.responseId, o.functionalId, o.extendedId, o.p2TimeoutMs,
                    o.txPadding, o.padByte, o.fcBlockSize, o.fcStMin, o.nBsMs, o.nCrMs);
}

bool DiagnosticsConfig::operator==(const DiagnosticsConfig& o) const
{
    // The preset returned by current() is compared first on both sides, and && skips the tie when
    // it already differs; presets holds EcuPreset records, so that part uses the operator above.
    return current() == o.current() &&
           std::tie(presets, didPresets, testerPresentMs, useSeedKeyDll, seedKeyDll, seedKeyOptions) ==
               std::tie(o.presets, o.didPresets, o.testerPresentMs, o.useSeedKeyDll, o.seedKeyDll, o.seedKeyOptions);
}

bool ProjectChannelConfig::operator==(const ProjectChannelConfig& o) const
{
    // Every field is compared, including those channelToJson leaves out, so a channel with canFd
    // false and a dataBaudRate other than 2000000 does not equal its own copy read back from JSON.
    return std::tie(channelId, busType, enabled, baudRate, channelIndex, linMaster, terminator, linShowNoResponse,
                    samplePoint, prescaler, propSeg, phaseSeg1, phaseSeg2, sjw, canFd, dataBaudRate, dataPrescaler,
                    dataPhaseSeg1, dataPhaseSeg2, dataSjw, rxFilterOn, rxFilterMode, rxFilterIds) ==
           std::tie(o.channelId, o.busType, o.enabled, o.baudRate, o.channelIndex, o.linMaster, o.terminator,
                    o.linShowNoResponse, o.samplePoint, o.prescaler, o.propSeg, o.phaseSeg1, o.phaseSeg2, o.sjw,
                    o.canFd, o.dataBaudRate, o.dataPrescaler, o.dataPhaseSeg1, o.dataPhaseSeg2, o.dataSjw,
                    o.rxFilterOn, o.rxFilterMode, o.rxFilterIds);
}

bool HardwareConnectionConfig::operator==(const HardwareConnectionConfig& o) const
{
    // channels compares as a QVector: equal sizes, then each pair in order, so the same channels
    // in another order are unequal.
    return std::tie(id, vendor, deviceId, deviceName, channels, autoConnect) ==
           std::tie(o.id, o.vendor, o.deviceId, o.deviceName, o.channels, o.autoConnect);
}

bool FilterRuleConfig::operator==(const FilterRuleConfig& o) const
{
    return std::tie(id, name, type, idMin, idMax, channels, enabled) ==
           std::tie(o.id, o.name, o.type, o.idMin, o.idMax, o.channels, o.enabled);
}

bool FilterConfig::operator==(const FilterConfig& o) const
{
    // rules is order-sensitive in the same way, element by element.
    return std::tie(enabled, rules, quickId, quickBus, quickDir, advancedExpr) ==
           std::tie(o.enabled, o.rules, o.quickId, o.quickBus, o.quickDir, o.advancedExpr);
}

bool LayoutConfig::operator==(const LayoutConfig& o) const
{
    // geometry compares through QRect's own equality, so a one-pixel move alone makes two layouts
    // differ.
    return std::tie(windowState, geometry, leftDockVisible, leftDockWidth, rightDockVisible, rightDockWidth,
                    bottomDockVisible, bottomDockHeight, theme, language) ==
           std::tie(o.windowState, o.geometry, o.leftDockVisible, o.leftDockWidth, o.rightDockVisible,
                    o.rightDockWidth, o.bottomDockVisible, o.bottomDockHeight, o.theme, o.language);
}

bool TransmitConfig::operator==(const TransmitConfig& o) const
{
    // linScheduleCustom compares as a whole QJsonObject with its nested values; messages, autoresp
    // and sequence compare element-wise through the operators above.
    return std::tie(messages, autoresp, sequence, sequenceLoops, linSchedule, linScheduleCustom) ==
           std::tie(o.messages, o.autoresp, o.sequence, o.sequenceLoops, o.linSchedule, o.linScheduleCustom);
}

bool LoggingConfig::operator==(const LoggingConfig& o) const
{
    // filenamePattern is compared as text, so two patterns that produce the same names still
    // differ.
    return std::tie(enabled, format, directory, autoStart, filenamePattern) ==
           std::tie(o.enabled, o.format, o.directory, o.autoStart, o.filenamePattern);
}

} // namespace Core::Models
