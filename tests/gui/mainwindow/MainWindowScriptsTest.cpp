// The window's script steps with a real interpreter: the project's scripts reach the controller
// and the explorer, activating one opens the Scripts page on it, saving writes the list back,
// connecting gives the channels, and closing with a running script asks and stops it, leaving
// nothing the script started behind.

#include "ProjectWindowFixture.h"

#include "core/hardware/HardwareSession.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/ScriptPanel.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/ModalAnswers.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using Access = GUI::MainWindow::MainWindowTestAccess;
using GUI::MainWindow::ScriptController;
using TestSupport::projects;

namespace {

// Fixture for these tests; it writes project files into the test folder and reads back which
// scripts the window's explorer lists. Each test brings up the window itself through startWindow.
class MainWindowScripts : public TestSupport::ProjectWindowTest {
protected:
    // Writes scripted.tws with each path stored exactly as given under scripts.files, so relative
    // entries such as "b.py" are resolved by the window against the project's folder. It returns
    // the file's path for openRecent.
    QString writeProject(const QStringList& scripts)
    {
        QJsonArray files;
        for (const QString& script : scripts)
            files.append(QJsonObject{{"path", script}});
        const QJsonObject project{{"version", "1.0"}, {"name", "Scripted"}, {"scripts", QJsonObject{{"files", files}}}};
        const QString file = path("scripted.tws");
        TestSupport::writeFile(file.toStdString(), QJsonDocument(project).toJson().toStdString());
        return file;
    }
    QStringList explorerScripts()
    {
        // Walks the explorer tree in its own order, so the result can be compared directly with
        // the controller's list. It keeps the path held under UserRole + 1 of every item whose
        // UserRole type is ScriptFile.
        QStringList paths;
        QTreeWidget* tree = Access::explorer(*window).tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == GUI::Widgets::ProjectExplorer::ScriptFile)
                paths << (*it)->data(0, Qt::UserRole + 1).toString();
        }
        return paths;
    }
};

// Judges from Linux /proc whether a process has finished. A stat file that cannot be opened counts
// as gone, and a zombie counts as gone too.
bool processGone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    // A zombie waits only for its parent to collect it: it runs no more.
    return status.readAll().contains(") Z ");
}

} // namespace

// One script sits in a subfolder and one beside the project file. Both must come back as absolute
// paths, in the listed order, from the controller and the explorer alike.
TEST_F(MainWindowScripts, ProjectScriptsReachTheControllerTheExplorerAndThePageAndComeBackOnSave)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(QDir().mkpath(path("scripts")));
    TestSupport::writeFile(path("scripts/a.py").toStdString(), "print('a')\n");
    TestSupport::writeFile(path("b.py").toStdString(), "print('b')\n");
    const QString project = writeProject({"scripts/a.py", "b.py"});
    Access::openRecent(*window, project);
    ScriptController* controller = Access::scriptController(*window);
    ASSERT_NE(controller, nullptr);
    const QStringList expected{path("scripts/a.py"), path("b.py")};
    EXPECT_EQ(controller->filePaths(), expected);
    EXPECT_EQ(explorerScripts(), expected);
    EXPECT_EQ(controller->runningCount(), 0) << "opening a project runs nothing";

    // Activation through the explorer's signal must bring the Scripts page to the front on that
    // script without starting it.
    emit Access::explorer(*window).scriptActivated(path("b.py"));
    auto* page = qobject_cast<GUI::Widgets::ScriptPanel*>(Access::findTab(*window, "Scripts"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->currentPath(), path("b.py"));
    EXPECT_EQ(Access::tabs(*window).currentWidget(), page);
    EXPECT_EQ(controller->runningCount(), 0) << "activating a script runs nothing";

    // The user removes one script from the list; the save writes the rest back, relative.
    {
        // Removing a script asks a yes/no question. The block limits the Yes answer to that one
        // removal.
        TestSupport::ModalAnswers yes({{"messageButtonYes", QString()}});
        page->removeScript(path("scripts/a.py"));
    }
    EXPECT_EQ(explorerScripts(), QStringList{path("b.py")});
    EXPECT_TRUE(projects().isModified());
    Access::menu(*window, "Save Project");
    // After the save only b.py is left, and it is written relative to the project's folder rather
    // than as the absolute path the controller holds.
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                          TestSupport::readFile(project.toStdString())))
                                  .object();
    EXPECT_EQ(saved.value("scripts").toObject().value("files").toArray(), (QJsonArray{QJsonObject{{"path", "b.py"}}}));

    // The Orchestration page is the real one, on the window's engine.
    Access::openTab(*window, "Orchestration");
    EXPECT_NE(Access::findTab(*window, "Orchestration")->findChild<QWidget*>("rulesTable"), nullptr);

    // Closing the project must empty both the controller's list and the explorer.
    Access::menu(*window, "Close Project");
    EXPECT_TRUE(controller->filePaths().isEmpty());
    EXPECT_TRUE(explorerScripts().isEmpty());
}

