/*
 * Tests ProjectManager, which holds the open project, its path, the modified state, the window
 * title and a recent-projects list stored in an INI settings file. A fixture builds each manager
 * on a settings file in its own temporary folder and records every signal as a short text entry,
 * so one operation's signals compare in their exact order. restart destroys the manager and builds
 * another on the same settings file, showing what survives the next start of the program. The
 * tests cover signal order, modified tracking, titles, the recent list's limit and pruning, open
 * and save failures, and validation warnings logged on open.
 */
#include "core/projects/ProjectManager.h"

#include "support/QtPrinters.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Core::Managers::ProjectManager;
using TestSupport::LogCapture;
using TestSupport::TemporaryFolder;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// Each test keeps its settings and projects in a folder of its own.
class ProjectManagerTest : public ::testing::Test {
protected:
    // Runs once before the suite, so the manager's log goes to a temporary folder.
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }

    // folder is declared before manager, so it exists when settingsPath is built; manager is
    // declared last, so it is destroyed first, before the folder goes.
    ProjectManagerTest() : manager(std::make_unique<ProjectManager>(settingsPath())) { record(*manager); }

    // The same path on every call, so the manager built by restart reads what the previous one
    // wrote.
    QString settingsPath() const { return QString::fromStdString(folder.file("settings/settings.ini")); }

    // A project file that opens.
    QString projectFile(const std::string& name, const std::string& content = R"({"version": "1.0", "name": "P"})")
    {
        const std::string path = folder.file(name);
        // Creates the parent folders so names with a subfolder, such as Case/A.tws, can be
        // written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TestSupport::writeFile(path, content);
        return QString::fromStdString(path);
    }

    // A manager as the next start of the program creates it.
    void restart()
    {
        // The old manager is destroyed before the new one is built, so the two never exist at the
        // same time.
        manager.reset();
        manager = std::make_unique<ProjectManager>(settingsPath());
        // Entries from the old manager are dropped, and the new one is connected only after its
        // constructor, so signals the constructor emits are not recorded.
        signalsSeen.clear();
        record(*manager);
    }

    // Each signal appends one entry, carrying its path or title in parentheses, so a whole
    // operation compares as one ordered vector.
    void record(ProjectManager& m)
    {
        QObject::connect(&m, &ProjectManager::projectOpened,
                         [this](const QString& path) { signalsSeen.push_back("opened(" + path.toStdString() + ")"); });
        QObject::connect(&m, &ProjectManager::projectSaved,
                         [this](const QString& path) { signalsSeen.push_back("saved(" + path.toStdString() + ")"); });
        QObject::connect(&m, &ProjectManager::projectClosed, [this] { signalsSeen.push_back("closed"); });
        QObject::connect(&m, &ProjectManager::projectModified, [this] { signalsSeen.push_back("modified"); });
        QObject::connect(&m, &ProjectManager::recentProjectsChanged, [this] { signalsSeen.push_back("recent"); });
        QObject::connect(&m, &ProjectManager::windowTitleChanged,
                         [this](const QString& title) { signalsSeen.push_back("title(" + title.toStdString() + ")"); });
    }

    // Returns the entries gathered so far and leaves the list empty, so each step sees only its
    // own signals.
    std::vector<std::string> takeSignals() { return std::exchange(signalsSeen, {}); }

    TemporaryFolder folder;
    std::vector<std::string> signalsSeen;
    std::unique_ptr<ProjectManager> manager;
};

} // namespace

