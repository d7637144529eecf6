/*
 * Tests the script editor page against a real ScriptHost and ScriptController. The fixture writes
 * two scripts into a temporary folder and lists them in the controller. It also points the host at
 * an interpreter that does not exist, so each run ends at once, and the tests then drive run
 * states, errors and output through the host's own setters and signals. The cases cover selection
 * and the save question, run status and the error banner, console escaping, links and output
 * limits, saving, changes made outside the editor, path display, interpreter settings and new
 * scripts. Modal boxes are answered by ModalAnswers, which records the title and text of each box
 * it sees.
 */
#include "core/scripting/ScriptHost.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/CodeEditor.h"
#include "gui/widgets/ScriptPanel.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/ModalAnswers.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using Core::Scripting::ScriptHost;
using GUI::MainWindow::ScriptController;
using GUI::Widgets::ScriptPanel;

namespace {

// Members are built in declaration order: the application first, then the folder, the host, the
// controller that uses the host, and the panel that uses the controller.
class ScriptPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs fail to start at once: the test sets each run's state through the host itself.
        host.setConfiguredPython(QString::fromStdString(folder.file("no-python")));
        a = script("a.py", "print('a')\n");
        b = script("b.py", "print('b')\nline2\nline3\nline4\n");
        controller.setFiles({a, b});
    }

    QString script(const std::string& name, const std::string& text)
    {
        TestSupport::writeFile(folder.file(name), text);
        return QString::fromStdString(folder.file(name));
    }
    // A run of the script whose state the test then moves on through the host.
    int startRun(const QString& path)
    {
        EXPECT_TRUE(controller.start(path));
        const int id = controller.entryFor(path)->runId;
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !controller.isRunning(path); }));
        return id;
    }
    template <typename T>
    T* child(const char* name) const
    {
        // Looks the child up by object name anywhere below the panel and names the missing one in
        // the failure message.
        T* found = panel.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString labelText(const char* name) const { return child<QLabel>(name)->text(); }
    // Inserts at the editor's cursor, which after loading is at the start, so "edit\n" on a.py
    // gives "edit\nprint('a')\n".
    void edit(const QString& text) { panel.editor()->insertPlainText(text); }

    QApplication& app = TestSupport::guiApp();
    TestSupport::TemporaryFolder folder;
    ScriptHost host;
    ScriptController controller{&host};
    ScriptPanel panel{&controller};
    QString a;
    QString b;
};

} // namespace

TEST_F(ScriptPanelTest, SelectsOnlyListedScriptsAndNotTheCurrentOneAgain)
{
    EXPECT_EQ(child<QStackedWidget>("pages")->currentWidget()->objectName(), "emptyPage");
    panel.selectScript(QString::fromStdString(folder.file("other.py")));
    EXPECT_TRUE(panel.currentPath().isEmpty());
    // The same file spelled with "./" is not taken, which shows that selection only accepts the
    // path exactly as the controller lists it.
    panel.selectScript(QDir(folder.path().c_str()).filePath("./a.py")); // not the exact listed form
    EXPECT_TRUE(panel.currentPath().isEmpty());

    panel.selectScript(a);
    EXPECT_EQ(panel.currentPath(), a);
    EXPECT_EQ(panel.editor()->toPlainText(), "print('a')\n");
    EXPECT_EQ(labelText("nameLabel"), "a.py");
    EXPECT_EQ(labelText("stateLabel"), "· saved");
    EXPECT_EQ(child<QStackedWidget>("pages")->currentWidget()->objectName(), "editorPage");

    // Selecting it again does not reload over the edits.
    edit("x = 1\n");
    // No answers are queued, so any question would be recorded; selecting the current script again
    // must ask nothing.
    TestSupport::ModalAnswers none;
    panel.selectScript(a);
    EXPECT_TRUE(panel.isModified());
    EXPECT_EQ(none.seen().size(), 0);

    // A panel with no controller has no listed scripts, so it selects nothing.
    ScriptPanel without(nullptr);
    without.selectScript(a);
    EXPECT_TRUE(without.currentPath().isEmpty());
}

