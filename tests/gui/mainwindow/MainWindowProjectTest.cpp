// The project commands of the main window as the menu runs them: file choosers answered through
// the window's seam, boxes answered by their buttons; and what a project keeps of every page when
// it is saved without the pages, with the pages of another project, and across a restart.

#include "ProjectWindowFixture.h"

#include "TarvoPaths.h"

#include "core/hardware/RxSignalEvent.h"
#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPaths.h"
#include "drivers/interface/CANMessage.h"
#include "gui/support/BoxAnswers.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/ModalAnswers.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using GUI::MainWindow::MainWindow;
using Access = GUI::MainWindow::MainWindowTestAccess;
using TestSupport::ModalAnswers;

using TestSupport::projects;

// Reads a file as one JSON object. A file that cannot be opened, text that does not parse, and a
// top-level array all give an empty object, so a check against an expected value fails instead of
// stopping the test.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Gives the project's "name" field as stored on disk, or an empty string when the file or the
// field is missing. The tests compare it with the name in memory to tell whether a save really
// wrote anything.
QString nameInFile(const QString& path)
{
    return readJson(path).value("name").toString();
}

// Builds one CAN frame on the given channel, with channel 0 as the default. Every frame carries
// the same fixed eight-byte payload, so the tests that filter or decode vary only the identifier
// and channel.
std::shared_ptr<Drivers::BaseMessage> monitorFrame(uint32_t id, uint8_t channel = 0)
{
    return std::make_shared<Drivers::CANMessage>(id, channel, std::vector<uint8_t>{3, 0x20, 0, 90, 5, 0, 0, 0}, false);
}

// Each test begins with a started main window. The tests set chosenPaths to give the next file
// chooser its answer, and read fileCaptions to see which choosers the window asked for.
class ProjectCommands : public TestSupport::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        startWindow();
    }

    // A project saved under `name`.tws in the test's folder, left open and unmodified.
    QString savedProject(const QString& name)
    {
        // Goes straight to the project manager, not the menu. A project left modified by an
        // earlier case is therefore replaced without any save question.
        projects().newProject(name);
        const QString file = path(name + ".tws");
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
        // returning void, and this helper returns the path. A failed save is still reported, and
        // the caller goes on with the path.
        EXPECT_TRUE(window->saveProjectToPath(file));
        // A fresh save must leave the project unmodified. The tests take this clean state as their
        // starting point before each edit.
        EXPECT_FALSE(projects().isModified());
        return file;
    }

    // Makes a change through the model itself. The tests then expect the project to count as
    // modified and a later save to write the new name, as when "Mine" is edited to "Edited".
    void edit(const QString& newName) { projects().currentProject()->setName(newName); }

    // A path whose folder cannot be made: its parent is a plain file.
    QString unwritablePath()
    {
        // A plain file named "plain" is written first, so the returned path "plain/p.tws" needs a
        // folder where a file already stands, and creating or writing it fails. Calling this twice
        // only rewrites the same file.
        TestSupport::writeFile(folder.file("plain"), "x");
        return path("plain/p.tws");
    }

};

TEST_F(ProjectCommands, SaveOfAnUntitledProjectAsksForAFileAndAddsTheExtension)
{
    struct Case {
        const char* name;
        QString chosen;
        QString written;  // empty: nothing
        QString projectName;
    };
    // The written path and the name follow from the chosen path. "bench" gets ".tws" and the name
    // "bench", and "Upper.TWS" already ends in the extension whatever its case. "a.tws.bak" ends
    // in another extension, so it becomes "a.tws.bak.tws" named "a.tws.bak". An empty answer
    // stands for a cancelled chooser.
    const Case cases[] = {
        {"extension added", path("bench"), path("bench.tws"), "bench"},
        {"extension in capitals kept", path("Upper.TWS"), path("Upper.TWS"), "Upper"},
        {"another extension kept before it", path("a.tws.bak"), path("a.tws.bak.tws"), "a.tws.bak"},
        {"cancelled", QString(), QString(), "Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No answers are given, so any box the save raised would be recorded in seen() and fail
        // the count below.
        ModalAnswers boxes;
        Access::menu(*window, "New Project");
        ASSERT_TRUE(projects().isUntitled());
        // The list is emptied so that only this case's chooser is recorded.
        fileCaptions->clear();
        *chosenPaths = QStringList{c.chosen};
        Access::menu(*window, "Save Project");
        // Save on a project without a file goes to the Save As chooser: one chooser, and no box.
        EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
        EXPECT_EQ(boxes.seen().size(), 0);
        EXPECT_EQ(projects().currentProject()->name(), c.projectName);
        // A cancelled chooser leaves no file, and the project stays untitled and named "Untitled".
        // The remaining checks need a written file.
        if (c.written.isEmpty()) {
            EXPECT_TRUE(projects().isUntitled());
            continue;
        }
        EXPECT_EQ(projects().currentProjectPath(), c.written);
        EXPECT_EQ(nameInFile(c.written), c.projectName);
        EXPECT_FALSE(projects().isModified());
        // The file just written is first in the recent list.
        EXPECT_EQ(projects().recentProjects().value(0), c.written);
    }

    // A project with a name of its own keeps it under any file name.
    Access::menu(*window, "New Project");
    // The project is renamed before the save. An untitled project takes its name from the file,
    // but one already named "Kept" keeps that name when written as "other.tws".
    edit("Kept");
    *chosenPaths = QStringList{path("other")};
    Access::menu(*window, "Save Project As");
    EXPECT_EQ(nameInFile(path("other.tws")), "Kept");

    // A file that cannot be written names nothing: the project stays untitled.
    {
        // The one box expected is the error, answered with Ok. Afterwards the trailing asterisk in
        // the window title shows that the untitled project is still unsaved.
        ModalAnswers boxes({{"messageButtonOk", QString()}});
        Access::menu(*window, "New Project");
        *chosenPaths = QStringList{unwritablePath()};
        Access::menu(*window, "Save Project");
        EXPECT_EQ(boxes.titles(), QStringList{"Error"});
        EXPECT_EQ(projects().currentProject()->name(), "Untitled");
        EXPECT_TRUE(projects().isUntitled());
        EXPECT_EQ(window->windowTitle(), "Tarvo Studio - Untitled*");
    }
}

// Every command that leaves a modified project asks first; each answer does what it says.
TEST_F(ProjectCommands, TheSaveQuestionBeforeNewOpenOpenRecentAndClose)
{
    // Saved first so that the open and open-recent commands have a real project to switch to. Each
    // run below then makes "Mine" current in its place.
    const QString other = savedProject("Other");
    struct Command {
        const char* key;
        QString text;
        std::function<void(ProjectCommands&)> run;
        std::function<bool()> done;
    };
    // Every save question starts with this sentence, and each command supplies its own ending.
    const QString leaving = "The current project has unsaved changes. Do you want to save before ";
    // run performs the command through the window. done reads the manager's state to tell whether
    // the command went through: a new untitled project, the other file current, or no project at
    // all after Close.
    const Command commands[] = {
        {"new", leaving + "creating a new project?", [](ProjectCommands& t) { Access::menu(*t.window, "New Project"); },
         [] { return projects().isUntitled(); }},
        {"open", leaving + "opening another project?",
         [other](ProjectCommands& t) {
             *t.chosenPaths = QStringList{other};
             Access::menu(*t.window, "Open Project");
         },
         [other] { return projects().currentProjectPath() == other; }},
        {"open recent", leaving + "opening another project?",
         [other](ProjectCommands& t) { Access::openRecent(*t.window, other); },
         [other] { return projects().currentProjectPath() == other; }},
        {"close", leaving + "closing?", [](ProjectCommands& t) { Access::menu(*t.window, "Close Project"); },
         [] { return !projects().hasProject(); }},
    };
    struct Answer {
        const char* button;
        bool commandDone;
        QString nameOnDisk;
    };
    // Save writes the edited name before the command goes on, so the file reads "Edited". Discard
    // goes on and leaves "Mine" on disk. Cancel stops the command and also leaves "Mine".
    const Answer answers[] = {
        {"messageButtonSave", true, "Edited"},
        {"messageButtonDiscard", true, "Mine"},
        {"messageButtonCancel", false, "Mine"},
    };
    // Four commands times three answers make twelve runs, each starting from a freshly saved and
    // then edited "Mine".
    for (const Command& command : commands) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(command.key) + " / " + answer.button);
            const QString mine = savedProject("Mine");
            edit("Edited");
            ModalAnswers boxes({{answer.button, QString()}});
            command.run(*this);
            // Exactly one box must appear, and it must be the save question. A command that asked
            // twice, or not at all, fails here before the other checks run.
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].title, "Save Changes?");
            EXPECT_EQ(boxes.seen()[0].text, command.text);
            EXPECT_EQ(command.done(), answer.commandDone);
            EXPECT_EQ(nameInFile(mine), answer.nameOnDisk);
            // A cancelled command must leave the same file current and the edit still pending.
            if (!answer.commandDone) {
                EXPECT_EQ(projects().currentProjectPath(), mine);
                EXPECT_TRUE(projects().isModified());
            }
        }
    }
}

