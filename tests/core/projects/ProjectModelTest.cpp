/*
 * Tests the Project model apart from its file form: defaults, channel names, setters with the
 * change listener, and the database layer that loads DBC and LDF files, assigns them to channels
 * and looks up messages and frames. A global environment sends every test's log to a temporary
 * folder. The ProjectDatabases fixture writes database files whose names set the order in which
 * databases are searched, and small builders make DBC and LDF text with a chosen message or frame.
 * The lookup tests show which database wins when several apply, J1939 matching by parameter group,
 * LIN event-triggered frames and checksum models, and that loaded data stays valid across other
 * loads and removals.
 */
#include "TarvoPaths.h"
#include "core/projects/Project.h"

#include "support/QtPrinters.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QThread>

#include <string>
#include <vector>

using Core::Models::Project;
using TestSupport::LogCapture;
using TestSupport::TemporaryFolder;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// Every test of this program logs into a folder of its own, never into the user's log.
class LogInTemporaryFolder : public ::testing::Environment {
public:
    // gtest calls SetUp on each registered environment once, before the first test of the run.
    void SetUp() override { TestSupport::startLogInTemporaryFolder(); }
};
// Registered during static initialisation, before RUN_ALL_TESTS starts; gtest takes ownership of
// the environment object.
[[maybe_unused]] ::testing::Environment* const kLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new LogInTemporaryFolder);

// One node N and one eight-byte message with the given name and decimal id, carrying two 8-bit
// signals; LoadsAndRemoves expects this to load as 1 message and 2 signals.
std::string dbcWithMessage(const std::string& name, uint32_t id)
{
    return "VERSION \"\"\n\nBU_: N\n\nBO_ " + std::to_string(id) + " " + name +
           ": 8 N\n SG_ S1 : 0|8@1+ (1,0) [0|255] \"\" N\n SG_ S2 : 8|8@1+ (1,0) [0|255] \"\" N\n";
}

// Given protocol version, master M, slave S and one 8-bit signal Pos; the frame lines go inside
// the Frames block, and extra sections such as event-triggered frames go after it. With one frame
// this loads as 1 frame, 1 signal and 2 nodes.
std::string ldfWithFrames(const std::string& protocolVersion, const std::string& frames,
                          const std::string& eventFrames = std::string())
{
    return "LIN_description_file;\nLIN_protocol_version = \"" + protocolVersion +
           "\";\nLIN_language_version = \"2.1\";\nLIN_speed = 19.2 kbps;\n"
           "Nodes {\n  Master: M, 5 ms, 0.1 ms;\n  Slaves: S;\n}\n"
           "Signals {\n  Pos: 8, 0, S, M;\n}\n"
           "Frames {\n" +
           frames + "}\n" + eventFrames;
}

std::string frameLine(const std::string& name, const std::string& id)
{
    // One frame with the given name and id, published by S, one byte long, holding Pos at offset
    // 0.
    return "  " + name + ": " + id + ", S, 1 {\n    Pos, 0;\n  }\n";
}

// A folder of database files whose names decide the search order.
class ProjectDatabases : public ::testing::Test {
protected:
    // Returns the full path, which is the key used for loading, lookups and channel assignment.
    QString write(const std::string& name, const std::string& content)
    {
        const std::string path = folder.file(name);
        TestSupport::writeFile(path, content);
        return QString::fromStdString(path);
    }

    // Copies a fixture under a new name, so the test chooses its place in the search order.
    QString copyFixture(const std::string& fixture, const std::string& name)
    {
        return write(name, TestSupport::readFile(std::string(TARVO_FIXTURES_DIR) + "/" + fixture));
    }

    static std::string messageName(const Core::Services::DbcMessage* message)
    {
        // Turns a lookup result into a name, with (none) for null, so one expectation column
        // covers found and not found.
        return message == nullptr ? std::string("(none)") : message->name;
    }

    TemporaryFolder folder;
    // Declared after folder, so it is destroyed before the files it loaded are removed.
    Project project;
};

} // namespace

