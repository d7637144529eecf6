/*
 * Tests reading and writing of project files through Project::loadFromFile, saveToFile, toJson and
 * validate. Each test writes its input into a TemporaryFolder and loads it. It then checks the
 * getters, the log lines caught by LogCapture and, after a save, the JSON read back from disk. The
 * cases cover a round trip of a fixture with every section, values of the wrong JSON type falling
 * back to defaults, header fields and dates, files that cannot be parsed or opened, optional
 * sections left out of the output, validation messages, and failed saves that must leave the
 * existing file as it was.
 */
#include "TarvoPaths.h"
#include "core/projects/Project.h"

#include "support/QtPrinters.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <filesystem>
#include <string>

#include <unistd.h>

using Core::Models::Project;
using TestSupport::LogCapture;
using TestSupport::TemporaryFolder;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// The round-trip test compares the saved form to this file key by key, so a key the writer emits
// that this fixture lacks makes that comparison fail.
const std::string kEverySection = std::string(TARVO_FIXTURES_DIR) + "/projects/every_section.tws";

// Reads the whole file and returns its top-level object; text that does not parse gives a null
// QJsonDocument, whose object() is empty.
QJsonObject readObject(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::readFile(path))).object();
}

// Every call writes to the same p.tws, so loops that call it once per case overwrite one file
// rather than leaving several behind; the result is null when the load fails.
std::shared_ptr<Project> loadText(const TemporaryFolder& folder, const std::string& text)
{
    const std::string path = folder.file("p.tws");
    TestSupport::writeFile(path, text);
    return Project::loadFromFile(QString::fromStdString(path));
}

} // namespace