// Save on a project without a file asks for one; a cancelled chooser or a failing save ends the
// command and keeps the project as it is.
// An edit on a page whose settings the project keeps marks the project modified at once, so the
// save question comes before anything replaces or closes it; the page merely showing the project's
// own settings, on opening it or opening the project, is no change.
TEST_F(ProjectCommands, EditsOnThePagesMarkTheProjectModifiedAndASaveWritesThem)
{
    struct Case {
        const char* page;
        std::function<void(QWidget&)> edit;
        const char* section;  // of the project file, which the save changes
    };
    // setText alone does not emit editingFinished in Qt, so the helper emits it, as leaving the
    // line would. A failed ASSERT inside the lambda ends only the lambda; the case then fails on
    // the unchanged section.
    const auto editLine = [](QWidget& page, const char* name, const QString& text) {
        auto* line = page.findChild<QLineEdit*>(name);
        ASSERT_NE(line, nullptr) << name;
        line->setText(text);
        emit line->editingFinished();
    };
    const Case cases[] = {
        {"Filters",
         [](QWidget& page) {
             auto* expression = page.findChild<QPlainTextEdit*>("editAdvanced");
             ASSERT_NE(expression, nullptr);
             expression->setPlainText("id == 0x123");
             // The text is followed by a FocusOut event, as when the user leaves the box, so the
             // page sees the edit as finished.
             QFocusEvent leaving(QEvent::FocusOut);
             QCoreApplication::sendEvent(expression, &leaving);
         },
         "filters"},
        {"Transmit",
         [](QWidget& page) {
             auto* add = page.findChild<QPushButton*>("addMessageButton");
             ASSERT_NE(add, nullptr);
             add->click();
         },
         "transmit"},
        {"Diagnostics", [editLine](QWidget& page) { editLine(page, "edtRequestId", "7E5"); }, "diagnostics"},
        {"Flash", [editLine](QWidget& page) { editLine(page, "flashEraseRid", "FF01"); }, "flash"},
        {"Orchestration",
         [](QWidget& page) {
             // Both identifiers are filled in before the add button is clicked, so the click has a
             // complete rule to add.
             page.findChild<QLineEdit*>("triggerIdEdit")->setText("100");
             page.findChild<QLineEdit*>("actionIdEdit")->setText("200");
             page.findChild<QPushButton*>("addRuleButton")->click();
         },
         "orchestration"},
        {"Hardware", [](QWidget& page) { TestSupport::enableSimulatedCan(page); }, "hardware"},
        {"Logging", [](QWidget& page) { page.findChild<QComboBox*>("formatCombo")->setCurrentIndex(1); }, "logging"},
    };
    // Every page runs against a freshly saved project named "Pages", so one page's edit does not
    // count toward the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString file = savedProject("Pages");
        QWidget* page = Access::openTab(*window, c.page);
        ASSERT_NE(page, nullptr);
        // Opening the page must not mark the project modified. Neither may opening the project
        // while the page is open; either would raise the save question for nothing.
        EXPECT_FALSE(projects().isModified()) << "opening the page is no change";
        ASSERT_TRUE(window->openProjectFromPath(file));
        EXPECT_FALSE(projects().isModified()) << "a project shown on the open page is no change";

        // The section is read as saved before the edit. After the save it must differ, which shows
        // the change reached the file and not just the modified flag.
        const QJsonValue before = readJson(file).value(c.section);
        c.edit(*page);
        EXPECT_TRUE(projects().isModified());
        ModalAnswers boxes;
        Access::menu(*window, "Save Project");
        EXPECT_FALSE(projects().isModified());
        EXPECT_NE(readJson(file).value(c.section), before);
        // The page is closed, so each case leaves no page of its own open in the window.
        Access::closeTab(*window, c.page);
    }
}