TEST(ProjectModel, NewProjectStartsWithDefaults)
{
    const Project project;
    // A new project starts at version 1.0 and named Untitled, with created equal to modified.
    EXPECT_EQ(project.version(), "1.0");
    EXPECT_EQ(project.name(), "Untitled");
    EXPECT_EQ(Project(QStringLiteral("Bench")).name(), "Bench");
    EXPECT_TRUE(project.created().isValid());
    EXPECT_EQ(project.created(), project.modified());
    EXPECT_EQ(project.layout().geometry, QRect(100, 100, 1600, 900));
    EXPECT_EQ(project.transmit().sequenceLoops, 1);
    EXPECT_EQ(project.logging().filenamePattern, "log_%Y%m%d_%H%M%S");
    EXPECT_EQ(project.diagnostics().requestId, 0x7E0u);
    EXPECT_EQ(project.diagnostics().padByte, 0xCC);
    EXPECT_EQ(project.diagnostics().testerPresentMs, 2000);
    EXPECT_TRUE(project.filters().enabled);
    EXPECT_EQ(Project::defaultChannelNames(),
              QStringList({"CAN1", "CAN2", "CAN3", "CAN4", "LIN1", "LIN2"}));
}

TEST(ProjectModel, ChannelNames)
{
    const struct {
        bool isLin;
        uint8_t index;
        const char* name;
    } cases[] = {{false, 0, "CAN1"}, {false, 3, "CAN4"}, {true, 0, "LIN1"}, {true, 1, "LIN2"}, {false, 255, "CAN256"}};
    for (const auto& c : cases) {
        // Numbering starts at one, and index 255 gives CAN256, so adding one to the 8-bit index
        // does not wrap to 0.
        EXPECT_EQ(Core::Models::channelName(c.isLin, c.index), c.name);
    }
}