// Loads the fixture, checks values from most sections, saves it and compares the saved JSON to the
// fixture with only the modified stamp removed, because a save writes the current time there.
TEST(ProjectFile, EverySectionSavesBackAsItWasRead)
{
    TemporaryFolder folder;
    // The capture starts before the load so that the Info line loadFromFile writes is recorded.
    LogCapture log;
    const auto project = Project::loadFromFile(QString::fromStdString(kEverySection));
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->isValid());
    EXPECT_EQ(project->name(), "Bench");
    EXPECT_EQ(project->hardware().at(0).channels.at(0).dataSjw, 2);
    EXPECT_EQ(project->diagnostics().requestId, 417001713u);
    EXPECT_EQ(project->transmit().sequence.at(1).delayMs, 600000);
    ASSERT_EQ(project->orchestration().size(), 2u);
    EXPECT_EQ(project->orchestration().at(0).triggerId, 0x18D9F510u);
    EXPECT_EQ(project->orchestration().at(0).actionData, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(project->orchestration().at(1).threshold, 2500.5);
    // The expected times are built without a zone, so a stamp without a zone suffix, as created is
    // written back in the prefix check below, loads as local time.
    EXPECT_EQ(project->created(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(project->modified(), QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
    EXPECT_TRUE(log.contains(Level::Info, "Project loaded from: " + kEverySection));

    const std::string saved = folder.file("saved.tws");
    ASSERT_TRUE(project->saveToFile(QString::fromStdString(saved)));
    EXPECT_TRUE(log.contains(Level::Info, "Project saved to: " + saved));
    QJsonObject expected = readObject(kEverySection);
    QJsonObject actual = readObject(saved);
    // The saved stamp must differ from the loaded one, so saveToFile writes the time of the save;
    // it must also still parse as ISO text.
    EXPECT_NE(actual.value("modified"), expected.value("modified"));
    EXPECT_TRUE(QDateTime::fromString(actual.value("modified").toString(), Qt::ISODate).isValid());
    // With modified gone from both sides, every other key, nested sections included, must match
    // exactly; on failure the saved text is printed for comparison.
    expected.remove("modified");
    actual.remove("modified");
    EXPECT_EQ(actual, expected) << TestSupport::readFile(saved);
    // Saving does not count as a change.
    EXPECT_EQ(project->modified(), QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));

    // The written form: indented by four spaces, keys in order.
    const std::string text = TestSupport::readFile(saved);
    // rfind starting at 0 can only match at position 0, so this is a prefix check: created is the
    // first key and databases the second, consistent with QJsonObject keeping keys sorted, and
    // each level is indented by four spaces.
    EXPECT_EQ(text.rfind("{\n    \"created\": \"2024-03-05T14:07:09\",\n    \"databases\": {\n", 0), 0u) << text;
}

// Each value has a JSON type its reader does not expect; the load must still succeed, with each
// field falling back to what a new Project has or to an empty list.
TEST(ProjectFile, DamagedFilesLoadWithDefaults)
{
    TemporaryFolder folder;
    // Every value of another JSON type than its reader expects.
    const auto project = loadText(folder, R"({
        "version": 2, "name": 5, "description": [], "created": "yesterday", "modified": 7,
        "hardware": {"connections": [1, {"channels": "x"}]},
        "filters": {"enabled": "no", "rules": {"a": 1}},
        "layout": [],
        "transmit": {"messages": [true], "sequenceLoops": "many"},
        "logging": null,
        "diagnostics": {"current": [], "presets": 3},
        "flash": [1],
        "databases": "db.dbc",
        "scripts": ["a.py"]
    })");
    ASSERT_TRUE(project);
    // A default-constructed Project supplies the reference values for the sections compared as a
    // whole.
    const Project defaults;
    // version is the number 2 rather than text, so the default 1.0 is kept.
    EXPECT_EQ(project->version(), "1.0");
    EXPECT_EQ(project->name(), "Untitled");
    EXPECT_TRUE(project->description().isEmpty());
    // created "yesterday" does not parse and modified is a number, yet both end up as valid times.
    EXPECT_TRUE(project->created().isValid());
    EXPECT_TRUE(project->modified().isValid());
    // Wrong-typed entries are kept rather than dropped: the number 1 becomes a default connection,
    // and the object whose channels is text becomes a connection with no channels.
    ASSERT_EQ(project->hardware().size(), 2);
    EXPECT_EQ(project->hardware()[0], Core::Models::HardwareConnectionConfig{});
    EXPECT_TRUE(project->hardware()[1].channels.isEmpty());
    EXPECT_EQ(project->filters(), defaults.filters());
    EXPECT_EQ(project->layout(), defaults.layout());
    // The single true entry still yields one message, and sequenceLoops "many" falls back to 1.
    ASSERT_EQ(project->transmit().messages.size(), 1);
    EXPECT_EQ(project->transmit().sequenceLoops, 1);
    EXPECT_EQ(project->logging(), defaults.logging());
    EXPECT_EQ(project->diagnostics(), defaults.diagnostics());
    // flash given as an array and databases given as text are both dropped rather than converted.
    EXPECT_TRUE(project->flash().isEmpty());
    EXPECT_TRUE(project->databases().isEmpty());
    EXPECT_TRUE(project->scripts().isEmpty());
}

// The version warning appears when version is absent, not text or empty text, and 1.0 is then
// used. The name is kept exactly as written, while validate reports an empty name for "" and also
// for three spaces.
TEST(ProjectFile, HeaderFields)
{
    TemporaryFolder folder;
    const struct {
        const char* json;
        const char* version;
        bool versionWarning;
        const char* name;
        bool nameWarning;
    } cases[] = {
        {R"({})", "1.0", true, "Untitled", false},
        {R"({"version": 2, "name": "A"})", "1.0", true, "A", false},
        {R"({"version": "", "name": "A"})", "1.0", true, "A", false},
        {R"({"version": "3.5", "name": ""})", "3.5", false, "", true},
        {R"({"version": "1.0", "name": "   "})", "1.0", false, "   ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh capture for each case, so the warning check sees only this load.
        LogCapture log;
        const auto project = loadText(folder, c.json);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->version(), c.version);
        EXPECT_EQ(log.contains(Level::Warning, "Project file missing version information"), c.versionWarning);
        EXPECT_EQ(project->name(), c.name);
        EXPECT_EQ(project->validate().contains("Project name is empty"), c.nameWarning);
    }

    // Dates that do not parse give the time of the load; a zone suffix is accepted.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Month 13 and day 40 make created fail to parse; the Z suffix makes modified a UTC time,
    // which is why the expectation is built with Qt::UTC.
    const auto project = loadText(folder, R"({"created": "2024-13-40T99:00:00", "modified": "2024-03-05T14:07:09Z"})");
    ASSERT_TRUE(project);
    EXPECT_GE(project->created(), before);
    EXPECT_EQ(project->modified(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
}

// Content that is empty, cut off, or valid JSON but not an object makes loadFromFile return null
// and log the reason; a path that does not exist logs an open failure at Error level.
TEST(ProjectFile, UnreadableFiles)
{
    TemporaryFolder folder;
    const struct {
        const char* content;
        const char* log;
    } cases[] = {
        {"[1, 2]", "Project file is not a JSON object"},
        {"{\"name\": ", "JSON parse error at offset 9: "},
        {"", "JSON parse error at offset 0: "},
    };
    // The offset is where parsing stopped: the cut-off text {"name": is 9 characters long, and
    // empty content stops at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        LogCapture log;
        EXPECT_FALSE(loadText(folder, c.content));
        // Only a fragment is matched because the parser's own error text follows the offset.
        EXPECT_TRUE(log.containsFragment(c.log));
    }
    LogCapture log;
    const std::string missing = folder.file("missing.tws");
    EXPECT_FALSE(Project::loadFromFile(QString::fromStdString(missing)));
    EXPECT_TRUE(log.contains(Level::Error, "Failed to open file for reading: " + missing));
}

// A default project's toJson omits flash, scripts and orchestration, and a file holding only a
// version loads to the same sections as a new project. Saving stamps the file without moving the
// in-memory modified time.
TEST(ProjectFile, OptionalSectionsAndModifiedTime)
{
    TemporaryFolder folder;
    Project project;
    const QJsonObject json = project.toJson();
    EXPECT_FALSE(json.contains("flash"));
    EXPECT_FALSE(json.contains("scripts"));
    EXPECT_FALSE(json.contains("orchestration"));
    // databases is written even when empty, as an object whose dbc key holds an empty array.
    EXPECT_EQ(json.value("databases").toObject(), (QJsonObject{{"dbc", QJsonArray()}}));

    const auto empty = loadText(folder, "{\"version\": \"1.0\"}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->hardware(), project.hardware());
    EXPECT_EQ(empty->transmit(), project.transmit());
    EXPECT_EQ(empty->diagnostics(), project.diagnostics());

    const QString path = QString::fromStdString(folder.file("twice.tws"));
    const QDateTime modified = project.modified();
    ASSERT_TRUE(project.saveToFile(path));
    const QString first = readObject(path.toStdString()).value("modified").toString();
    // More than a second between the saves, so the stamp, written to whole seconds, must differ.
    QThread::msleep(1100);
    ASSERT_TRUE(project.saveToFile(path));
    EXPECT_NE(readObject(path.toStdString()).value("modified").toString(), first);
    // Neither save moves modified in memory; only the file gets the new time.
    EXPECT_EQ(project.modified(), modified);
}

// conn1 has both fields and yields nothing. Messages come in order: for each connection a missing
// device ID before a missing vendor, then the filter rules. A rule whose minimum equals its
// maximum passes, and only a minimum above the maximum is reported.
TEST(ProjectFile, Validation)
{
    TemporaryFolder folder;
    const auto project = loadText(folder, R"({"name": "P",
        "hardware": {"connections": [{"id": "conn0"}, {"id": "conn1", "deviceId": "d", "vendor": "v"},
                                     {"id": "conn2", "deviceId": "d"}]},
        "filters": {"rules": [{"name": "same", "idMin": "0x100", "idMax": "0x100"},
                              {"name": "reversed", "idMin": "0x200", "idMax": "0x100"}]}})");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->validate(), QStringList({"Hardware connection 'conn0' has no device ID",
                                                "Hardware connection 'conn0' has no vendor",
                                                "Hardware connection 'conn2' has no vendor",
                                                "Filter rule 'reversed' has invalid ID range"}));
    // Any validation message makes isValid false.
    EXPECT_FALSE(project->isValid());
}