TEST_F(ProjectManagerTest, SignalOrder)
{
    const QString path = projectFile("a.tws");
    const std::string a = path.toStdString();
    const QString other = QString::fromStdString(folder.file("b.tws"));
    const std::string b = other.toStdString();
    // New emits the title then opened with an empty path. Open and save as also emit recent,
    // because the path enters the list, and the title then shows the file name. An edit emits
    // modified and a starred title. Closing with nothing open emits nothing.
    const struct {
        const char* name;
        std::function<bool()> operation;
        std::vector<std::string> expected;
    } steps[] = {
        {"new", [&] { return manager->newProject("Bench"); }, {"title(Tarvo Studio - Bench)", "opened()"}},
        {"save without a path", [&] { return !manager->saveProject(); }, {}},
        {"open", [&] { return manager->openProject(path); },
         {"recent", "title(Tarvo Studio - a.tws)", "opened(" + a + ")"}},
        {"edit", [&] { manager->currentProject()->setName("Q"); return true; },
         {"modified", "title(Tarvo Studio - a.tws*)"}},
        {"save", [&] { return manager->saveProject(); }, {"title(Tarvo Studio - a.tws)", "saved(" + a + ")"}},
        {"save as", [&] { return manager->saveProjectAs(other); },
         {"recent", "title(Tarvo Studio - b.tws)", "saved(" + b + ")"}},
        {"close", [&] { return manager->closeProject(); }, {"title(Tarvo Studio)", "closed"}},
        {"close again", [&] { return manager->closeProject(); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Every operation must return true; the save without a path is negated because saveProject
        // fails for an untitled project.
        EXPECT_TRUE(step.operation());
        EXPECT_EQ(takeSignals(), step.expected);
    }
}

// Follows isModified through new, edit, replace, save as, open, save and close.
TEST_F(ProjectManagerTest, ModifiedTracking)
{
    LogCapture log;
    EXPECT_FALSE(manager->isModified());
    manager->newProject("Bench");
    EXPECT_FALSE(manager->isModified());
    EXPECT_TRUE(manager->isUntitled());

    // The setter call marks the project modified, and the title gains an asterisk.
    manager->currentProject()->setLayout(Core::Models::LayoutConfig{});
    EXPECT_TRUE(manager->isModified());
    EXPECT_EQ(manager->windowTitle(), "Tarvo Studio - Bench*");

    // Replacing unsaved work is not refused, but it is said.
    manager->newProject("Other");
    EXPECT_TRUE(log.contains(Level::Warning, "Creating new project while current project has unsaved changes"));
    // The new project replaces the edited one and starts unmodified.
    EXPECT_FALSE(manager->isModified());

    const QString path = QString::fromStdString(folder.file("saved.tws"));
    manager->currentProject()->setScripts({"a.py"});
    ASSERT_TRUE(manager->saveProjectAs(path));
    EXPECT_FALSE(manager->isModified());
    // After save as the project has a path, so it is no longer untitled.
    EXPECT_FALSE(manager->isUntitled());

    ASSERT_TRUE(manager->openProject(path));
    manager->currentProject()->setFlash(QJsonObject{{"x", 1}});
    EXPECT_TRUE(manager->isModified());
    ASSERT_TRUE(manager->saveProject());
    EXPECT_FALSE(manager->isModified());
    manager->currentProject()->setName("Z");
    // closeProject succeeds despite the unsaved name change and leaves no project behind.
    ASSERT_TRUE(manager->closeProject());
    EXPECT_FALSE(manager->isModified());
    EXPECT_FALSE(manager->hasProject());
    EXPECT_EQ(manager->currentProject(), nullptr);
}

TEST_F(ProjectManagerTest, Titles)
{
    // With no project the title has no separator.
    EXPECT_EQ(manager->windowTitle(), "Tarvo Studio");
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"Untitled", "Tarvo Studio - Untitled"},
        {"  Untitled ", "Tarvo Studio - Untitled"},
        {"Bench", "Tarvo Studio - Bench"},
        {"", "Tarvo Studio - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is trimmed in the title, as the second case shows, and an empty name leaves a
        // bare separator.
        manager->newProject(c.name);
        EXPECT_EQ(manager->windowTitle(), c.title);
    }
    manager->newProject("Bench");
    std::filesystem::create_directories(folder.file("w"));
    ASSERT_TRUE(manager->saveProjectAs(QString::fromStdString(folder.file("w/bench.tws"))));
    // Once saved, the title shows only the file name, without the w folder.
    EXPECT_EQ(manager->windowTitle(), "Tarvo Studio - bench.tws");
}

TEST_F(ProjectManagerTest, RecentList)
{
    std::vector<QString> paths;
    // Eleven opens, one more than the list keeps, so p0 is pushed off the end.
    for (int i = 0; i < 11; ++i) {
        paths.push_back(projectFile("p" + std::to_string(i) + ".tws"));
        ASSERT_TRUE(manager->openProject(paths.back()));
    }
    QStringList recent = manager->recentProjects();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), paths[10]);
    EXPECT_FALSE(recent.contains(paths[0]));  // the oldest went

    // p5 is already listed; reopening it moves it to the front, keeps the size at ten and leaves
    // one copy.
    ASSERT_TRUE(manager->openProject(paths[5]));
    recent = manager->recentProjects();
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), paths[5]);
    EXPECT_EQ(recent.count(paths[5]), 1);

    // Paths are compared as text.
    const QString upper = projectFile("Case/A.tws");
    const QString lower = projectFile("case/a.tws");
    ASSERT_TRUE(manager->openProject(upper));
    ASSERT_TRUE(manager->openProject(lower));
    // The later open goes first, and both spellings remain as separate entries.
    EXPECT_EQ(manager->recentProjects().mid(0, 2), QStringList({lower, upper}));
}