TEST_F(MainWindowScripts, ConnectingGivesTheChannels)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    Access::newProject(*window);
    window->resize(1400, 900);
    window->show();
    // The key press goes to the window and must leave the device page current. A simulated CAN
    // connection there gives the controller exactly the channel CAN1, and disconnecting empties
    // its list again.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &f5);
    QWidget* page = Access::tabs(*window).currentWidget();
    ASSERT_NE(qobject_cast<GUI::Widgets::DevicePanel*>(page), nullptr);
    ASSERT_NO_FATAL_FAILURE(TestSupport::connectSimulatedCan(*page));
    ASSERT_TRUE(Access::session(*window).isConnected());
    EXPECT_EQ(Access::scriptController(*window)->channels(), QStringList{"CAN1"});
    page->findChild<QPushButton*>("disconnectButton")->click();
    EXPECT_TRUE(Access::scriptController(*window)->channels().isEmpty());
}

TEST_F(MainWindowScripts, ClosingWithARunningScriptAsksStopsItAndLeavesNothingBehind)
{
    // The script has to really run, so the case is skipped when no python3 is found on the PATH.
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "no Python interpreter";
    ASSERT_NO_FATAL_FAILURE(startWindow());
    // The script starts a 120-second sleep, prints that child's pid with flush so the line arrives
    // at once, and then loops forever. It therefore ends only when it is stopped.
    TestSupport::writeFile(path("spawn.py").toStdString(),
                           "import subprocess, time\n"
                           "child = subprocess.Popen(['sleep', '120'])\n"
                           "print('child', child.pid, flush=True)\n"
                           "while True:\n"
                           "    time.sleep(0.05)\n");
    const QString project = writeProject({"spawn.py"});
    Access::openRecent(*window, project);
    window->show();
    ScriptController* controller = Access::scriptController(*window);
    ASSERT_TRUE(controller->start(path("spawn.py")));
    qint64 child = 0;
    // Waits up to 20 s for the line "child <pid>". mid(6) drops the six characters of "child " and
    // leaves the pid.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            for (const auto& line : controller->outputLines()) {
                if (line.text.startsWith("child "))
                    child = line.text.mid(6).trimmed().toLongLong();
            }
            return child > 0;
        },
        20000));
    // The child is in the group its script leads, not in the program's.
    EXPECT_NE(::getpgid(static_cast<pid_t>(child)), ::getpgid(0));

    {
        // Cancel keeps the window and the script.
        TestSupport::ModalAnswers cancel({{"messageButtonCancel", QString()}});
        // close returns false because Cancel refuses it, and the one running script is left as it
        // was.
        EXPECT_FALSE(window->close());
        EXPECT_EQ(cancel.titles(), QStringList{"Scripts Running"});
        EXPECT_EQ(controller->runningCount(), 1);
    }
    // OK on the same question stops the script and lets the window close.
    TestSupport::ModalAnswers ok({{"messageButtonOk", QString()}});
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ok.titles(), QStringList{"Scripts Running"});
    EXPECT_EQ(controller->runningCount(), 0);
    // Waits up to 5 s for the sleep child to finish. Stopping must reach the script's whole
    // process group, not only the interpreter.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return processGone(child); }, 5000))
        << "the script's child process " << child << " outlived Stop";
}

// The chosen interpreter is kept in user settings under scripts/python, and clearing it with an
// empty path removes the key.
TEST_F(MainWindowScripts, TheChosenInterpreterIsTheUsersAcrossARestart)
{
    const QString program = path("python-of-choice");
    // A file holding only a shebang line is enough here, since only its path is compared.
    TestSupport::writeFile(program.toStdString(), "#!/bin/sh\n");
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ScriptController* controller = Access::scriptController(*window);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->configuredPython().isEmpty());
    controller->setConfiguredPython(program);
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("scripts/python").toString(), program);

    // Destroying the window and starting a new one makes the new controller read the setting
    // again.
    window.reset();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    controller = Access::scriptController(*window);
    EXPECT_EQ(controller->configuredPython(), program);
    EXPECT_EQ(controller->pythonExecutable(), program);
    controller->setConfiguredPython(QString());
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().contains("scripts/python"));
}