// Settings changed on the Hardware page after a disconnect are what a save writes and what the
// page shows when it is opened again, not those of the last connection.
TEST_F(ProjectCommands, HardwareSettingsChangedAfterADisconnectAreSavedAndShownAgain)
{
    const QString file = savedProject("Bench");
    auto* page = qobject_cast<GUI::Widgets::DevicePanel*>(Access::openTab(*window, "Hardware"));
    ASSERT_NE(page, nullptr);
    // The page connects to the simulated device and then disconnects, so the edit below is made
    // with no live connection.
    ASSERT_NO_FATAL_FAILURE(TestSupport::connectSimulatedCan(*page));
    ASSERT_TRUE(page->isConnected());
    page->findChild<QPushButton*>("disconnectButton")->click();
    ASSERT_FALSE(page->isConnected());

    // Changing one channel's rate on the disconnected page must mark the project modified by
    // itself.
    page->findChild<QComboBox*>("channelBaud_0")->setCurrentText("250 kbps");
    EXPECT_TRUE(projects().isModified());
    ModalAnswers boxes;
    Access::menu(*window, "Save Project");
    // The saved layout is hardware.connections[].channels[].baudRate. It must hold exactly one
    // connection with one channel, and "250 kbps" must be written as 250000.
    const QJsonArray connections = readJson(file).value("hardware").toObject().value("connections").toArray();
    ASSERT_EQ(connections.size(), 1);
    const QJsonArray channels = connections[0].toObject().value("channels").toArray();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].toObject().value("baudRate").toInt(), 250000);

    Access::closeTab(*window, "Hardware");
    // The page opened again must take its channel from the saved project, not from the last
    // connection.
    auto* again = qobject_cast<GUI::Widgets::DevicePanel*>(Access::openTab(*window, "Hardware"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->enabledChannels().size(), 1);
    EXPECT_EQ(again->enabledChannels()[0].baudRate, 250000u);
    EXPECT_FALSE(projects().isModified()) << "a page filled from the saved settings is no change";
}

// The Filters page opened on a project that filters by an identifier range, an expression and a
// rule shows them and changes nothing: a user who only looked is not asked to save on leaving.
TEST_F(ProjectCommands, OpeningTheFiltersPageOnAnOpenProjectIsNoChange)
{
    // A block rule on the single identifier 0x300, since its minimum and maximum are equal.
    Core::Models::FilterRuleConfig rule;
    rule.id = "rule_0";
    rule.name = "Engine";
    rule.type = "block";
    rule.idMin = 0x300;
    rule.idMax = 0x300;
    // The project is written with the model alone, so the window first meets these filters when it
    // opens the file.
    Core::Models::Project stored("Filtered");
    Core::Models::FilterConfig filters;
    filters.quickId = "200-400";
    filters.advancedExpr = "dlc == 1";
    filters.rules = {rule};
    stored.setFilters(filters);
    const QString file = path("filtered.tws");
    ASSERT_TRUE(stored.saveToFile(file));
    ASSERT_TRUE(window->openProjectFromPath(file));
    ASSERT_FALSE(projects().isModified());
    // The page opens on a project that is already open. It must show the range text and the same
    // rules while the modified flag stays clear.
    auto* page = qobject_cast<GUI::Widgets::FiltersPanel*>(Access::openTab(*window, "Filters"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->idFilterText(), "200-400");
    EXPECT_EQ(page->rulesFromTable(), filters.rules);
    EXPECT_FALSE(projects().isModified());
}

// The Auto Response tab of the Transmit page shows the project's rules, whether the page opens
// on the project or the project opens on the page, and showing them is no change. What the user
// edits there reaches the project, stays through closing and reopening the page, and a save
// writes it; a new project starts the tab empty.
TEST_F(ProjectCommands, AutoResponseRulesGoFromTheProjectToTheTabAndBack)
{
    // The stored rule has every field set, so a field lost on the way to the tab, or back to the
    // file, would show in the comparisons.
    Core::Models::AutoResponseRule stored;
    stored.name = "Answer";
    stored.rxId = "100";
    stored.match = "01 XX";
    stored.txChannel = "CAN2";
    stored.txId = "7E8";
    stored.txData = "AA BB";
    stored.delayMs = 5;
    Core::Models::Project project("Answering");
    Core::Models::TransmitConfig transmit;
    transmit.autoresp = {stored};
    project.setTransmit(transmit);
    const QString file = path("answering.tws");
    ASSERT_TRUE(project.saveToFile(file));
    // Opens the Transmit tab and looks up its table by object name. Gives null when the tab does
    // not open.
    const auto tab = [this] {
        QWidget* page = Access::openTab(*window, "Transmit");
        return page ? page->findChild<QTableWidget*>("autorespTable") : nullptr;
    };

    // Both orders are tried: the page already open when the project arrives, and the page opened
    // after it.
    for (const bool pageFirst : {true, false}) {
        SCOPED_TRACE(pageFirst ? "page open before the project" : "project open before the page");
        // New Project between runs empties the tab, so the rule seen next comes from the file just
        // opened.
        Access::menu(*window, "New Project");
        if (pageFirst) {
            ASSERT_NE(tab(), nullptr);
        }
        ASSERT_TRUE(window->openProjectFromPath(file));
        QTableWidget* table = tab();
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(projects().isModified());
        ASSERT_EQ(table->rowCount(), 1);
        // Columns 7 and 8 of the table hold the response identifier and data, here "7E8" and "AA
        // BB".
        EXPECT_EQ(table->item(0, 7)->text(), "7E8");
        EXPECT_EQ(table->item(0, 8)->text(), "AA BB");
        Access::closeTab(*window, "Transmit");
    }

    // Edits: a typed response, a rule switched off, a rule added.
    QTableWidget* table = tab();
    ASSERT_NE(table, nullptr);
    // A typed response. The event loop then runs once, so the change can reach the project before
    // the modified flag is checked.
    table->item(0, 8)->setText("CC");
    QCoreApplication::processEvents();
    EXPECT_TRUE(projects().isModified());
    // Column 0 carries the enable check box, so unchecking it switches the rule off.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    // The add button sits on the Transmit tab itself, and the row it adds makes two rules.
    Access::findTab(*window, "Transmit")->findChild<QPushButton*>("autorespAddButton")->click();
    // The page is closed and reopened to show the edits are held by the project, not only by the
    // table that was closed.
    Access::closeTab(*window, "Transmit");
    table = tab();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2) << "the reopened page shows the edits";
    EXPECT_EQ(table->item(0, 8)->text(), "CC");

    ModalAnswers boxes;
    Access::menu(*window, "Save Project");
    EXPECT_FALSE(projects().isModified());
    auto saved = Core::Models::Project::loadFromFile(file);
    ASSERT_TRUE(saved);
    // The first saved rule must equal the stored one with exactly two edits: data "CC" and enabled
    // false.
    Core::Models::AutoResponseRule edited = stored;
    edited.txData = "CC";
    edited.enabled = false;
    ASSERT_EQ(saved->transmit().autoresp.size(), 2);
    EXPECT_EQ(saved->transmit().autoresp[0], edited);

    Access::menu(*window, "New Project");
    EXPECT_EQ(tab()->rowCount(), 0);
}