// A recent project moved or deleted while the program runs: opening it fails and takes it off
// the list at once, as the next start would, instead of leaving an entry that fails every time.
TEST_F(ProjectManagerTest, AProjectGoneSinceItWasListedLeavesTheListWhenOpened)
{
    const QString kept = projectFile("kept.tws");
    const QString moved = projectFile("moved.tws");
    ASSERT_TRUE(manager->openProject(kept));
    ASSERT_TRUE(manager->openProject(moved));
    // The file is moved away after it was listed, so the next open finds it missing.
    std::filesystem::rename(moved.toStdString(), folder.file("elsewhere.tws"));
    signalsSeen.clear();

    // The failed open removes the entry from the list and from the settings file at once, and
    // emits only recentProjectsChanged.
    EXPECT_FALSE(manager->openProject(moved));
    EXPECT_EQ(manager->recentProjects(), QStringList({kept}));
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("recentProjects").toStringList(),
              QStringList({kept}));
    EXPECT_EQ(signalsSeen, std::vector<std::string>({"recent"}));
}

TEST_F(ProjectManagerTest, NextStart)
{
    const QString kept = projectFile("kept.tws");
    const QString deleted = projectFile("deleted.tws");
    ASSERT_TRUE(manager->openProject(kept));
    ASSERT_TRUE(manager->openProject(deleted));
    std::filesystem::remove(deleted.toStdString());

    // The new manager drops listed files that no longer exist and does not open a project on its
    // own.
    restart();
    EXPECT_EQ(manager->recentProjects(), QStringList({kept}));
    EXPECT_TRUE(manager->lastOpenProjectPath().isEmpty());  // the last project is gone
    EXPECT_FALSE(manager->hasProject());
    // The shortened list is written only when the list changes next.
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("recentProjects").toStringList(),
              QStringList({deleted, kept}));

    ASSERT_TRUE(manager->openProject(kept));
    const QString saved = QString::fromStdString(folder.file("saved_as.tws"));
    // Save as makes the new path the last open one and puts it first in the list that the next
    // start reads.
    ASSERT_TRUE(manager->saveProjectAs(saved));
    restart();
    EXPECT_EQ(manager->lastOpenProjectPath(), saved);
    EXPECT_EQ(manager->recentProjects(), QStringList({saved, kept}));

    ASSERT_TRUE(manager->openProject(saved));
    // Closing clears the stored last path, so the next start has nothing to reopen.
    ASSERT_TRUE(manager->closeProject());
    restart();
    EXPECT_TRUE(manager->lastOpenProjectPath().isEmpty());
}