TEST_F(ScriptPanelTest, SaveQuestionAnswers)
{
    struct Case {
        const char* button;
        const char* expectedCurrent; // "a" or "b"
        const char* expectedFileA;
    };
    // Cancel stays on a with the file unchanged, Discard moves to b and leaves the file as it was,
    // and Save writes the edit and then moves to b.
    const Case cases[] = {
        {"messageButtonCancel", "a", "print('a')\n"},
        {"messageButtonDiscard", "b", "print('a')\n"},
        {"messageButtonSave", "b", "edit\nprint('a')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The Save case changes a.py, so each case first writes the file back and reloads it after
        // clearing the selection.
        TestSupport::writeFile(a.toStdString(), "print('a')\n");
        panel.selectScript(QString());
        panel.loadScript(a);
        edit("edit\n");
        ASSERT_TRUE(panel.isModified());
        TestSupport::ModalAnswers answers({{c.button, QString()}});
        // Leaving a script with unsaved edits asks exactly once, naming the file in the text.
        panel.selectScript(b);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen().first().title, "Save Script");
        EXPECT_EQ(answers.seen().first().text, "a.py has unsaved changes. Save them?");
        EXPECT_EQ(panel.currentPath(), std::string(c.expectedCurrent) == "a" ? a : b);
        EXPECT_EQ(TestSupport::readFile(a.toStdString()), c.expectedFileA);
        if (std::string(c.expectedCurrent) == "b") {
            EXPECT_FALSE(panel.isModified());
        }
    }
}