TEST_F(ProjectCommands, SaveAnswerOnAnUntitledProjectAndAFailingSave)
{
    struct Case {
        const char* name;
        bool untitled;
        QString chosen;
        QStringList titles;
        bool commandDone;
    };
    // "unwritable" is a marker the loop turns into unwritablePath(), while "chosen" is a writable
    // file. A failing save adds an Error box after the question and stops the command.
    const Case cases[] = {
        {"untitled, file chosen", true, path("chosen"), {"Save Changes?"}, true},
        {"untitled, chooser cancelled", true, QString(), {"Save Changes?"}, false},
        {"untitled, file cannot be written", true, "unwritable", {"Save Changes?", "Error"}, false},
        {"saved, file cannot be written", false, QString(), {"Save Changes?", "Error"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.untitled) {
            projects().newProject("Untitled");
        } else {
            // A folder takes the place of the project's file: it cannot be written any more.
            projects().newProject("Saved");
            // A real file is saved first and then replaced by a folder of the same name holding an
            // entry. The project's path then exists but cannot be written as a file.
            ASSERT_TRUE(window->saveProjectToPath(path("gone.tws")));
            QFile::remove(path("gone.tws"));
            ASSERT_TRUE(QDir().mkpath(path("gone.tws/inside")));
        }
        edit("Changed");
        *chosenPaths = QStringList{c.chosen == "unwritable" ? unwritablePath() : c.chosen};
        // Save answers the question, and Ok answers an error box when one appears.
        ModalAnswers boxes({{"messageButtonSave", QString()}, {"messageButtonOk", QString()}});
        Access::menu(*window, "New Project");
        EXPECT_EQ(boxes.titles(), c.titles);
        if (c.titles.size() > 1) {
            EXPECT_EQ(boxes.seen()[1].text, "Failed to save project");
        }
        // New Project leaves a project named "Untitled", while a stopped command keeps "Changed".
        // The name therefore tells whether the command went through.
        EXPECT_EQ(projects().currentProject()->name() == "Untitled", c.commandDone);
        if (!c.commandDone) {
            EXPECT_TRUE(projects().isModified());
        }
        // Removes the folder that took the place of the file, together with its contents.
        QDir(path("gone.tws")).removeRecursively();
    }
}

TEST_F(ProjectCommands, RenameSavesOnlyANewNameOfASavedProject)
{
    struct Case {
        const char* name;
        bool untitled;
        QString button;
        QString typed;
        QString projectName;
        QString nameOnDisk;  // of a saved project
        bool modified;
    };
    // Names are trimmed: "  Mine " is the same name, "   " is no name and is ignored, and "
    // Renamed " becomes "Renamed". A saved project that gets a new name is saved at once and stays
    // unmodified. An untitled one is only renamed and becomes modified.
    const Case cases[] = {
        {"cancelled", false, "inputButtonCancel", "Other", "Mine", "Mine", false},
        {"unchanged", false, "inputButtonOk", "Mine", "Mine", "Mine", false},
        {"unchanged apart from blanks", false, "inputButtonOk", "  Mine ", "Mine", "Mine", false},
        {"blank", false, "inputButtonOk", "   ", "Mine", "Mine", false},
        {"new name", false, "inputButtonOk", " Renamed ", "Renamed", "Renamed", false},
        {"untitled: named, not saved", true, "inputButtonOk", "Draft", "Draft", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString file;
        if (c.untitled)
            projects().newProject("Untitled");
        else
            file = savedProject("Mine");
        // Keeps the saved file's bytes before the rename, to prove below that an unchanged name
        // writes nothing at all.
        const std::string before = file.isEmpty() ? std::string() : TestSupport::readFile(file.toStdString());
        ModalAnswers boxes({{c.button, c.typed}});
        Access::menu(*window, "Rename Project");
        // The rename dialog is shown in every case, including a cancelled or unchanged one.
        ASSERT_EQ(boxes.titles(), QStringList{"Rename Project"});
        EXPECT_EQ(projects().currentProject()->name(), c.projectName);
        EXPECT_EQ(projects().isModified(), c.modified);
        if (!file.isEmpty()) {
            EXPECT_EQ(nameInFile(file), c.nameOnDisk);
            // Where the name on disk is still "Mine", the file must be byte for byte what it was.
            if (c.nameOnDisk == "Mine") {
                EXPECT_EQ(TestSupport::readFile(file.toStdString()), before)
                    << "nothing was saved";
            }
        }
    }

    // A rename whose save fails says so and keeps the new name unsaved.
    savedProject("Doomed");
    // The file is replaced by a folder, so the save that follows the rename fails.
    QFile::remove(path("Doomed.tws"));
    ASSERT_TRUE(QDir().mkpath(path("Doomed.tws/inside")));
    ModalAnswers boxes({{"inputButtonOk", "Saved Never"}, {"messageButtonOk", QString()}});
    Access::menu(*window, "Rename Project");
    ASSERT_EQ(boxes.titles(), (QStringList{"Rename Project", "Error"}));
    EXPECT_EQ(boxes.seen()[1].text, "Failed to save the renamed project");
    EXPECT_TRUE(projects().isModified());
}

TEST_F(ProjectCommands, FailuresAndCommandsWithoutAProjectSayWhy)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        QStringList titles;
        QString text;
    };
    // This path is never created, so opening it fails.
    const QString missing = path("missing.tws");
    const Case cases[] = {
        {"open from the chooser", [&] { *chosenPaths = QStringList{missing}; Access::menu(*window, "Open Project"); }, {"Error"},
         "Failed to open project: " + missing},
        {"open recent", [&] { Access::openRecent(*window, missing); }, {"Error"}, "Failed to open project: " + missing},
        {"open cancelled", [&] { *chosenPaths = QStringList{}; Access::menu(*window, "Open Project"); }, {}, QString()},
        {"save", [&] { Access::menu(*window, "Save Project"); }, {"No Project"}, "No project is currently open."},
        {"save as", [&] { Access::menu(*window, "Save Project As"); }, {"No Project"}, "No project is currently open."},
        {"rename", [&] { Access::menu(*window, "Rename Project"); }, {"No Project"}, "No project is currently open."},
        {"close", [&] { Access::menu(*window, "Close Project"); }, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without a project. The manager closes it directly, so no question is
        // asked.
        projects().closeProject();
        ModalAnswers boxes({{"messageButtonOk", QString()}});
        c.run();
        EXPECT_EQ(boxes.titles(), c.titles);
        // A cancelled open and Close with no project expect no box at all, so the text is only
        // checked where a box came.
        if (!c.titles.isEmpty()) {
            EXPECT_EQ(boxes.seen()[0].text, c.text);
        }
        // No command here, failing or not, may leave a project open.
        EXPECT_FALSE(projects().hasProject());
    }
}

// An open that fails says why under what failed; a save that fails names the file, which keeps
// what it held.
TEST_F(ProjectCommands, AFailedOpenOrSaveSaysWhyAndLeavesTheFiles)
{
    const QString current = savedProject("Current");
    const std::string currentText = TestSupport::readFile(current.toStdString());
    // The text stops right after "name":, so it does not parse as JSON.
    const std::string damagedText = R"({"version": "1.0", "name": )";
    TestSupport::writeFile(folder.file("damaged.tws"), damagedText);
    // This file is valid JSON, but its top level is an array rather than an object. It gets the
    // same reason as the damaged file.
    TestSupport::writeFile(folder.file("list.tws"), "[1, 2]");
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {path("damaged.tws"), "The file is damaged or is not a project file."},
        {path("list.tws"), "The file is damaged or is not a project file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        *chosenPaths = QStringList{c.file};
        TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
        Access::menu(*window, "Open Project");
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].title, "Error");
        EXPECT_EQ(boxes.seen[0].text, "Failed to open project: " + c.file);
        EXPECT_EQ(boxes.seen[0].info, c.reason);
        // A failed open keeps the current project open.
        EXPECT_EQ(projects().currentProjectPath(), current);
    }
    // Opening only reads, so the damaged file is left as it was.
    EXPECT_EQ(TestSupport::readFile(folder.file("damaged.tws")), damagedText);

    edit("Changed");
    const QString unwritable = unwritablePath();
    *chosenPaths = QStringList{unwritable};
    TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
    Access::menu(*window, "Save Project As");
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, "Failed to save project");
    // The advice gives the path with native separators, which on Windows turns the slashes into
    // backslashes.
    EXPECT_EQ(boxes.seen[0].info, QDir::toNativeSeparators(unwritable) +
                                      " could not be written: check that its folder exists and may be written to. The "
                                      "file on disk is unchanged and the project stays open with its changes.");
    EXPECT_TRUE(projects().isModified());
    // A failed Save As leaves the project's own path, and its file, untouched.
    EXPECT_EQ(projects().currentProjectPath(), current);
    EXPECT_EQ(TestSupport::readFile(current.toStdString()), currentText);
}