// A save that fails on open, part-way through the write, or for lack of permission must return
// false and leave the existing file byte for byte.
TEST(ProjectFile, FailedSaveKeepsTheOldFile)
{
    TemporaryFolder folder;
    Project project(QStringLiteral("New"));
    const std::string path = folder.file("keep.tws");
    const std::string old = TestSupport::readFile(kEverySection);
    TestSupport::writeFile(path, old);

    {
        LogCapture log;
        // The missing subfolder does not exist, so the save fails at open, before anything is
        // written.
        const std::string nowhere = folder.file("missing/p.tws");
        EXPECT_FALSE(project.saveToFile(QString::fromStdString(nowhere)));
        EXPECT_TRUE(log.contains(Level::Error, "Failed to open file for writing: " + nowhere));
    }
    {
        // A disk that fills up part-way.
        LogCapture log;
        // While limit is alive writes stop at 64 bytes, so the save breaks off part-way and must
        // report that it did not write all data.
        TestSupport::FileSizeLimit limit(64);
        EXPECT_FALSE(project.saveToFile(QString::fromStdString(path)));
        EXPECT_TRUE(log.contains(Level::Error, "Failed to write all data to file: " + path));
    }
    // Neither failure changed keep.tws, so a failed save neither truncates nor replaces the old
    // file.
    EXPECT_EQ(TestSupport::readFile(path), old);

    // A read-only folder. The superuser writes into folders without write permission, so it is
    // given one on a read-only file system instead.
    if (::geteuid() == 0) {
        // This file cannot be written even by root, so the save must fail and the content must
        // stay the same; the test returns here because the permission case below would not fail
        // for root.
        const std::string kernelFile = "/proc/version";
        const std::string before = TestSupport::readFile(kernelFile);
        ASSERT_FALSE(before.empty());
        EXPECT_FALSE(project.saveToFile(QString::fromStdString(kernelFile)));
        EXPECT_EQ(TestSupport::readFile(kernelFile), before);
        return;
    }
    // Leaves the folder with owner read and execute only, removing write permission; the save must
    // fail and keep.tws must still hold the fixture text.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(project.saveToFile(QString::fromStdString(path)));
    EXPECT_EQ(TestSupport::readFile(path), old);
}