// Negative spans show "0:00". Under an hour the format is m:ss with the minutes not padded, so 750
// s is "12:30". From 3600 s on it is h:mm:ss, so 3723 s is "1:02:03" and 36061 s is "10:01:01".
TEST(ScriptPanelElapsed, MinutesThenHours)
{
    const QDateTime start = QDateTime::fromString("2026-01-01T10:00:00", Qt::ISODate);
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{-5, "0:00"}, {7, "0:07"}, {750, "12:30"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"},
                 {36000 + 61, "10:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(ScriptPanel::elapsedText(start, start.addSecs(c.seconds)), c.text) << c.seconds;
}

TEST_F(ScriptPanelTest, RunStatusFollowsTheEntry)
{
    panel.selectScript(a);
    EXPECT_TRUE(labelText("runStatusLabel").isEmpty()); // never run
    const int id = startRun(a);
    host.setRunState(id, ScriptHost::Starting, QString());
    EXPECT_EQ(labelText("runStatusLabel"), "Starting…");
    host.setRunState(id, ScriptHost::Running, QString());
    // Only the prefix is compared, because the elapsed seconds may have moved on since Running was
    // set.
    EXPECT_TRUE(labelText("runStatusLabel").startsWith("Running · 0:0"));
    EXPECT_EQ(child<QLabel>("runStatusLabel")->styleSheet(), "color: #0b7a7a;");
    EXPECT_FALSE(child<QPushButton>("runButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("stopButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("stopAllButton")->isEnabled());
    host.setRunState(id, ScriptHost::Stopped, QString());
    // After the run stops, Run is enabled again and its label says "Run Again" because the script
    // has run before.
    EXPECT_EQ(labelText("runStatusLabel"), "Stopped (script ended)");
    EXPECT_TRUE(child<QPushButton>("runButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("runButton")->text(), "Run Again");
    EXPECT_FALSE(child<QPushButton>("stopButton")->isEnabled());
}

TEST_F(ScriptPanelTest, ErrorBannerAndTheInstallOffer)
{
    panel.selectScript(b);
    const int id = startRun(b);
    emit host.scriptError(id, "NameError: name 'line2' is not defined", 2, QString());
    host.setRunState(id, ScriptHost::Failed, QString());
    EXPECT_TRUE(child<QWidget>("errorBanner")->isVisibleTo(&panel));
    EXPECT_EQ(labelText("errorTitleLabel"), "Error at line 2");
    EXPECT_EQ(labelText("errorMessageLabel"), "NameError: name 'line2' is not defined");
    EXPECT_EQ(panel.editor()->errorLine(), 2);
    EXPECT_EQ(labelText("runStatusLabel"), "Error at line 2");
    // A missing module on an interpreter that is not the application's own: no offer.
    const int second = startRun(b);
    // Failing with only a message and no reported line gives the generic "Failed" title and clears
    // the editor's error line to 0.
    host.setRunState(second, ScriptHost::Failed, "ModuleNotFoundError: No module named 'serial'");
    EXPECT_EQ(labelText("errorTitleLabel"), "Failed");
    EXPECT_FALSE(child<QPushButton>("installButton")->isVisibleTo(&panel));
    EXPECT_EQ(panel.editor()->errorLine(), 0);

    // A run that starts again takes the banner away.
    const int third = startRun(b);
    host.setRunState(third, ScriptHost::Running, QString());
    EXPECT_FALSE(child<QWidget>("errorBanner")->isVisibleTo(&panel));
}

TEST(ScriptPanelInstall, PackageNamesAndArguments)
{
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"pyserial", true},     {"opencv-python", true}, {"zope.interface", true}, {"a", true},
                 {"", false},            {"-r", false},           {"--index-url=x", false}, {"pkg;rm -rf /", false},
                 {"pkg name", false},    {"pkg\n", false},        {"../x", false},          {"x-", false},
                 {"https://e/x", false}, {"pkg==1.0", false}};
    for (const auto& n : names)
        EXPECT_EQ(ScriptPanel::isValidPackageName(n.name), n.valid) << n.name;
    // The pip location gets "/pip" appended, followed by the fixed install arguments and the name.
    // An invalid name or an empty pip location gives an empty list.
    EXPECT_EQ(ScriptPanel::installArguments("/app/python/pip-23.whl", "pyserial"),
              (QStringList{"/app/python/pip-23.whl/pip", "install", "--disable-pip-version-check", "pyserial"}));
    EXPECT_TRUE(ScriptPanel::installArguments("/app/python/pip-23.whl", "-e.").isEmpty());
    EXPECT_TRUE(ScriptPanel::installArguments(QString(), "pyserial").isEmpty());
}

TEST_F(ScriptPanelTest, ConsoleEscapesScriptTextAndLinksTheErrorLine)
{
    panel.selectScript(a);
    // The run belongs to b while a is shown: the console follows the controller's output,
    // whichever script is open.
    const int id = startRun(b);
    emit host.output(id, 0, "<img src=x onerror=alert(1)> & <b>bold</b>");
    emit host.scriptError(id, "boom <i>", 3, QString());
    host.setRunState(id, ScriptHost::Failed, QString());

    const auto& lines = controller.outputLines();
    const auto hostile = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.text.contains("<img"); });
    ASSERT_NE(hostile, lines.end());
    const QString html = panel.consoleLineHtml(*hostile);
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_FALSE(html.contains("<b>bold"));
    // Script text is HTML-escaped, while the line is tagged "[b]" from the script it came from.
    EXPECT_TRUE(html.contains("&lt;img src=x onerror=alert(1)&gt; &amp; &lt;b&gt;bold&lt;/b&gt;"));
    EXPECT_TRUE(html.contains("[b]"));

    const auto failure = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.line == 3; });
    ASSERT_NE(failure, lines.end());
    const QString linked = panel.consoleLineHtml(*failure);
    // An error with a line becomes a link in the script-line: scheme whose text shows the line
    // number, wrapped in the grey span of error lines.
    EXPECT_TRUE(linked.contains("<a href=\"script-line:?path="));
    EXPECT_TRUE(linked.contains("style=\"color:#b42330\">Line 3</a>: boom &lt;i&gt;"));
    EXPECT_TRUE(linked.startsWith("<span style=\"color:#5c6773\">"));

    // The console's link opens that script at that line.
    auto* console = child<QTextBrowser>("console");
    // In the rendered console the hostile text appears literally, because it was shown as text and
    // not run as markup.
    EXPECT_TRUE(console->toPlainText().contains("<img src=x onerror=alert(1)>"));
    QUrl target("script-line:");
    QUrlQuery query;
    // The path is percent-encoded into the query and the whole URL is encoded again, the form the
    // console's own links use.
    query.addQueryItem("path", QString::fromLatin1(QUrl::toPercentEncoding(b)));
    query.addQueryItem("line", "3");
    target.setQuery(query);
    emit console->anchorClicked(QUrl(target.toString(QUrl::FullyEncoded)));
    EXPECT_EQ(panel.currentPath(), b);
    EXPECT_EQ(panel.editor()->textCursor().blockNumber(), 2);

    // Dark colours after a theme switch.
    panel.setDarkTheme(true);
    // The same line is rebuilt with the dark palette once the theme changes.
    EXPECT_TRUE(panel.consoleLineHtml(*failure).contains("color:#ff7b84"));
}

