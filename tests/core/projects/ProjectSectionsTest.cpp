/*
 * Checks each project section's JSON writer and reader pair: which keys a writer puts out, how a
 * reader falls back to defaults on absent, mistyped or out-of-range values, and which values
 * survive a write followed by a read. Most tests run a table of cases under SCOPED_TRACE, so a
 * failing row is named in the output. The two helpers turn JSON text into an object and list an
 * object's keys in a fixed order.
 */
#include "core/projects/ProjectSections.h"
#include "core/projects/TransmitSection.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

using namespace Core::Models;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object, so such
// a row reads like "{}".
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Sorted so key lists compare with expected lists that are sorted the same way, whatever order
// keys() returns.
QStringList keys(const QJsonObject& object)
{
    QStringList result = object.keys();
    result.sort();
    return result;
}

} // namespace

TEST(ProjectSections, ChannelKeysWrittenOnlyWhenTheyHoldSomething)
{
    ProjectChannelConfig plain;
    ProjectChannelConfig onlySjw;
    onlySjw.sjw = 1;
    ProjectChannelConfig fdWithoutDataTiming;
    fdWithoutDataTiming.canFd = true;
    fdWithoutDataTiming.dataPhaseSeg1 = 7;
    ProjectChannelConfig fdWithDataTiming = fdWithoutDataTiming;
    fdWithDataTiming.dataPrescaler = 1;
    ProjectChannelConfig filterIdsOnly;
    filterIdsOnly.rxFilterIds = "0x100";
    ProjectChannelConfig flags;
    flags.terminator = true;
    flags.linShowNoResponse = true;

    // Keys written for a default channel; each case adds its extras to these.
    const QStringList base{"baudRate", "busType", "channelId", "channelIndex", "enabled", "linMaster"};
    const QStringList timing{"phaseSeg1", "phaseSeg2", "prescaler", "propSeg", "samplePoint", "sjw"};
    const struct {
        const char* name;
        ProjectChannelConfig channel;
        QStringList extra;
    } cases[] = {
        {"defaults", plain, {}},
        {"one timing value writes all six", onlySjw, timing},
        {"CAN FD without data prescaler", fdWithoutDataTiming, {"canFd", "dataBaudRate"}},
        {"CAN FD with data timing", fdWithDataTiming,
         {"canFd", "dataBaudRate", "dataPhaseSeg1", "dataPhaseSeg2", "dataPrescaler", "dataSjw"}},
        {"filter off but identifiers typed", filterIdsOnly, {"rxFilter"}},
        {"flags", flags, {"linShowNoResponse", "terminator"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected = base + c.extra;
        expected.sort();
        const QJsonObject json = channelToJson(c.channel);
        EXPECT_EQ(keys(json), expected);
        // A round trip is checked only where nothing is dropped: a CAN FD channel without a data
        // prescaler loses its data-phase values on reading.
        if (c.channel.dataPrescaler != 0 || !c.channel.canFd) {
            EXPECT_EQ(channelFromJson(json), c.channel);
        }
    }

    // Data-phase values without a data prescaler are not kept; CAN FD off drops the data rate.
    EXPECT_EQ(channelFromJson(channelToJson(fdWithoutDataTiming)).dataPhaseSeg1, 0);
    // With CAN FD off, a data rate of 8000000 and a data prescaler of 3 do not come back: the
    // reader gives 2000000 and 0.
    ProjectChannelConfig classicWithRate;
    classicWithRate.dataBaudRate = 8000000;
    classicWithRate.dataPrescaler = 3;
    const ProjectChannelConfig back = channelFromJson(channelToJson(classicWithRate));
    EXPECT_EQ(back.dataBaudRate, 2000000);
    EXPECT_EQ(back.dataPrescaler, 0);
    // The rxFilter object is written with the filter off once identifiers are typed; mode 1 is the
    // default mode, as the next test's "{}" row shows.
    EXPECT_EQ(channelToJson(filterIdsOnly).value("rxFilter").toObject(),
              (QJsonObject{{"on", false}, {"mode", 1}, {"ids", "0x100"}}));
}

// Whole-number fields take only JSON numbers that are whole and fit: a string, 1.5 or 3000000000
// leaves baudRate at 500000, and a mode of 3 or "2" or a non-object rxFilter leaves mode 1. Narrow
// fields keep the low bits instead: samplePoint 70000 becomes 4464, -1 becomes 0xFFFF, prescaler
// 300 becomes 44, and a bool prescaler reads as 0.
TEST(ProjectSections, ChannelValuesReadByTheSharedRules)
{
    const struct {
        const char* json;
        int32_t baudRate;
        int32_t filterMode;
        uint16_t samplePoint;
        uint8_t prescaler;
    } cases[] = {
        {"{}", 500000, 1, 0, 0},
        {R"({"baudRate": 125000, "rxFilter": {"mode": 2}})", 125000, 2, 0, 0},
        {R"({"baudRate": "125000", "rxFilter": {"mode": 3}})", 500000, 1, 0, 0},
        {R"({"baudRate": 1.5, "rxFilter": {"mode": "2"}})", 500000, 1, 0, 0},
        {R"({"baudRate": 3000000000, "rxFilter": 7})", 500000, 1, 0, 0},
        {R"({"samplePoint": 70000, "prescaler": 300})", 500000, 1, 70000 & 0xFFFF, 300 & 0xFF},
        {R"({"samplePoint": -1, "prescaler": true})", 500000, 1, 0xFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const ProjectChannelConfig channel = channelFromJson(parse(c.json));
        EXPECT_EQ(channel.baudRate, c.baudRate);
        EXPECT_EQ(channel.rxFilterMode, c.filterMode);
        EXPECT_EQ(channel.samplePoint, c.samplePoint);
        EXPECT_EQ(channel.prescaler, c.prescaler);
        // linMaster is true in every row, whatever else the object holds.
        EXPECT_TRUE(channel.linMaster);
    }
}

// Identifiers are read only from strings, with the base taken from the prefix: "0100" is octal 64,
// "0x100" and "0X100" hex. "099" is no valid octal and 4294967296 exceeds 32 bits, so both fall
// back, as do empty and non-numeric texts, to 0 and 0x7FF.
TEST(ProjectSections, FilterRuleIdentifierTexts)
{
    const struct {
        const char* json;
        uint32_t idMin;
        uint32_t idMax;
    } cases[] = {
        {"{}", 0, 0x7FF},
        {R"({"idMin": "100", "idMax": 1023})", 100, 0x7FF},  // a number is not a text
        {R"({"idMin": "0100", "idMax": "0x100"})", 64, 0x100},
        {R"({"idMin": "0X100", "idMax": "0X1FFFFFFF"})", 0x100, 0x1FFFFFFF},
        {R"({"idMin": "", "idMax": ""})", 0, 0x7FF},
        {R"({"idMin": "abc", "idMax": "0xZZ"})", 0, 0x7FF},
        {R"({"idMin": "099", "idMax": "4294967296"})", 0, 0x7FF},  // not octal; beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const FilterRuleConfig rule = filterRuleFromJson(parse(c.json));
        EXPECT_EQ(rule.idMin, c.idMin);
        EXPECT_EQ(rule.idMax, c.idMax);
    }

    // The writer uses an upper-case 0X prefix and upper-case digits: 0x1A is written "0X1A", zero
    // "0X0".
    FilterRuleConfig rule;
    rule.idMin = 0x1A;
    const QJsonObject json = filterRuleToJson(rule);
    EXPECT_EQ(json.value("idMin").toString(), "0X1A");
    EXPECT_EQ(json.value("idMax").toString(), "0X7FF");
    EXPECT_EQ(filterRuleToJson(FilterRuleConfig{}).value("idMin").toString(), "0X0");

    // Absent type and enabled default to "pass" and true; a non-string channel entry keeps its
    // place as an empty string.
    const FilterRuleConfig bare = filterRuleFromJson(parse(R"({"channels": ["CAN1", 5]})"));
    EXPECT_EQ(bare.type, "pass");
    EXPECT_TRUE(bare.enabled);
    EXPECT_EQ(bare.channels, QStringList({"CAN1", ""}));
}

// Each layout value falls back on its own: a width alone replaces only the width, a geometry given
// as an array is ignored whole, and a bottom height given as text falls back to 200 while the
// right dock's values beside it are kept.
TEST(ProjectSections, LayoutPartsFallBackOnTheirOwn)
{
    const struct {
        const char* json;
        QRect geometry;
        bool rightVisible;
        int32_t rightWidth;
        int32_t bottomHeight;
    } cases[] = {
        {"{}", QRect(100, 100, 1600, 900), true, 300, 200},
        {R"({"geometry": {"width": 1280}})", QRect(100, 100, 1280, 900), true, 300, 200},
        {R"({"geometry": [1, 2], "docks": {"left": {"visible": false}}})", QRect(100, 100, 1600, 900), true, 300,
         200},
        {R"({"docks": {"right": {"visible": false, "width": 10}, "bottom": {"height": "x"}}})",
         QRect(100, 100, 1600, 900), false, 10, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const LayoutConfig layout = layoutFromJson(parse(c.json));
        EXPECT_EQ(layout.geometry, c.geometry);
        EXPECT_EQ(layout.rightDockVisible, c.rightVisible);
        EXPECT_EQ(layout.rightDockWidth, c.rightWidth);
        EXPECT_EQ(layout.bottomDockHeight, c.bottomHeight);
    }
    EXPECT_EQ(layoutFromJson(layoutToJson(LayoutConfig{})), LayoutConfig{});
}

// Fractions are cut toward zero (2016.9 to 2016, 50.7 to 50); a string requestId or 1e300 falls
// back to 0x7E0; padByte 300 keeps its low byte 0x2C but 1.5 falls back to 0xCC; nBsMs 70000 keeps
// its low 16 bits, 4464, and null falls back to 1000.
TEST(ProjectSections, EcuPresetNumbers)
{
    const struct {
        const char* json;
        uint32_t requestId;
        uint8_t padByte;
        int32_t p2;
        uint16_t nBs;
    } cases[] = {
        {"{}", 0x7E0, 0xCC, 1000, 1000},
        {R"({"requestId": 2016.9, "p2TimeoutMs": 50.7})", 2016, 0xCC, 50, 1000},
        {R"({"requestId": "2016", "padByte": 300})", 0x7E0, 0x2C, 1000, 1000},
        {R"({"requestId": 417001713, "nBsMs": 70000})", 417001713, 0xCC, 1000, 70000 & 0xFFFF},
        {R"({"requestId": 1e300, "padByte": 1.5, "nBsMs": null})", 0x7E0, 0xCC, 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const EcuPreset preset = ecuPresetFromJson(parse(c.json));
        EXPECT_EQ(preset.requestId, c.requestId);
        EXPECT_EQ(preset.padByte, c.padByte);
        EXPECT_EQ(preset.p2TimeoutMs, c.p2);
        EXPECT_EQ(preset.nBsMs, c.nBs);
    }

    EcuPreset unnamed;
    // A preset without a name writes no name key and still reads back equal.
    EXPECT_FALSE(ecuPresetToJson(unnamed).contains("name"));
    EXPECT_EQ(ecuPresetFromJson(ecuPresetToJson(unnamed)), unnamed);
    EcuPreset wide;
    wide.requestId = 0xFFFFFFFF;
    // The full 32-bit value survives the trip through a JSON number.
    EXPECT_EQ(ecuPresetFromJson(ecuPresetToJson(wide)).requestId, 0xFFFFFFFFu);
}

// useSeedKeyDll reads true only for a bool true beside a non-empty seedKeyDll; "yes" reads false.
// The seed key keys are written only when a path is present, so options alone write nothing.
TEST(ProjectSections, DiagnosticsSeedKeyKeys)
{
    const struct {
        const char* json;
        bool use;
        QStringList writtenSeedKeys;
    } cases[] = {
        {R"({"useSeedKeyDll": true})", false, {}},
        {R"({"useSeedKeyDll": true, "seedKeyDll": ""})", false, {}},
        {R"({"useSeedKeyDll": true, "seedKeyDll": "/k.so"})", true, {"seedKeyDll", "useSeedKeyDll"}},
        {R"({"useSeedKeyDll": "yes", "seedKeyDll": "/k.so", "seedKeyOptions": "x"})", false,
         {"seedKeyDll", "seedKeyOptions", "useSeedKeyDll"}},
        {R"({"seedKeyOptions": "x"})", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const DiagnosticsConfig config = diagnosticsFromJson(parse(c.json));
        EXPECT_EQ(config.useSeedKeyDll, c.use);
        QStringList seedKeys;
        for (const QString& key : keys(diagnosticsToJson(config))) {
            if (key.startsWith("seedKey") || key == "useSeedKeyDll") {
                seedKeys.append(key);
            }
        }
        EXPECT_EQ(seedKeys, c.writtenSeedKeys);
    }

    // Current index 5 lies outside the two presets, so current() gives a default preset; a
    // non-object preset or DID entry becomes a default one in place, keeping both lists at two;
    // did 70000 keeps its low 16 bits; 2500.9 is cut to 2500.
    const DiagnosticsConfig mixed = diagnosticsFromJson(
        parse(R"({"current": 5, "presets": [7, {"name": "B"}], "didPresets": [{"did": 70000}, "x"],
                  "testerPresentMs": 2500.9})"));
    EXPECT_EQ(mixed.current(), EcuPreset{});
    ASSERT_EQ(mixed.presets.size(), 2);
    EXPECT_EQ(mixed.presets[1].name, "B");
    ASSERT_EQ(mixed.didPresets.size(), 2);
    EXPECT_EQ(mixed.didPresets[0].did, 70000 & 0xFFFF);
    EXPECT_EQ(mixed.didPresets[1], DidPreset{});
    EXPECT_EQ(mixed.testerPresentMs, 2500);
}

TEST(ProjectSections, DatabasesAndScripts)
{
    // A non-object entry becomes a default DatabaseRef in place and a non-string channel an empty
    // string; a "dbc" value that is not an array gives no databases, while an empty list is still
    // written as an empty array.
    const QVector<DatabaseRef> databases =
        databasesFromJson(parse(R"({"dbc": [5, {"path": "a.dbc", "channels": ["CAN1", 2]}]})"));
    ASSERT_EQ(databases.size(), 2);
    EXPECT_EQ(databases[0], DatabaseRef{});
    EXPECT_EQ(databases[1], (DatabaseRef{"a.dbc", {"CAN1", ""}}));
    EXPECT_EQ(databasesToJson({}), (QJsonObject{{"dbc", QJsonArray()}}));
    EXPECT_EQ(databasesFromJson(parse(R"({"dbc": {}})")).size(), 0);

    // Only object entries whose path is a non-empty string are kept; a name-only entry, an empty
    // or numeric path and a bare string are dropped.
    EXPECT_EQ(scriptsFromJson(parse(R"({"files": [{"name": "x"}, {"path": ""}, {"path": 3}, "s.py",
                                                   {"path": "scripts/run.py"}]})")),
              QStringList({"scripts/run.py"}));
    EXPECT_EQ(scriptsFromJson(scriptsToJson({"a.py", "b/c.py"})), QStringList({"a.py", "b/c.py"}));
}

// Without an extended key the flag comes from canId read as hex, with or without a 0x or 0X prefix
// and surrounding spaces: above 0x7FF is extended, so "0x800" and "1ABCD" are and "7FF" is not;
// unreadable or absent text gives false. Any extended key stops the guess, and a non-bool one
// reads false.
TEST(TransmitSection, MessageExtendedFlag)
{
    const struct {
        const char* json;
        bool extended;
    } cases[] = {
        {R"({"canId": "0x800"})", true},
        {R"({"canId": "1ABCD"})", true},
        {R"({"canId": " 0X800 "})", true},
        {R"({"canId": "7FF"})", false},
        {R"({"canId": "0x7ff"})", false},
        {R"({"canId": "hello"})", false},
        {R"({"canId": ""})", false},
        {"{}", false},
        {R"({"canId": "0x800", "extended": false})", false},  // an explicit key wins
        {R"({"canId": "0x100", "extended": true})", true},
        {R"({"canId": "0x800", "extended": "yes"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(transmitMessageFromJson(parse(c.json)).extended, c.extended);
    }
}

TEST(TransmitSection, BitRateSwitchNeedsCanFd)
{
    // brs is kept only beside canFd true; on writing a classic message neither key is written even
    // with brs set.
    EXPECT_FALSE(transmitMessageFromJson(parse(R"({"brs": true})")).brs);
    EXPECT_TRUE(transmitMessageFromJson(parse(R"({"canFd": true, "brs": true})")).brs);

    TransmitMessageConfig classic;
    classic.brs = true;
    const QJsonObject json = transmitMessageToJson(classic);
    EXPECT_FALSE(json.contains("canFd"));
    EXPECT_FALSE(json.contains("brs"));
    EXPECT_EQ(keys(json), QStringList({"canId", "channel", "cyclic", "data", "extended", "id", "interval", "name",
                                       "remote"}));
}

// messages is written even when empty; sequence, sequenceLoops and linScheduleCustom only when
// set, and with them set the whole config round-trips, the custom JSON as given.
TEST(TransmitSection, SectionKeysAndLimits)
{
    TransmitConfig messagesOnly;
    messagesOnly.messages.append(TransmitMessageConfig{});
    EXPECT_EQ(keys(transmitToJson(messagesOnly)), QStringList({"messages"}));
    EXPECT_EQ(transmitToJson(TransmitConfig{}), (QJsonObject{{"messages", QJsonArray()}}));

    TransmitConfig withSequence;
    withSequence.sequence = {SequenceStep{}, SequenceStep{}};
    withSequence.sequenceLoops = 4;
    withSequence.linScheduleCustom = QJsonObject{{"any", QJsonArray{1, "two"}}};
    const QJsonObject json = transmitToJson(withSequence);
    EXPECT_EQ(keys(json), QStringList({"linScheduleCustom", "messages", "sequence", "sequenceLoops"}));
    EXPECT_EQ(transmitFromJson(json), withSequence);

    TransmitConfig emptySequenceWithLoops;
    emptySequenceWithLoops.sequenceLoops = 9;
    // sequenceLoops is not kept without a sequence: 9 reads back as the default 1.
    EXPECT_EQ(transmitFromJson(transmitToJson(emptySequenceWithLoops)).sequenceLoops, 1);

    // sequenceLoops -3 is raised to 0 and a string falls back to 1; delayMs is held between 0 and
    // 600000, so 700000 gives 600000 and -5 gives 0, while 2.5 or an absent delay gives 100.
    const struct {
        const char* json;
        int32_t loops;
        int32_t firstDelay;
    } cases[] = {
        {R"({"sequenceLoops": -3, "sequence": [{"delayMs": 700000}]})", 0, 600000},
        {R"({"sequenceLoops": 2, "sequence": [{"delayMs": -5}]})", 2, 0},
        {R"({"sequenceLoops": "2", "sequence": [{}]})", 1, 100},
        {R"({"sequence": [{"delayMs": 2.5}]})", 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const TransmitConfig config = transmitFromJson(parse(c.json));
        EXPECT_EQ(config.sequenceLoops, c.loops);
        ASSERT_EQ(config.sequence.size(), 1);
        EXPECT_EQ(config.sequence[0].delayMs, c.firstDelay);
    }
}

TEST(TransmitSection, NestedDefaults)
{
    // A numeric rxChannel falls back to "CAN1", leaving a rule equal to the default.
    const AutoResponseRule rule = autoResponseRuleFromJson(parse(R"({"rxChannel": 1})"));
    EXPECT_EQ(rule, AutoResponseRule{});
    EXPECT_EQ(rule.rxChannel, "CAN1");
    EXPECT_EQ(rule.txChannel, "CAN1");
    EXPECT_TRUE(rule.enabled);

    const SequenceStep step = sequenceStepFromJson(QJsonObject{});
    EXPECT_EQ(step.canId, "0x100");
    EXPECT_EQ(step.channel, "CAN1");
    EXPECT_EQ(step.delayMs, 100);
    EXPECT_TRUE(step.enabled);

    // A non-object entry in messages or sequence becomes a default entry in place, and a non-array
    // autoresp gives no rules.
    const TransmitConfig mixed = transmitFromJson(parse(R"({"messages": [1], "autoresp": "x", "sequence": [null]})"));
    ASSERT_EQ(mixed.messages.size(), 1);
    EXPECT_EQ(mixed.messages[0], TransmitMessageConfig{});
    EXPECT_TRUE(mixed.autoresp.isEmpty());
    ASSERT_EQ(mixed.sequence.size(), 1);
    EXPECT_EQ(mixed.sequence[0], SequenceStep{});
}