// A failed open keeps the current project and path, emits nothing and records why: an empty or
// absent path is Missing, a file that exists but does not load is Unreadable.
TEST_F(ProjectManagerTest, Failures)
{
    using Failure = ProjectManager::OpenFailure;
    const QString good = projectFile("good.tws");
    ASSERT_TRUE(manager->openProject(good));
    EXPECT_EQ(manager->lastOpenFailure(), Failure::None);
    Core::Models::Project* open = manager->currentProject();
    const QString broken = projectFile("broken.tws", "[]");
    const std::string missing = folder.file("missing.tws");
    const struct {
        QString path;
        std::string log;
        Failure failure;
    } cases[] = {
        {QString(), "Cannot open project: empty file path", Failure::Missing},
        {QString::fromStdString(missing), "Project file does not exist: " + missing, Failure::Missing},
        {broken, "Failed to load project from: " + broken.toStdString(), Failure::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        LogCapture log;
        takeSignals();
        EXPECT_FALSE(manager->openProject(c.path));
        EXPECT_TRUE(log.contains(Level::Error, c.log));
        EXPECT_EQ(manager->lastOpenFailure(), c.failure);
        // Compared with the pointer taken before the failures, so a failed open neither replaces
        // nor reloads the open project.
        EXPECT_EQ(manager->currentProject(), open);
        EXPECT_EQ(manager->currentProjectPath(), good);
        EXPECT_TRUE(takeSignals().empty());
    }
    // Any version text opens: the reader keeps it and reads the sections it knows.
    for (const char* version : {"1.0", "0.9", "1.1", "beta"}) {
        SCOPED_TRACE(version);
        // Every version rewrites same.tws, so each open loads the text written just before it.
        EXPECT_TRUE(manager->openProject(projectFile("same.tws", std::string(R"({"version": ")") + version + "\"}")));
        EXPECT_EQ(manager->lastOpenFailure(), Failure::None);
    }
    ASSERT_TRUE(manager->openProject(good));

    LogCapture log;
    // An empty path is refused before any file access.
    EXPECT_FALSE(manager->saveProjectAs(""));
    EXPECT_TRUE(log.contains(Level::Error, "Cannot save project: empty file path"));
    const std::string nowhere = folder.file("no/such/folder.tws");
    manager->currentProject()->setName("changed");
    // The name change made before this failed save as keeps the project modified and its path
    // unchanged, so the failure loses neither.
    EXPECT_FALSE(manager->saveProjectAs(QString::fromStdString(nowhere)));
    EXPECT_TRUE(log.contains(Level::Error, "Failed to save project to: " + nowhere));
    EXPECT_EQ(manager->currentProjectPath(), good);
    EXPECT_TRUE(manager->isModified());

    manager->closeProject();
    EXPECT_FALSE(manager->saveProject());
    EXPECT_FALSE(manager->saveProjectAs(good));
    // With no project, both save calls fail with the same message, so it is counted twice.
    EXPECT_EQ(log.count("No project to save"), 2u);

    manager->newProject("N");
    log.reset();
    EXPECT_FALSE(manager->saveProject());
    // An untitled project's saveProject fails and logs this at Debug level, not Error.
    EXPECT_TRUE(log.contains(Level::Debug, "Project has no path, need to save as"));
}

// Validation messages are logged as Warning lines, a header followed by one line per message
// indented with two spaces and a dash, in validate's order, and the open still succeeds.
TEST_F(ProjectManagerTest, ValidationWarningsAreLoggedAndTheProjectOpens)
{
    LogCapture log;
    const QString path = projectFile("warn.tws", R"({"version": "1.0", "name": "",
        "hardware": {"connections": [{"id": "conn0", "vendor": "v"}]}})");
    ASSERT_TRUE(manager->openProject(path));
    const std::vector<std::string> warnings = log.texts(Level::Warning);
    const std::vector<std::string> expected = {"Project has validation warnings:", "  - Project name is empty",
                                               "  - Hardware connection 'conn0' has no device ID"};
    EXPECT_EQ(warnings, expected);
    EXPECT_TRUE(log.contains(Level::Info, "Project opened: " + path.toStdString()));
}