// A script printing without pause, in short lines or in long ones: the console keeps the newest
// lines and lets the oldest go, as the controller does, instead of growing for as long as the
// script runs.
TEST_F(ScriptPanelTest, ConsoleDropsTheOldestLinesOfAChattyScript)
{
    constexpr int kLines = ScriptController::kMaxOutputLines;
    constexpr int kCharacters = ScriptController::kMaxOutputCharacters;
    const struct {
        const char* what;
        int lines;
        int length;
    } cases[] = {
        {"short lines", kLines + kLines / 10 + 1, 0},
        {"long lines", 2 * kCharacters / 60000, 60000},
    };
    const int id = startRun(b);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearOutput();
        const QString padding(c.length, QLatin1Char('x'));
        for (int i = 0; i < c.lines; ++i)
            emit host.output(id, 0, QStringLiteral("line %1.").arg(i) + padding);

        // The bounds allow a tenth over each limit, so trimming may happen in steps instead of
        // exactly at the limit.
        qint64 kept = 0;
        for (const ScriptController::OutputLine& line : controller.outputLines())
            kept += line.text.size();
        EXPECT_LE(kept, kCharacters + kCharacters / 10);
        const QString text = child<QTextBrowser>("console")->toPlainText();
        // Counting newlines plus one gives the number of lines in the console text.
        EXPECT_LE(text.count(QLatin1Char('\n')) + 1, kLines + kLines / 10);
        EXPECT_LE(text.size(), kCharacters + kCharacters / 10);
        EXPECT_FALSE(text.contains("line 0.")) << "the oldest line has gone";
        EXPECT_TRUE(text.endsWith(QStringLiteral("line %1.").arg(c.lines - 1) + padding)) << "the newest line is last";
    }
}

TEST_F(ScriptPanelTest, SaveReplacesTheFileWholeAndAFailedSaveKeepsBoth)
{
    panel.selectScript(a);
    // A non-ASCII character checks that the saved file keeps its encoding.
    edit("x = 'ü'\n");
    EXPECT_TRUE(child<QPushButton>("saveButton")->isEnabled());
    ASSERT_TRUE(panel.saveCurrent());
    EXPECT_EQ(TestSupport::readFile(a.toStdString()), "x = 'ü'\nprint('a')\n");
    EXPECT_EQ(labelText("stateLabel"), "· saved");
    // Only a.py and b.py remain, so the save left no temporary file behind.
    EXPECT_EQ(QDir(folder.path().c_str()).entryList(QDir::Files).size(), 2); // no temporary left

    // The folder goes away (a lost drive): the save fails, the edits stay, the old file is whole.
    edit("y = 2\n");
    const QString moved = QString::fromStdString(folder.file("moved"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("sub"))));
    const QString inSub = QString::fromStdString(folder.file("sub/c.py"));
    TestSupport::writeFile(inSub.toStdString(), "old\n");
    controller.setFiles({a, b, inSub});
    {
        // The answer is scoped to this selection, in case leaving a with its "y = 2" edit asks.
        TestSupport::ModalAnswers discard({{"messageButtonDiscard", QString()}});
        panel.selectScript(inSub);
    }
    edit("new ");
    // Moving the folder away and putting a plain file named "sub" in its place makes any write to
    // sub/c.py fail.
    ASSERT_TRUE(QDir().rename(QString::fromStdString(folder.file("sub")), moved));
    TestSupport::writeFile(folder.file("sub"), "a file where the folder was");
    TestSupport::ModalAnswers warning({{"messageButtonOk", QString()}});
    EXPECT_FALSE(panel.saveCurrent());
    ASSERT_EQ(warning.seen().size(), 1);
    EXPECT_EQ(warning.seen().first().title, "Save Script");
    EXPECT_EQ(warning.seen().first().text, "Cannot save " + QDir::toNativeSeparators(inSub));
    EXPECT_TRUE(panel.isModified());
    // After the failed save the edits are still in the editor and the moved file still holds its
    // old content.
    EXPECT_EQ(panel.editor()->toPlainText(), "new old\n");
    EXPECT_EQ(TestSupport::readFile(moved.toStdString() + "/c.py"), "old\n");
}