// A file that could be created but not written (a full disk) gives the system's reason, not
// advice about the folder, and the project on disk stays whole.
TEST_F(ProjectCommands, ASaveThatRunsOutOfRoomSaysWhyAndKeepsTheFile)
{
    const QString current = savedProject("Current");
    const std::string currentText = TestSupport::readFile(current.toStdString());
    edit("Changed");
    TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
    {
        // The limit holds only inside this block, so the save meets it and the checks after it run
        // without it. Sixteen bytes is less than the project needs, so writing fails.
        TestSupport::FileSizeLimit limit(16);
        Access::menu(*window, "Save Project");
    }
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, "Failed to save project");
    // The reason here is the system's text for a file over the size limit. It replaces the folder
    // advice that is given when a file cannot be made at all.
    EXPECT_EQ(boxes.seen[0].info, QDir::toNativeSeparators(current)
                                      + " could not be written: File too large. The file on disk is unchanged and the "
                                        "project stays open with its changes.");
    EXPECT_TRUE(projects().isModified());
    EXPECT_EQ(TestSupport::readFile(current.toStdString()), currentText);
    // The listing includes hidden files, so any leftover from the failed write would show up
    // beside the project file.
    EXPECT_EQ(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(current).fileName()})
        << "nothing left beside the project";
}

// At start-up no box holds the window up: a last project that no longer opens is named in the
// status bar with the reason File > Open would give, and the message stays until another comes.
TEST_F(ProjectCommands, AStartUpThatCannotReopenTheLastProjectSaysWhyInTheStatusBar)
{
    const QString file = savedProject("Last");
    // The last project's file is overwritten with text that stops after "name":, so reopening it
    // fails at start-up.
    TestSupport::writeFile(file.toStdString(), R"({"version": "1.0", "name": )");
    // No answers are given: any box shown at start-up would be recorded and fail the check.
    ModalAnswers none;
    Access::reopenLastProject(*window);
    EXPECT_TRUE(none.seen().isEmpty());
    // The status message joins the open error and its reason with a single space.
    EXPECT_EQ(Access::statusBar(*window).currentMessage(),
              "Failed to open project: " + file + " The file is damaged or is not a project file.");
}

TEST_F(ProjectCommands, TheFileMenusShortcutsReachTheWindow)
{
    // The window is shown and made active so that the key clicks reach it as they would from the
    // user.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString caption;  // of the file chooser the command asks
    };
    const Case cases[] = {
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, "Save Project As"},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Save Project As"},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "Open Project"},
    };
    // Ctrl+N comes first. With a new untitled project, both Ctrl+S and Ctrl+Shift+S must ask for a
    // file, and the chooser's caption shows which command ran.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(projects().isUntitled()) << "Ctrl+N made a project";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileCaptions->clear();
        QTest::keyClick(window.get(), static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(*fileCaptions, QStringList{c.caption});
    }
}