// Every setter must move modified strictly forward and call the listener exactly once.
TEST(ProjectModel, EverySetterMovesModifiedAndTellsTheListener)
{
    Project project;
    int changes = 0;
    project.setChangeListener([&] { ++changes; });
    const std::vector<std::function<void()>> setters = {
        [&] { project.setName("x"); },
        [&] { project.setHardware({Core::Models::HardwareConnectionConfig{}}); },
        [&] { project.setFilters(Core::Models::FilterConfig{}); },
        [&] { project.setLayout(Core::Models::LayoutConfig{}); },
        [&] { project.setTransmit(Core::Models::TransmitConfig{}); },
        [&] { project.setDiagnostics(Core::Models::DiagnosticsConfig{}); },
        [&] { project.setFlash(QJsonObject{{"a", 1}}); },
        [&] { project.setScripts({"s.py"}); },
        [&] { project.setOrchestration({Core::Scripting::OrchestrationRule{}}); },
        [&] { project.setDatabases({Core::Models::DatabaseRef{}}); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        SCOPED_TRACE(i);
        const QDateTime before = project.modified();
        // 2 ms apart, so consecutive stamps differ and the strictly-greater check holds.
        QThread::msleep(2);
        setters[i]();
        EXPECT_GT(project.modified(), before);
        EXPECT_EQ(changes, int(i) + 1);
    }

    // Databases and their channels are not part of the saved settings.
    const QDateTime before = project.modified();
    // Channel assignment, a load (here failing on an empty path) and a removal change neither
    // modified nor the listener count.
    project.setDatabaseChannels("a.dbc", {"CAN1"});
    project.loadDbc("");
    project.removeDbc("a.dbc");
    EXPECT_EQ(project.modified(), before);
    EXPECT_EQ(changes, int(setters.size()));
}

// A database with no channels, or whose list was reset to an empty one, applies to every channel;
// an assigned one matches only exact, case-sensitive names, and an empty channel name matches
// every database.
TEST_F(ProjectDatabases, AppliesToChannel)
{
    project.setDatabaseChannels("a.dbc", {"CAN1", "LIN1"});
    project.setDatabaseChannels("cleared.dbc", {"CAN1"});
    project.setDatabaseChannels("cleared.dbc", {});
    const struct {
        const char* path;
        const char* channel;
        bool applies;
    } cases[] = {
        {"a.dbc", "CAN1", true},        {"a.dbc", "LIN1", true},      {"a.dbc", "CAN2", false},
        {"a.dbc", "can1", false},       {"a.dbc", "", true},          {"unassigned.dbc", "CAN3", true},
        {"cleared.dbc", "CAN2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " on " + c.channel);
        EXPECT_EQ(project.databaseAppliesToChannel(c.path, c.channel), c.applies);
    }
    EXPECT_EQ(project.databaseChannels("a.dbc"), QStringList({"CAN1", "LIN1"}));
    EXPECT_TRUE(project.databaseChannels("cleared.dbc").isEmpty());
}

TEST_F(ProjectDatabases, FindsDbcMessagesPerChannel)
{
    const QString first = write("a.dbc", dbcWithMessage("FromA", 0x100));
    const QString second = write("b.dbc", dbcWithMessage("FromB", 0x100) +
                                              "\nBO_ 512 OnlyB: 8 N\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" N\n");
    // The c_ prefix puts the J1939 fixture after a.dbc and b.dbc.
    const QString j1939 = copyFixture("dbc/j1939.dbc", "c_j1939.dbc");
    // b.dbc is loaded before a.dbc, so the first-match results below follow path order, not load
    // order.
    ASSERT_TRUE(project.loadDbc(second));
    ASSERT_TRUE(project.loadDbc(first));
    ASSERT_TRUE(project.loadDbc(j1939));
    project.setDatabaseChannels(first, {"CAN1"});
    project.setDatabaseChannels(j1939, {"CAN2"});

    const struct {
        uint32_t id;
        bool extended;
        const char* channel;
        const char* expected;
    } cases[] = {
        {0x100, false, "CAN1", "FromA"},            // both apply: the path that sorts first wins
        {0x100, false, "", "FromA"},                // no channel: every database applies
        {0x100, false, "CAN2", "FromB"},            // a.dbc is assigned to CAN1 only
        {0x100, false, "can1", "FromB"},            // channel names are case-sensitive
        {0x200, false, "CAN1", "OnlyB"},
        {0x100, true, "CAN1", "(none)"},            // standard and extended are different frames
        {0x18FEF100, true, "CAN2", "EEC1"},         // exact
        {0x18FEF1AA, true, "CAN2", "EEC1"},         // another source address: by parameter group
        {0x18FEF1AA, true, "CAN1", "(none)"},       // the J1939 database does not apply
        {0x18FEF1AA, false, "CAN2", "(none)"},      // a standard frame never falls back to the PGN
        {0x300, false, "CAN1", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " on '" + c.channel + "'");
        EXPECT_EQ(messageName(project.findDbcMessage(c.id, c.extended, c.channel)), c.expected);
    }
}

// The J1939 fixture sorts first, yet the exact id in b_exact.dbc wins, so exact matches in all
// applying databases come before any parameter-group match.
TEST_F(ProjectDatabases, ExactMatchInALaterDatabaseBeatsAParameterGroupMatch)
{
    const QString j1939 = copyFixture("dbc/j1939.dbc", "a_j1939.dbc");
    // Setting bit 31 of a DBC id marks it extended, so this message is the extended frame
    // 0x18FEF1AA.
    const QString exact = write("b_exact.dbc", dbcWithMessage("Exact", 0x18FEF1AA | 0x80000000u));
    ASSERT_TRUE(project.loadDbc(j1939));
    ASSERT_TRUE(project.loadDbc(exact));
    EXPECT_EQ(messageName(project.findDbcMessage(0x18FEF1AA, true, "CAN1")), "Exact");
}

TEST_F(ProjectDatabases, J1939PresencePerChannel)
{
    const QString plain = write("plain.dbc", dbcWithMessage("Plain", 0x100));
    const QString j1939 = copyFixture("dbc/j1939.dbc", "j1939.dbc");
    ASSERT_TRUE(project.loadDbc(plain));
    // A plain database alone does not count.
    EXPECT_FALSE(project.hasJ1939ForChannel("CAN1"));
    ASSERT_TRUE(project.loadDbc(j1939));
    project.setDatabaseChannels(j1939, {"CAN2"});
    const struct {
        const char* channel;
        bool expected;
    } cases[] = {{"CAN1", false}, {"CAN2", true}, {"", true}, {"LIN1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // True only where a J1939 database applies: with j1939.dbc on CAN2 that is CAN2 and the
        // empty name.
        EXPECT_EQ(project.hasJ1939ForChannel(c.channel), c.expected);
    }
    project.removeDbc(j1939);
    EXPECT_FALSE(project.hasJ1939ForChannel("CAN2"));
}

TEST_F(ProjectDatabases, FindsLdfFramesAndResolvesEventTriggeredFrames)
{
    const std::string events = "Event_triggered_frames {\n  Evt: 0x3A, F10;\n}\n";
    // Both files define id 0x10 and list Evt; a.ldf sorts first and is assigned to LIN1.
    const QString first = write("a.ldf", ldfWithFrames("2.1", frameLine("F10", "0x10"), events));
    const QString second = write("b.ldf", ldfWithFrames("2.1", frameLine("F10b", "0x10") + frameLine("F11", "0x11"),
                                                         events));
    ASSERT_TRUE(project.loadLdf(first)) << project.lastLdfError().toStdString();
    ASSERT_TRUE(project.loadLdf(second)) << project.lastLdfError().toStdString();
    project.setDatabaseChannels(first, {"LIN1"});

    const struct {
        uint8_t id;
        const char* channel;
        const char* expected;
    } frames[] = {{0x10, "LIN1", "F10"}, {0x10, "LIN2", "F10b"}, {0x11, "LIN1", "F11"}, {0x12, "LIN1", "(none)"}};
    for (const auto& c : frames) {
        SCOPED_TRACE(std::to_string(c.id) + " on " + c.channel);
        const Core::Services::LdfFrame* frame = project.findLdfFrame(c.id, c.channel);
        EXPECT_EQ(frame == nullptr ? std::string("(none)") : frame->name, c.expected);
    }

    QString name = "untouched";
    // The first payload byte, 0x10, selects F10, which Evt lists, and the out-parameter receives
    // the event frame's name.
    const Core::Services::LdfFrame* resolved = project.resolveEventTriggeredFrame(0x3A, {0x10, 1}, "LIN1", &name);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->name, "F10");
    EXPECT_EQ(name, "Evt");

    // The first applying database decides even when it resolves nothing; b.ldf is not asked.
    name = "untouched";
    // a.ldf's Evt does not list 0x11, so the result is null, yet name is still set to Evt.
    EXPECT_EQ(project.resolveEventTriggeredFrame(0x3A, {0x11}, "LIN1", &name), nullptr);
    EXPECT_EQ(name, "Evt");

    name = "untouched";
    // 0x3B is no event-triggered frame, so name is left alone.
    EXPECT_EQ(project.resolveEventTriggeredFrame(0x3B, {0x10}, "LIN1", &name), nullptr);
    EXPECT_EQ(name, "untouched");
    // name may be left out; the same call returns the same pointer as before.
    EXPECT_EQ(project.resolveEventTriggeredFrame(0x3A, {0x10}, "LIN1"), resolved);
}

// Frames from a LIN 1.3 file, and ids 0x3C to 0x3F on any channel, use the classic checksum;
// frames from a 2.1 file and ids no applying database defines do not.
TEST_F(ProjectDatabases, ChecksumModel)
{
    const QString classic = write("a_lin13.ldf", ldfWithFrames("1.3", frameLine("Old", "0x10")));
    const QString enhanced = write("b_lin21.ldf", ldfWithFrames("2.1", frameLine("New", "0x11")));
    ASSERT_TRUE(project.loadLdf(classic)) << project.lastLdfError().toStdString();
    ASSERT_TRUE(project.loadLdf(enhanced)) << project.lastLdfError().toStdString();
    project.setDatabaseChannels(classic, {"LIN1"});

    const struct {
        uint8_t id;
        const char* channel;
        bool classic;
    } cases[] = {
        {0x10, "LIN1", true},   // LIN 1.3
        {0x10, "LIN2", false},  // the LIN 1.3 file does not apply and no other defines it
        {0x11, "LIN1", false},  // LIN 2.1
        {0x20, "LIN1", false},  // unknown frame
        {0x3C, "LIN2", true},   // diagnostic frames always use the classic checksum
        {0x3D, "", true},
        {0x3E, "LIN1", true},
        {0x3F, "LIN1", true},
        {0x3B, "LIN1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " on " + c.channel);
        EXPECT_EQ(project.usesClassicChecksum(c.id, c.channel), c.classic);
    }
}

TEST_F(ProjectDatabases, LoadsAndRemoves)
{
    LogCapture log;
    // Empty paths fail with "Empty file path" in the matching error and write no log line.
    EXPECT_FALSE(project.loadDbc(""));
    EXPECT_EQ(project.lastDbcError(), "Empty file path");
    EXPECT_FALSE(project.loadLdf(""));
    EXPECT_EQ(project.lastLdfError(), "Empty file path");
    EXPECT_TRUE(log.lines().empty());

    const QString dbc = write("a.dbc", dbcWithMessage("First", 0x100));
    ASSERT_TRUE(project.loadDbc(dbc));
    EXPECT_TRUE(project.lastDbcError().isEmpty());
    EXPECT_TRUE(log.contains(Level::Info, "DBC loaded: " + dbc.toStdString() + " (1 messages, 2 signals)"));

    // A second load of a loaded path does not read the file again.
    TestSupport::writeFile(dbc.toStdString(), dbcWithMessage("Second", 0x100));
    EXPECT_TRUE(project.loadDbc(dbc));
    // The reload did not read the rewritten file, so the old message First is still found.
    EXPECT_EQ(messageName(project.findDbcMessage(0x100, false, "")), "First");

    const QString missing = QString::fromStdString(folder.file("missing.dbc"));
    // A failed load sets lastDbcError and logs it, but leaves earlier databases loaded and adds
    // none for its path.
    EXPECT_FALSE(project.loadDbc(missing));
    EXPECT_FALSE(project.lastDbcError().isEmpty());
    EXPECT_TRUE(log.containsFragment("DBC parse failed for " + missing.toStdString() + ": "));
    EXPECT_NE(project.dbcDatabase(dbc), nullptr);
    EXPECT_EQ(project.dbcDatabase(missing), nullptr);

    const QString ldf = write("a.ldf", ldfWithFrames("2.1", frameLine("F", "0x10")));
    ASSERT_TRUE(project.loadLdf(ldf));
    EXPECT_TRUE(log.contains(Level::Info, "LDF loaded: " + ldf.toStdString() + " (1 frames, 1 signals, 2 nodes)"));
    // A Nodes block holding a bare number fails to parse, with an error that starts with its line.
    const QString broken = write("broken.ldf", "Nodes {\n  7;\n}\n");
    EXPECT_FALSE(project.loadLdf(broken));
    EXPECT_TRUE(project.lastLdfError().startsWith("line "));
    EXPECT_TRUE(log.containsFragment("LDF parse failed for " + broken.toStdString() + ": line "));
    EXPECT_NE(project.ldfDatabase(ldf), nullptr);

    // Removing a database drops its assignment, so a later load applies to every channel.
    project.setDatabaseChannels(dbc, {"CAN1"});
    project.removeDbc(dbc);
    EXPECT_EQ(project.dbcDatabase(dbc), nullptr);
    EXPECT_TRUE(project.databaseChannels(dbc).isEmpty());
    EXPECT_FALSE(project.lastDbcError().isEmpty());  // kept until the next successful load
    project.setDatabaseChannels(ldf, {"LIN1"});
    project.removeLdf(ldf);
    EXPECT_EQ(project.ldfDatabase(ldf), nullptr);
    EXPECT_TRUE(project.databaseChannels(ldf).isEmpty());
}

// Pointers from findDbcMessage stay valid while databases sorting before and after m.dbc are
// loaded and one is removed.
TEST_F(ProjectDatabases, PointersSurviveLoadsAndRemovalsOfOtherDatabases)
{
    const QString middle = write("m.dbc", dbcWithMessage("Middle", 0x100));
    ASSERT_TRUE(project.loadDbc(middle));
    const Core::Services::DbcMessage* message = project.findDbcMessage(0x100, false, "");
    for (const char* name : {"a.dbc", "z.dbc", "b.dbc"}) {
        ASSERT_TRUE(project.loadDbc(write(name, dbcWithMessage("Other", 0x200))));
    }
    project.removeDbc(QString::fromStdString(folder.file("a.dbc")));
    EXPECT_EQ(project.findDbcMessage(0x100, false, ""), message);
    EXPECT_EQ(message->name, "Middle");
}

TEST_F(ProjectDatabases, SnapshotCarriesDatabasesAndChannels)
{
    const QString plain = write("a.dbc", dbcWithMessage("Plain", 0x100));
    const QString j1939 = copyFixture("dbc/j1939.dbc", "b.dbc");
    ASSERT_TRUE(project.loadDbc(plain));
    ASSERT_TRUE(project.loadDbc(j1939));
    project.setDatabaseChannels(j1939, {"CAN2"});
    // Taken after the channel assignment, so the snapshot carries CAN2 for b.dbc, which sorts
    // second and sits at index 1.
    const auto snapshot = project.dbcSnapshot();
    ASSERT_EQ(snapshot->dbcDatabases().size(), 2u);
    EXPECT_EQ(snapshot->dbcDatabases()[1].channels, std::vector<std::string>{"CAN2"});
    EXPECT_TRUE(snapshot->hasJ1939(false, 1));
    EXPECT_FALSE(snapshot->hasJ1939(false, 0));
    // The snapshot is a copy: removing the database leaves it whole for readers still holding it.
    project.removeDbc(plain);
    EXPECT_EQ(snapshot->dbcDatabases()[0].database->findMessage(0x100, false)->name, "Plain");
}