TEST_F(ScriptPanelTest, OutsideChangeAsksOverUnsavedEditsAndReloadsOtherwise)
{
    panel.selectScript(a);
    // Without edits: taken over silently.
    TestSupport::writeFile(a.toStdString(), "from disk 1\n");
    // Changes on disk arrive asynchronously, so the test processes events until the editor shows
    // them.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel.editor()->toPlainText() == "from disk 1\n"; }));

    // Own save: no question, and the watch goes on after the file was replaced.
    edit("mine ");
    ASSERT_TRUE(panel.saveCurrent());
    // Gives the file watcher time to report the own save while the editor has no unsaved edits,
    // before the next edit changes that.
    QThread::msleep(300);
    QApplication::processEvents();

    edit("unsaved ");
    {
        TestSupport::ModalAnswers keep({{"keepMyVersionButton", QString()}});
        TestSupport::writeFile(a.toStdString(), "from disk 2\n");
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return keep.seen().size() == 1; }));
        EXPECT_EQ(keep.seen().first().title, "Script Changed on Disk");
    }
    // Keeping my version leaves the editor text and the modified state as they were, although the
    // disk now differs.
    EXPECT_EQ(panel.editor()->toPlainText(), "mine unsaved from disk 1\n");
    EXPECT_TRUE(panel.isModified());

    // Choosing reload replaces the text with the disk version and clears the modified state.
    TestSupport::ModalAnswers reload({{"reloadFromDiskButton", QString()}});
    TestSupport::writeFile(a.toStdString(), "from disk 3\n");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel.editor()->toPlainText() == "from disk 3\n"; }));
    EXPECT_FALSE(panel.isModified());
    EXPECT_EQ(reload.seen().size(), 1);
}

TEST_F(ScriptPanelTest, PathsOutsideTheProjectFolderStayFull)
{
    const QString project = QString::fromStdString(folder.file("proj/p.tws"));
    panel.setProjectFilePath([project] { return project; });
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("proj/scripts"))));
    const QString inside = QString::fromStdString(folder.file("proj/scripts/in.py"));
    TestSupport::writeFile(inside.toStdString(), "");
    const QString missing = QString::fromStdString(folder.file("proj/gone.py"));
    controller.setFiles({a, inside, missing});
    panel.selectScript(inside);
    // A script under the project file's folder is shown relative to that folder.
    EXPECT_EQ(labelText("pathLabel"), QDir::toNativeSeparators("scripts/in.py"));
    panel.selectScript(a);
    EXPECT_EQ(labelText("pathLabel"), QDir::toNativeSeparators(a));
    panel.selectScript(missing);
    // A listed script whose file does not exist still opens, with an empty editor and a not-found
    // state.
    EXPECT_EQ(labelText("stateLabel"), "· file not found");
    EXPECT_TRUE(panel.editor()->toPlainText().isEmpty());
}

TEST_F(ScriptPanelTest, SettingsChooseTheInterpreterOrTheAutomaticOne)
{
    const QString program = QString::fromStdString(folder.file("python3"));
    TestSupport::writeFile(program.toStdString(), "#!/bin/sh\n");
    // The program only has to be an executable file; its contents are never run by this test.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    int changes = 0;
    QObject::connect(&controller, &ScriptController::pythonChanged, [&] { ++changes; });
    const QString before = host.configuredPython();
    const struct {
        const char* button;
        QString typed;
        QString expected; // the setting afterwards
        bool refused;
    } cases[] = {
        {"inputButtonCancel", program, before, false},
        {"inputButtonOk", a, before, true},                       // not a program
        {"inputButtonOk", QStringLiteral("python3"), before, true}, // a bare name
        {"inputButtonOk", QString::fromStdString(folder.file("missing")), before, true},
        {"inputButtonOk", "  " + program + "  ", program, false},
        {"inputButtonOk", QString(""), QString(), false}, // empty: the automatic choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QVector<TestSupport::ModalAnswers::Answer> answers{{c.button, c.typed}};
        if (c.refused)
            answers.append({"messageButtonOk", QString()});
        TestSupport::ModalAnswers boxes(answers);
        child<QPushButton>("settingsButton")->click();
        ASSERT_EQ(boxes.seen().size(), c.refused ? 2 : 1);
        EXPECT_EQ(boxes.seen().first().title, "Script Settings");
        if (c.refused) {
            EXPECT_EQ(boxes.seen().last().text,
                      QDir::toNativeSeparators(c.typed.trimmed()) + " is not a program that can be started.");
        }
        EXPECT_EQ(host.configuredPython(), c.expected);
    }
    // Only the two accepted changes, the program and then the empty entry, emit pythonChanged.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(labelText("pythonLabel"), "Python: automatic");
    // Setting the interpreter through the controller updates both the label and the host's
    // executable.
    controller.setConfiguredPython(program);
    EXPECT_EQ(labelText("pythonLabel"), "Python: " + QDir::toNativeSeparators(program));
    EXPECT_EQ(host.pythonExecutable(), program);
}