// A page moved into a window of its own: the menus' shortcuts work from there too, but Alt+F4
// there is that window's own (it docks the page) and never ends the program.
TEST_F(ProjectCommands, TheFileMenusShortcutsReachTheWindowFromAFloatingPage)
{
    window->show();
    Access::openTab(*window, QStringLiteral("Signals"));
    Access::detach(*window, QStringLiteral("Signals"));
    QWidget* floating = nullptr;
    // Keeps the last visible top-level window with this object name, which is the floating page.
    for (QWidget* top : QApplication::topLevelWidgets())
        floating = top->objectName() == "floatingTabWindow_Signals" && top->isVisible() ? top : floating;
    ASSERT_NE(floating, nullptr);
    // The floating window is made active so that the shortcuts go to it rather than to the main
    // window.
    floating->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(floating));
    QTest::keyClick(floating, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(projects().isUntitled()) << "Ctrl+N made a project";
    fileCaptions->clear();
    QTest::keyClick(floating, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
    // Alt+F4 in the floating window must leave the main window visible.
    QTest::keyClick(floating, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(window->isVisible());
}

// New and open ask about running scripts before the save question; close asks the save question
// first, as does closing the window.
TEST_F(ProjectCommands, TheScriptsQuestionAndTheSaveQuestionInTheirOrder)
{
    // The test needs a Python interpreter at this path and is skipped when there is none.
    if (!QFileInfo::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no Python interpreter";
    Core::Scripting::ScriptHost host;
    host.setConfiguredPython("/usr/bin/python3");
    GUI::MainWindow::ScriptController controller(&host);
    const QString script = path("wait.py");
    // The script sleeps for thirty seconds, so it is still running through every case below.
    TestSupport::writeFile(script.toStdString(), "import time\ntime.sleep(30)\n");
    controller.setFiles({script});
    ASSERT_TRUE(controller.start(script));
    Access::setScriptController(*window, &controller);
    window->show();

    struct Case {
        const char* name;
        std::function<bool()> run;  // true when the window closed
        QVector<ModalAnswers::Answer> answers;
        QStringList titles;
    };
    // The second box of each case is answered with Cancel, so every command stops and the project
    // stays as it was.
    const QString keep = "messageButtonCancel";
    // New and Open ask about scripts first (answered Ok) and then about saving (Cancel). Close and
    // closing the window ask about saving first (Discard) and then about scripts (Cancel).
    const Case cases[] = {
        {"new", [&] { Access::menu(*window, "New Project"); return false; },
         {{"messageButtonOk", QString()}, {keep, QString()}}, {"Scripts Running", "Save Changes?"}},
        {"open", [&] { Access::menu(*window, "Open Project"); return false; },
         {{"messageButtonOk", QString()}, {keep, QString()}}, {"Scripts Running", "Save Changes?"}},
        {"close", [&] { Access::menu(*window, "Close Project"); return false; },
         {{"messageButtonDiscard", QString()}, {keep, QString()}}, {"Save Changes?", "Scripts Running"}},
        {"closing the window", [&] { return window->close(); },
         {{"messageButtonDiscard", QString()}, {keep, QString()}}, {"Save Changes?", "Scripts Running"}},
    };
    savedProject("Busy");
    edit("Busy, edited");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswers boxes(c.answers);
        // The menu cases return false as written. window->close() returns false only when closing
        // was refused.
        EXPECT_FALSE(c.run());
        EXPECT_EQ(boxes.titles(), c.titles);
        // The edited name is still there, which shows each command stopped at its second box.
        EXPECT_EQ(projects().currentProject()->name(), "Busy, edited") << "the command stopped";
    }
    EXPECT_TRUE(window->isVisible());
    // The window holds a pointer to this local controller, so the pointer is cleared before the
    // controller is stopped and goes out of scope.
    Access::setScriptController(*window, nullptr);
    controller.stopAll();
    // Waits up to 5000 ms for the script process to end.
    TestSupport::processEventsUntil([&] { return controller.runningCount() == 0; }, 5000);
}

// --- what a project keeps -----------------------------------------------------------------------

class ProjectRoundTrip : public ProjectCommands {
protected:
    // The round-trip fixture with its two databases, in the test's folder.
    QString copyFixture(const QString& name)
    {
        QDir().mkpath(path("db"));
        for (const char* dbc : {"monitor.dbc", "j1939.dbc"}) {
            const QString target = path(QString("db/") + dbc);
            // Copied once per test folder. QFile::copy never overwrites a file, and the databases
            // do not change between calls.
            if (!QFile::exists(target))
                QFile::copy(QString(TARVO_FIXTURES_DIR "/dbc/") + dbc, target);
        }
        const QString file = path(name);
        // Removed first because QFile::copy fails when the target already exists.
        QFile::remove(file);
        QFile::copy(QString(TARVO_FIXTURES_DIR "/workspace/round_trip.tws"), file);
        // Gives the owner read and write permission, so the tests can save over the copy whatever
        // permissions its source had.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    }

    // The file as this program writes it, without the time of the last change.
    static QJsonObject canonical(const QString& file)
    {
        // Loading the file and writing it again puts it in this program's own form, so a file and
        // its re-save compare equal. The "modified" time changes with every save, so it is
        // dropped.
        auto project = Core::Models::Project::loadFromFile(file);
        EXPECT_TRUE(project);
        QJsonObject json = project ? project->toJson() : QJsonObject();
        json.remove("modified");
        return json;
    }

    // Counts the signal events that one received frame produces on the bus. Only events delivered
    // before publish returns are counted. The subscription is removed before returning because its
    // handler refers to the local count. With monitor.dbc loaded, 0x123 gives 5.
    long signalsOf(uint32_t id, uint8_t channel)
    {
        std::atomic<long> count{0};
        auto bus = Access::bus(*window);
        const std::string handler = bus->generateHandlerId();
        bus->subscribe<Core::Hardware::RxSignalEvent>(handler, [&](const Core::Hardware::RxSignalEvent&) { ++count; });
        bus->publish(Core::Hardware::RxFrameEvent(monitorFrame(id, channel)));
        bus->unsubscribe(handler);
        return count.load();
    }

    void connectSimulatedCan(QWidget& page) { TestSupport::connectSimulatedCan(page); }

    // Frames reach the monitor through the event loop; the rows it then shows, by identifier.
    QStringList shownIds(const std::vector<std::shared_ptr<Drivers::BaseMessage>>& frames)
    {
        auto& panel = Access::panel(*window);
        // The panel is cleared first, so only these frames' rows are read.
        panel.clear();
        auto bus = Access::bus(*window);
        for (const auto& frame : frames)
            bus->publish(Core::Hardware::RxFrameEvent(frame));
        QElapsedTimer turns;
        turns.start();
        // Runs at least 150 ms of event-loop turns for the frames to arrive. flushNow follows, and
        // then the model's rows are read through their identifier column.
        TestSupport::processEventsUntil([&turns] { return turns.elapsed() >= 150; });
        panel.flushNow();
        QStringList ids;
        for (int row = 0; row < panel.model()->rowCount(); ++row)
            ids << panel.model()->rowAt(row)->cell(GUI::Widgets::kColumnId);
        return ids;
    }
};

TEST_F(ProjectRoundTrip, AProjectOpenedAndSavedWithoutItsPagesKeepsEverySection)
{
    const QString file = copyFixture("round_trip.tws");
    const QJsonObject before = canonical(file);
    // The fixture must hold a hardware connection, or the comparison would not cover that section.
    ASSERT_FALSE(before.value("hardware").toObject().value("connections").toArray().isEmpty());

    ASSERT_TRUE(window->openProjectFromPath(file));
    // The window's own layout is written with the sections; here it is the fixture's.
    window->setGeometry(40, 30, 1400, 900);
    Access::explorerDock(*window).resize(250, 600);
    ModalAnswers boxes;
    Access::menu(*window, "Save Project");
    // Saving an unmodified project that already has a file asks nothing.
    EXPECT_EQ(boxes.seen().size(), 0);
    EXPECT_FALSE(projects().isModified());
    // Every section comes back unchanged, apart from the modification time that canonical() drops.
    EXPECT_EQ(canonical(file), before);
    // The scripts are compared as raw file content, not through the model.
    EXPECT_EQ(readJson(file).value("scripts"), before.value("scripts")) << "opening ran and dropped no script";
}

TEST_F(ProjectRoundTrip, SavingProjectBAfterProjectAsFiltersPageKeepsBsFilters)
{
    const QString a = copyFixture("a.tws");
    ASSERT_TRUE(window->openProjectFromPath(a));
    auto* page = qobject_cast<GUI::Widgets::FiltersPanel*>(Access::openTab(*window, "Filters"));
    ASSERT_NE(page, nullptr);
    // Project A's fixture has two rules, now shown on the open page.
    EXPECT_EQ(page->rulesFromTable().size(), 2);

    // B is created and saved through the manager while A's page stays open.
    projects().newProject("B");
    Core::Models::FilterConfig own;
    own.quickId = "0x7DF";
    Core::Models::FilterRuleConfig rule;
    rule.id = "rule_0";
    rule.name = "B's rule";
    rule.type = "block";
    rule.idMin = 0x600;
    rule.idMax = 0x6FF;
    own.rules = {rule};
    projects().currentProject()->setFilters(own);
    const QString b = path("b.tws");
    ASSERT_TRUE(projects().saveProjectAs(b));
    // Opening B through the window puts B's rules on the page that is still open.
    ASSERT_TRUE(window->openProjectFromPath(b));
    EXPECT_EQ(page->rulesFromTable(), own.rules) << "the open page shows B's rules";

    ModalAnswers boxes;
    // The save must write B's own filters, not the two rules the page showed for A.
    Access::menu(*window, "Save Project");
    auto saved = Core::Models::Project::loadFromFile(b);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filters().rules, own.rules);
    EXPECT_EQ(saved->filters().quickId, "0x7DF");
}

// Opening a project filters with its rules before any page is opened, and the next project's
// rules replace them.
TEST_F(ProjectRoundTrip, TheProjectsRulesFilterFromTheMomentItIsApplied)
{
    const QString file = copyFixture("filters.tws");
    ASSERT_TRUE(window->openProjectFromPath(file));
    // No Filters page exists yet, so the filtering below comes from the project alone.
    EXPECT_EQ(Access::findTab(*window, "Filters"), nullptr);
    // The fixture passes 0x123 only, on CAN, with more than one byte.
    EXPECT_EQ(shownIds({monitorFrame(0x100), monitorFrame(0x123), monitorFrame(0x124)}), QStringList{"0x123"});

    // Closing and reopening the page keeps the engine; its rules filter in between.
    auto engine = Access::filterEngine(*window);
    Access::openTab(*window, "Filters");
    Access::closeTab(*window, "Filters");
    EXPECT_EQ(shownIds({monitorFrame(0x100), monitorFrame(0x123)}), QStringList{"0x123"});
    Access::openTab(*window, "Filters");
    // The same engine: closing and reopening the page did not replace it.
    EXPECT_EQ(Access::filterEngine(*window), engine);
    EXPECT_EQ(shownIds({monitorFrame(0x100), monitorFrame(0x123)}), QStringList{"0x123"});

    Access::menu(*window, "New Project");
    // A new project has no rules, so both frames pass.
    EXPECT_EQ(shownIds({monitorFrame(0x100), monitorFrame(0x123)}), (QStringList{"0x100", "0x123"}));
}

// As a user works: a rule on the Filters page, an orchestration rule, a database added, the
// simulated device connected, saved under a name, the program closed; started again and opened
// from the recent list, the connection, the database and the rules are back, and the filter rule
// filters before any page is opened.
TEST_F(ProjectRoundTrip, WhatTheUserSetComesBackAfterARestart)
{
    window->show();
    Access::menu(*window, "New Project");
    auto* filters = qobject_cast<GUI::Widgets::FiltersPanel*>(Access::openTab(*window, "Filters"));
    ASSERT_NE(filters, nullptr);
    // A rule added and edited in the table: pass 0x123 only.
    filters->findChild<QPushButton*>("addRuleButton")->click();
    auto* table = filters->findChild<QTableWidget*>("ruleTable");
    ASSERT_EQ(table->rowCount(), 1);
    table->item(0, 2)->setText("123");
    table->item(0, 3)->setText("123");
    table->item(0, 4)->setText("Engine");

    // The copy is made only for the two databases it puts in db/; the project file itself is not
    // used.
    copyFixture("unused.tws");
    *chosenPaths = QStringList{path("db/monitor.dbc")};
    // The explorer's request goes through the file chooser, which answers with monitor.dbc.
    emit Access::explorer(*window).addDatabaseRequested();
    EXPECT_TRUE(projects().isModified()) << "an added database is a change";
    // With monitor.dbc loaded, 0x123 on channel 0 decodes into five signals.
    EXPECT_EQ(signalsOf(0x123, 0), 5);

    // An orchestration rule: answer 0x123 with 0x321.
    QWidget* rules = Access::openTab(*window, "Orchestration");
    ASSERT_NE(rules, nullptr);
    rules->findChild<QLineEdit*>("triggerIdEdit")->setText("123");
    rules->findChild<QLineEdit*>("actionIdEdit")->setText("321");
    rules->findChild<QPushButton*>("addRuleButton")->click();
    Access::closeTab(*window, "Orchestration");

    auto* hardware = qobject_cast<GUI::Widgets::DevicePanel*>(Access::openTab(*window, "Hardware"));
    ASSERT_NE(hardware, nullptr);
    ASSERT_NO_FATAL_FAILURE(connectSimulatedCan(*hardware));
    ASSERT_TRUE(Access::session(*window).isConnected());

    // A Hardware page opened while connected shows the connection.
    Access::closeTab(*window, "Hardware");
    auto* again = qobject_cast<GUI::Widgets::DevicePanel*>(Access::openTab(*window, "Hardware"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isConnected());
    // The reopened page names the device "SIM-CAN-1" and enables only Disconnect.
    EXPECT_EQ(again->selectedDevice().id, "SIM-CAN-1");
    EXPECT_TRUE(again->findChild<QPushButton*>("disconnectButton")->isEnabled());
    EXPECT_FALSE(again->findChild<QPushButton*>("connectButton")->isEnabled());

    *chosenPaths = QStringList{path("bench")};
    ModalAnswers boxes;
    // The project is untitled, so Save asks for a file, and "bench" becomes bench.tws.
    Access::menu(*window, "Save Project");
    const QString file = path("bench.tws");
    ASSERT_EQ(projects().currentProjectPath(), file);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(boxes.seen().isEmpty()) << "a saved project closes without a question";
    // The window is destroyed and the manager emptied, so the second window starts with nothing
    // left over from the first.
    window.reset();
    projects().closeProject();

    ASSERT_NO_FATAL_FAILURE(startWindow());
    Access::openRecent(*window, file);
    ASSERT_EQ(projects().currentProjectPath(), file);
    EXPECT_EQ(Access::findTab(*window, "Filters"), nullptr);
    // The rule filters before any Filters page opens.
    EXPECT_EQ(shownIds({monitorFrame(0x100), monitorFrame(0x123)}), QStringList{"0x123"});
    EXPECT_EQ(signalsOf(0x123, 0), 5);
    const auto* project = projects().currentProject();
    ASSERT_EQ(project->hardware().size(), 1);
    EXPECT_EQ(project->hardware()[0].deviceId, "SIM-CAN-1");
    ASSERT_EQ(project->databases().size(), 1);
    // The database path is stored relative to the project file.
    EXPECT_EQ(project->databases()[0].path, "db/monitor.dbc");
    ASSERT_EQ(project->filters().rules.size(), 1);
    EXPECT_EQ(project->filters().rules[0].name, "Engine");
    QWidget* rulesBack = Access::openTab(*window, "Orchestration");
    ASSERT_NE(rulesBack, nullptr);
    auto* ruleTable = rulesBack->findChild<QTableWidget*>("rulesTable");
    ASSERT_NE(ruleTable, nullptr);
    ASSERT_EQ(ruleTable->rowCount(), 1) << "the rule came back with the project";
    // The action identifier comes back shown as "0X321": hexadecimal in capitals with that prefix.
    EXPECT_EQ(ruleTable->item(0, 2)->text(), "0X321");
    auto* page = qobject_cast<GUI::Widgets::DevicePanel*>(Access::openTab(*window, "Hardware"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedDevice().id, "SIM-CAN-1");
    // The device choice comes back, but opening a project does not connect to it.
    EXPECT_FALSE(page->isConnected());
}

// The saved list keeps a database whose file did not load, also one added that did not, and a
// Save As into another folder writes paths that still lead to the same files.
TEST_F(ProjectRoundTrip, SavedDatabasePathsSurviveMissingFilesAndOtherFolders)
{
    const QString file = copyFixture("paths.tws");
    auto project = Core::Models::Project::loadFromFile(file);
    ASSERT_TRUE(project);
    QVector<Core::Models::DatabaseRef> refs = project->databases();
    // Adds a reference to a database file that does not exist, on CAN3, to the saved list.
    refs.append(Core::Models::DatabaseRef{"db/missing.dbc", {"CAN3"}});
    project->setDatabases(refs);
    ASSERT_TRUE(project->saveToFile(file));

    ASSERT_TRUE(window->openProjectFromPath(file));
    // An LDF file cut short, so it exists but does not load.
    TestSupport::writeFile(folder.file("db/broken.ldf"), "LIN_description_file;\nFrames {\n");
    *chosenPaths = QStringList{path("db/broken.ldf")};
    emit Access::explorer(*window).addDatabaseRequested();
    // The expected list gains the broken file with no channels, as the window adds it.
    refs.append(Core::Models::DatabaseRef{"db/broken.ldf", {}});
    QWidget* databases = Access::findTab(*window, "Databases");
    ASSERT_NE(databases, nullptr) << "adding a database shows it";
    const QList<QLabel*> labels = databases->findChildren<QLabel*>();
    // The Databases page gives a reason for the failed load, starting with the file name and
    // "could not be read: line".
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().startsWith("broken.ldf could not be read: line ");
    })) << "the page says why the file did not load";
    ModalAnswers boxes;
    Access::menu(*window, "Save Project");
    auto saved = Core::Models::Project::loadFromFile(file);
    ASSERT_TRUE(saved);
    // Both the missing file and the broken file stay in the saved list.
    EXPECT_EQ(saved->databases(), refs);

    QDir().mkpath(path("elsewhere"));
    *chosenPaths = QStringList{path("elsewhere/moved")};
    Access::menu(*window, "Save Project As");
    const QString moved = path("elsewhere/moved.tws");
    auto copy = Core::Models::Project::loadFromFile(moved);
    ASSERT_TRUE(copy);
    QStringList resolved;
    for (const Core::Models::DatabaseRef& ref : copy->databases())
        resolved << Core::Models::resolveProjectPath(ref.path, moved);
    EXPECT_EQ(resolved, (QStringList{path("db/j1939.dbc"), path("db/monitor.dbc"), path("db/missing.dbc"),
                                     path("db/broken.ldf")}));
}

TEST_F(ProjectRoundTrip, DatabasesDecodeOnTheirChannelsAndStopWhenRemoved)
{
    const QString file = copyFixture("databases.tws");
    ASSERT_TRUE(window->openProjectFromPath(file));
    // Opening loads the saved database list without marking a change.
    EXPECT_FALSE(projects().isModified()) << "loading the saved list is no change";
    // monitor.dbc has no channels: EngineStatus (0x123) decodes on every CAN channel.
    EXPECT_EQ(signalsOf(0x123, 0), 5);
    EXPECT_EQ(signalsOf(0x123, 3), 5);

    // The database is removed by its full path. Afterwards the project lists only j1939.dbc and
    // counts as modified.
    Access::removeDatabase(*window, path("db/monitor.dbc"));
    EXPECT_EQ(signalsOf(0x123, 0), 0) << "a removed database stops decoding at once";
    EXPECT_TRUE(projects().isModified());
    ASSERT_EQ(projects().currentProject()->databases().size(), 1);
    EXPECT_EQ(projects().currentProject()->databases()[0].path, "db/j1939.dbc");

    ModalAnswers boxes;
    Access::menu(*window, "Save Project");
    auto saved = Core::Models::Project::loadFromFile(file);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->databases().size(), 1);
    // j1939.dbc keeps its channel list, CAN2 only, through the save.
    EXPECT_EQ(saved->databases()[0].channels, QStringList{"CAN2"});
}

} // namespace