// A proposal from the assistant becomes a new script in the editor: the file on disk stays the
// blank template until the user saves, and nothing runs.
TEST_F(ScriptPanelTest, NewScriptWithATextHoldsItUnsaved)
{
    panel.setProjectFilePath([this] { return QString::fromStdString(folder.file("p.tarvo")); });
    const QString proposal = QStringLiteral("import tarvo\ntarvo.send(0x123, [1])\n");
    // The name prompt is answered with "c", and the script is made as c.py beside the project
    // file.
    TestSupport::ModalAnswers answers({{"inputButtonOk", QStringLiteral("c")}});
    panel.newScript(proposal);
    const QString c = QString::fromStdString(folder.file("c.py"));
    ASSERT_EQ(panel.currentPath(), c);
    EXPECT_EQ(panel.editor()->toPlainText(), proposal);
    EXPECT_TRUE(panel.isModified());
    EXPECT_TRUE(controller.filePaths().contains(c));
    EXPECT_FALSE(controller.isRunning(c));
    // The file on disk does not hold the proposal until the save below writes it exactly.
    EXPECT_EQ(TestSupport::readFile(c.toStdString()).find("tarvo.send"), std::string::npos);
    ASSERT_TRUE(panel.saveCurrent());
    EXPECT_EQ(QString::fromStdString(TestSupport::readFile(c.toStdString())), proposal);
}

// A saved project keeps a new script beside its file. One never saved has no folder yet: New…
// asks where the script goes instead of putting it where the saved project will not be.
TEST_F(ScriptPanelTest, NewScriptGoesBesideTheProjectOrWhereTheUserSays)
{
    const QString elsewhere = QString::fromStdString(folder.file("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QStringList captions;
    QString starts;
    QString chosen;
    // The injected chooser records each caption and the last start path, and returns whatever the
    // current case chose.
    panel.setNewScriptChooser([&](QWidget*, const QString& caption, const QString& start, const QString&) {
        captions << caption;
        starts = start;
        return chosen;
    });
    const struct {
        const char* name;
        QString projectFile;
        QVector<TestSupport::ModalAnswers::Answer> prompts;
        QString chosen;
        // With a saved project only the name prompt shows, and the script goes beside the project
        // file. Without one the chooser is used: ".py" is added to a bare name, an existing file
        // is taken as it is, and an empty choice makes nothing.
        QString made; // empty: none
    } cases[] = {
        {"saved project", QString::fromStdString(folder.file("p.tws")), {{"inputButtonOk", "beside"}}, QString(),
         QString::fromStdString(folder.file("beside.py"))},
        {"unsaved project", QString(), {}, elsewhere + "/tool", elsewhere + "/tool.py"},
        {"unsaved project, an existing file", QString(), {}, a, a},
        {"unsaved project, cancelled", QString(), {}, QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.setProjectFilePath([file = c.projectFile] { return file; });
        captions.clear();
        chosen = c.chosen;
        const QStringList listed = controller.filePaths();
        TestSupport::ModalAnswers prompts(c.prompts);
        EXPECT_EQ(panel.newScript(), !c.made.isEmpty());
        EXPECT_EQ(prompts.seen().size(), c.prompts.size());
        EXPECT_EQ(captions, c.projectFile.isEmpty() ? QStringList{"New Script"} : QStringList{});
        if (c.made.isEmpty()) {
            // A cancelled creation leaves the controller's list as it was.
            EXPECT_EQ(controller.filePaths(), listed);
            continue;
        }
        EXPECT_EQ(panel.currentPath(), c.made);
        EXPECT_TRUE(controller.filePaths().contains(c.made));
        EXPECT_TRUE(QFileInfo::exists(c.made));
    }
    // The chooser's suggested start is "script.py" in a folder that exists.
    EXPECT_EQ(QFileInfo(starts).fileName(), "script.py");
    EXPECT_TRUE(QFileInfo(QFileInfo(starts).absolutePath()).isDir()) << "the chooser starts in a folder there is";
    EXPECT_EQ(TestSupport::readFile(a.toStdString()), "print('a')\n") << "a chosen file that exists is kept";
}
