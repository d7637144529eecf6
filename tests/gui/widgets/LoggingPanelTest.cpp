// The Logging page offscreen with its settings and documents folder in a temporary place: paths
// and formats, the trigger form, the settings, the overwrite question and real recorder runs.

#include "gui/widgets/LoggingPanel.h"

#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/LogTestSupport.h"
#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/PageCapture.h"
#include "support/FileSizeLimit.h"
#include "support/ModalAnswers.h"
#include "support/TemporaryFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVector>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Core::Services::LogRecorder;
using GUI::Widgets::LoggingPanel;
using TestSupport::TemporaryFolder;

// The documents folder moves with HOME on this platform.
struct IsolatedHome {
    TemporaryFolder home;
    // Read while the members are built, before the constructor body points HOME at the temporary
    // folder, so the destructor can put the earlier value back.
    QByteArray saved = qgetenv("HOME");
    IsolatedHome()
    {
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~IsolatedHome() { qputenv("HOME", saved); }
};

// Base classes are built before members, so the GUI base is in place before any widget. Settings
// and HOME are isolated before the page is made, because the page reads both when it is built.
// Members are destroyed in reverse order, so the page goes first and HOME and the settings are
// restored last.
struct LoggingPage : TestSupport::GuiAppFirst, ::testing::Test {
    TestSupport::IsolatedSettings settings;
    IsolatedHome home;
    TemporaryFolder dir;
    // A page has no recorder until a test calls setLogRecorder; tests that never start a log leave
    // it unattached.
    std::shared_ptr<LogRecorder> recorder = std::make_shared<LogRecorder>();
    std::unique_ptr<LoggingPanel> page = std::make_unique<LoggingPanel>();

    // Looks a widget up by its object name and gives null when none matches. The helpers below
    // dereference the result directly, so a renamed widget crashes them.
    template <typename T>
    T* child(const char* name)
    {
        return page->findChild<T*>(name);
    }
    QLineEdit* path() { return child<QLineEdit>("filePathEdit"); }
    QComboBox* format() { return child<QComboBox>("formatCombo"); }
    QString state() { return child<QLabel>("stateValueLabel")->text(); }
    void start() { child<QPushButton>("startButton")->click(); }
    void stop() { child<QPushButton>("stopButton")->click(); }
    // Kind and channel are combo indices, not values. Checking the group first enables the trigger
    // fields so that the values set after it take effect.
    void arm(int kind, int channel, const QString& id, double pre, double post, int count)
    {
        child<QGroupBox>("triggerGroup")->setChecked(true);
        child<QComboBox>("triggerKindCombo")->setCurrentIndex(kind);
        child<QComboBox>("triggerChannelCombo")->setCurrentIndex(channel);
        child<QLineEdit>("triggerIdEdit")->setText(id);
        child<QDoubleSpinBox>("triggerPreSpin")->setValue(pre);
        child<QDoubleSpinBox>("triggerPostSpin")->setValue(post);
        child<QSpinBox>("triggerCountSpin")->setValue(count);
    }
};

// In a page lower than the form (a laptop screen at 200 %), the form scrolls: no field of the
// trigger is squeezed below the height it needs to show its value.
TEST_F(LoggingPage, ALowPageScrollsInsteadOfSqueezingTheFields)
{
    // Checked so the trigger fields are visible and are counted in the page's layout.
    child<QGroupBox>("triggerGroup")->setChecked(true);
    // As in a tab of a window lower than the page: the holder gives the page no more room.
    QWidget holder;
    // At 300 pixels the holder is lower than the page's full form with the trigger shown.
    holder.resize(700, 300);
    page->setParent(&holder);
    page->setGeometry(0, 0, 700, 300);
    holder.show();
    // Lets the show and the layout take effect before any height is read.
    QCoreApplication::processEvents();
    for (const char* name : {"triggerKindCombo", "triggerIdEdit", "triggerPreSpin", "triggerPostSpin",
                             "triggerCountSpin", "startButton", "filePathEdit"}) {
        auto* field = child<QWidget>(name);
        ASSERT_NE(field, nullptr) << name;
        // A squeezed field would be shorter than its minimum size hint, for example a spin box cut
        // below its text.
        EXPECT_GE(field->height(), field->minimumSizeHint().height()) << name;
    }
    // Taken back out of the stack-held holder, which would otherwise delete the page that the
    // unique_ptr also deletes.
    page->setParent(nullptr);
}

TEST_F(LoggingPage, TheDefaultPathLiesInTheDocumentsFolder)
{
    // The expected folder is the documents location plus TarvoLogs, with native separators, as the
    // page shows it.
    const QString folder = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/TarvoLogs/");
    // Confirms the isolation worked before anything relies on it.
    ASSERT_TRUE(folder.startsWith(QString::fromStdString(home.home.path())));
    const QString text = path()->text();
    // The default name is "tarvo_", today's date as yyyyMMdd and an underscore, followed by a part
    // the test does not fix.
    EXPECT_TRUE(text.startsWith(folder + "tarvo_" + QDate::currentDate().toString("yyyyMMdd") + "_"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(".asc"));
    // Index 2 is TRC; choosing it rewrites the extension of the shown path.
    format()->setCurrentIndex(2);
    EXPECT_TRUE(path()->text().endsWith(".trc"));
    EXPECT_TRUE(child<QLabel>("formatHintLabel")->text().startsWith("TRC is the PCAN trace format"));
}

// The project keeps the log's format and folder: a page given them shows them (a new file in that
// folder), and reports the user's change of either; the default folder is kept as none.
TEST_F(LoggingPage, FormatAndFolderGoToAndComeFromTheProject)
{
    QVector<Core::Models::LoggingConfig> reported;
    QObject::connect(page.get(), &LoggingPanel::configChanged,
                     [&reported](const Core::Models::LoggingConfig& config) { reported << config; });
    const QString folder = QString::fromStdString(dir.path());
    Core::Models::LoggingConfig kept;
    kept.format = "blf";
    kept.directory = folder;
    kept.autoStart = true;
    page->applyConfig(kept);
    // Format "blf" maps to combo index 1.
    EXPECT_EQ(format()->currentIndex(), 1);
    EXPECT_EQ(QFileInfo(path()->text()).absolutePath(), folder);
    EXPECT_TRUE(path()->text().endsWith(".blf"));
    EXPECT_TRUE(reported.isEmpty()) << "what the project holds is no change";

    format()->setCurrentIndex(2);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].format, "trc");
    EXPECT_EQ(reported[0].directory, folder);
    // autoStart has no widget on the page, yet it is carried over from the applied config into the
    // reported one.
    EXPECT_TRUE(reported[0].autoStart) << "the fields the page does not show are kept";

    // A path back in the default folder is reported with an empty directory, so the default is
    // stored as none.
    path()->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/TarvoLogs/run.trc");
    emit path()->editingFinished();
    ASSERT_EQ(reported.size(), 2);
    EXPECT_TRUE(reported[1].directory.isEmpty());
    // The same text a second time emits nothing, so the page compares against what it last
    // reported.
    emit path()->editingFinished();
    EXPECT_EQ(reported.size(), 2) << "nothing changed, nothing reported";

    // A default config gives index 0 (ASC) and a path in the default folder.
    page->applyConfig(Core::Models::LoggingConfig());
    EXPECT_EQ(format()->currentIndex(), 0);
    EXPECT_TRUE(path()->text().startsWith(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/TarvoLogs/")));
    // The known config is applied first so the index is 1. The later check then shows that "xyz"
    // moves it back to 0 rather than leaving it unchanged.
    page->applyConfig(kept);
    kept.format = "xyz";
    page->applyConfig(kept);
    EXPECT_EQ(format()->currentIndex(), 0) << "an unknown format reads as ASC";
}

TEST_F(LoggingPage, ExtensionsAndFormats)
{
    struct Case {
        QString typed;
        int formatBefore;
        QString startedPath; // relative to dir
        int formatAfter;
    };
    // Traced: "run" with BLF selected gains ".blf". "run.log" is not a log extension, so ".asc" is
    // appended. "RUN.TRC" is recognised regardless of case and switches the combo to TRC.
    // Surrounding spaces are trimmed.
    const Case cases[] = {
        {"run", 1, "run.blf", 1},
        {"run.log", 0, "run.log.asc", 0},
        {"RUN.TRC", 0, "RUN.TRC", 2},
        {"  spaced.blf  ", 0, "spaced.blf", 1},
    };
    page->setLogRecorder(recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString base = QString::fromStdString(dir.path()) + "/";
        format()->setCurrentIndex(c.formatBefore);
        // For the spaced case the spaces go around the whole path, so the trimming is tested on
        // the full text.
        path()->setText(c.typed.startsWith(' ') ? "  " + base + c.typed.trimmed() + "  " : base + c.typed);
        start();
        // The recorder's current file is the path the page actually started with after its
        // adjustments.
        EXPECT_EQ(base + c.startedPath, QString::fromStdString(recorder->currentFilePath()));
        EXPECT_EQ(c.formatAfter, format()->currentIndex());
        // Stopped each round so the next case can start.
        stop();
    }
    // A format change carries the path along.
    path()->setText("/tmp/x.asc");
    format()->setCurrentIndex(2);
    EXPECT_EQ("/tmp/x.trc", path()->text());
}

TEST_F(LoggingPage, TriggerFormErrors)
{
    struct Case {
        int kind;
        int channel;
        QString id;
        QString value;
        QString error; // empty: accepted
        uint32_t expectedId;
    };
    const QString hex = "Enter the message ID in hex, for example 7DF or 18DAF100.";
    // The prefix 0x is accepted in either case, and a bare hex ID as well. 1FFFFFFF is accepted
    // and 20000000, one above it, is refused, as are text and an empty ID. Channel index 3 checks
    // the ID against the LIN range, so 40 fails there but passes on channel 0. Kind 1 needs a
    // signal. Kind 2 passes with no ID and leaves the ID at 0.
    const Case cases[] = {
        {0, 0, "0x7df", "", "", 0x7DF},
        {0, 0, "0X7DF", "", "", 0x7DF},
        {0, 0, "7df", "", "", 0x7DF},
        {0, 0, "1FFFFFFF", "", "", 0x1FFFFFFF},
        {0, 0, "20000000", "", hex, 0},
        {0, 0, "xyz", "", hex, 0},
        {0, 0, "", "", hex, 0},
        {0, 3, "40", "", "A LIN frame ID is between 0 and 3F.", 0},
        {0, 0, "40", "", "", 0x40},
        {1, 0, "", "5", "Choose a signal. Signals come from the DBC / LDF files in the project.", 0},
        {2, 2, "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " kind " + std::to_string(c.kind));
        // Pre 0, post 10 and a count of 1 are the same for every case, so only kind, channel, ID
        // and value vary.
        arm(c.kind, c.channel, c.id, 0, 10, 1);
        child<QLineEdit>("triggerValueEdit")->setText(c.value);
        Core::Services::LogTriggerConfig config;
        QString error;
        // The return value is true exactly when no error text is given.
        EXPECT_EQ(c.error.isEmpty(), page->readTriggerConfig(config, error));
        EXPECT_EQ(c.error, error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(c.kind, config.condition.kind);
            EXPECT_EQ(c.expectedId, config.condition.id);
        }
    }
}

TEST_F(LoggingPage, AnInvalidTriggerIsShownAndNothingIsSaved)
{
    page->setLogRecorder(recorder);
    arm(0, 0, "xyz", 1, 10, 1);
    path()->setText(QString::fromStdString(dir.file("t.asc")));
    // Set up before start because the dialog is modal and would otherwise block the test.
    auto seen = TestSupport::captureNextDialog();
    start();
    EXPECT_EQ("Triggered logging", seen->title);
    EXPECT_EQ("Enter the message ID in hex, for example 7DF or 18DAF100.", seen->text);
    EXPECT_FALSE(recorder->isLogging());
    // The trigger is saved to the settings only after it reads correctly, so a refused form leaves
    // no key behind.
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().contains("logging/trigger/id"));
}

TEST_F(LoggingPage, TheTriggerFormComesBackFromTheSettings)
{
    page->setLogRecorder(recorder);
    arm(2, 4, "18DAF100", 4.5, 0, 7);
    child<QComboBox>("triggerOpCombo")->setCurrentIndex(3);
    child<QLineEdit>("triggerValueEdit")->setText(" 12.5 ");
    path()->setText(QString::fromStdString(dir.file("s.blf")));
    start();
    stop();
    // A second page built after the run reads the same isolated settings, so every field it shows
    // came from what the first page saved when it started.
    LoggingPanel again;
    EXPECT_TRUE(again.findChild<QGroupBox*>("triggerGroup")->isChecked());
    EXPECT_EQ(2, again.findChild<QComboBox*>("triggerKindCombo")->currentIndex());
    EXPECT_EQ(4, again.findChild<QComboBox*>("triggerChannelCombo")->currentIndex());
    EXPECT_EQ("18DAF100", again.findChild<QLineEdit*>("triggerIdEdit")->text());
    EXPECT_EQ(3, again.findChild<QComboBox*>("triggerOpCombo")->currentIndex());
    // The value typed as " 12.5 " comes back trimmed.
    EXPECT_EQ("12.5", again.findChild<QLineEdit*>("triggerValueEdit")->text());
    EXPECT_DOUBLE_EQ(4.5, again.findChild<QDoubleSpinBox*>("triggerPreSpin")->value());
    // A post time of 0 is shown as "Until stopped" rather than as a number.
    EXPECT_EQ("Until stopped", again.findChild<QDoubleSpinBox*>("triggerPostSpin")->text());
    EXPECT_EQ(7, again.findChild<QSpinBox*>("triggerCountSpin")->value());
}

TEST_F(LoggingPage, StartAsksBeforeReplacingATypedFile)
{
    page->setLogRecorder(recorder);
    const std::string file = dir.file("kept.asc");
    {
        QFile existing(QString::fromStdString(file));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    path()->setText(QString::fromStdString(file));
    {
        // Answers the overwrite question with No through the button's object name and records each
        // dialog it sees. It lives only for this block.
        TestSupport::ModalAnswers answers({{"messageButtonNo", QString()}});
        start();
        ASSERT_EQ(1, answers.seen().size());
        EXPECT_TRUE(answers.seen()[0].text.contains(QString::fromStdString(file)));
    }
    EXPECT_FALSE(recorder->isLogging());
    QFile kept(QString::fromStdString(file));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Refusing leaves the old file's content untouched.
    EXPECT_EQ("old", kept.readAll());
    {
        // The same question answered Yes lets the recording start over the file.
        TestSupport::ModalAnswers answers({{"messageButtonYes", QString()}});
        start();
        EXPECT_EQ(1, answers.seen().size());
    }
    EXPECT_TRUE(recorder->isLogging());
    stop();
}

// A live log the page starts holds the frames the window feeds the recorder, and another
// program's reader reads it back.
TEST_F(LoggingPage, ALiveLogIsReadBackByPythonCan)
{
    page->setLogRecorder(recorder);
    // Records every loggingStateChanged; a start and a stop give two entries, and the first
    // argument of each is the new state.
    QSignalSpy states(page.get(), &LoggingPanel::loggingStateChanged);
    const std::string file = dir.file("live.asc");
    path()->setText(QString::fromStdString(file));
    start();
    ASSERT_TRUE(recorder->isLogging());
    EXPECT_EQ("Recording", state());
    // The path is locked while recording.
    EXPECT_FALSE(path()->isEnabled());
    const int64_t base = Core::Bus::Message::currentTimestamp();
    for (int i = 0; i < 25; ++i)
        recorder->logMessage(LogTest::can(0x120 + i, false, {static_cast<uint8_t>(i), 0xAA}, base + i * 100000));
    // The status slot is called by name through the meta-object system, so the labels update
    // without waiting for the timer.
    QMetaObject::invokeMethod(page.get(), "onStatusTimer");
    EXPECT_EQ("25", child<QLabel>("framesValueLabel")->text());
    stop();
    EXPECT_EQ("Stopped", state());
    ASSERT_EQ(2, states.size());
    EXPECT_FALSE(states[1][0].toBool());

    QProcess python;
    // Reads the file with python-can's ASC reader and prints the frame count, the first ID and the
    // last data in hex, which gives "25 0x120 18aa".
    python.start("/usr/bin/python3", {"-c", "import can,sys\n"
                                   "frames=list(can.ASCReader(sys.argv[1]))\n"
                                   "print(len(frames), hex(frames[0].arbitration_id), frames[-1].data.hex())",
                             QString::fromStdString(file)});
    ASSERT_TRUE(python.waitForFinished(60000));
    // Skipped only when the module is missing; any other failure still reaches the check on the
    // output.
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named 'can'"))
        GTEST_SKIP() << "python3-can is not installed";
    EXPECT_EQ("25 0x120 18aa", python.readAllStandardOutput().trimmed().toStdString());
}

// A log whose file stops growing (a full disk) ends, whether the page finds it stopped or the
// user's Stop writes the last frames, and the user is told which file and why.
TEST_F(LoggingPage, ALogThatCannotBeWrittenSaysWhyItStopped)
{
    // The same page and recorder run both cases in turn, which relies on the start button coming
    // back enabled at the end of the first.
    for (const bool userStops : {false, true}) {
        SCOPED_TRACE(userStops ? "stopped by the user" : "stopped by the failed write");
        page->setLogRecorder(recorder);
        QSignalSpy states(page.get(), &LoggingPanel::loggingStateChanged);
        const std::string file = dir.file(userStops ? "stop.trc" : "full.trc");
        path()->setText(QString::fromStdString(file));
        start();
        ASSERT_TRUE(recorder->isLogging());
        // The size right after start is what the start itself wrote.
        const qint64 header = QFileInfo(QString::fromStdString(file)).size();
        // Installed before the failure because the OK dialog appears during the stop or the status
        // check.
        TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
        {
            // The size limit equals the current size, so no byte after what start wrote can be
            // added. It holds only inside this block.
            TestSupport::FileSizeLimit limit(static_cast<rlim_t>(header));
            const int64_t base = Core::Bus::Message::currentTimestamp();
            for (int i = 0; i < 25; ++i)
                recorder->logMessage(LogTest::can(0x120, false, {static_cast<uint8_t>(i)}, base + i * 100000));
            if (userStops) {
                stop();
            } else {
                // The flush forces the failing write now; the status slot then finds the recorder
                // stopped and tells the user.
                recorder->flush();
                QMetaObject::invokeMethod(page.get(), "onStatusTimer");
            }
        }
        EXPECT_FALSE(recorder->isLogging());
        EXPECT_EQ("Stopped", state());
        ASSERT_EQ(1, answers.seen().size());
        EXPECT_TRUE(answers.seen()[0].text.contains(QString::fromStdString(file))) << answers.seen()[0].text.toStdString();
        // The message names both the file and the recorder's own error text.
        EXPECT_TRUE(answers.seen()[0].text.contains(QString::fromStdString(recorder->lastError())))
            << answers.seen()[0].text.toStdString();
        ASSERT_EQ(2, states.size());
        EXPECT_FALSE(states[1][0].toBool());
        EXPECT_TRUE(child<QPushButton>("startButton")->isEnabled());
    }

    // No room even for the first lines: the start fails and says why, not only that it failed.
    const std::string file = dir.file("none.asc");
    path()->setText(QString::fromStdString(file));
    TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
    {
        // A limit of 0 makes even the first lines fail, so the start itself reports the error.
        TestSupport::FileSizeLimit limit(0);
        start();
    }
    EXPECT_FALSE(recorder->isLogging());
    ASSERT_EQ(1, answers.seen().size());
    EXPECT_EQ(QStringLiteral("Failed to write log file:\n%1\n(%2)")
                  .arg(QString::fromStdString(file), QString::fromStdString(recorder->lastError())),
              answers.seen()[0].text);
    EXPECT_FALSE(recorder->lastError().empty());
}

TEST_F(LoggingPage, ATriggeredRunEndsByItself)
{
    page->setLogRecorder(recorder);
    QSignalSpy states(page.get(), &LoggingPanel::loggingStateChanged);
    // Triggers on ID 7E0 with no pre time, a post time of 0.05 and three triggers in all.
    arm(0, 0, "7E0", 0, 0.05, 3);
    const std::string base = dir.file("trig.blf");
    path()->setText(QString::fromStdString(base));
    start();
    EXPECT_EQ("Waiting for trigger", state());
    // Each trigger goes to its own numbered file, and the first name, "_001", is shown before any
    // trigger arrives.
    EXPECT_EQ(QString::fromStdString(dir.file("trig_001.blf")), child<QLabel>("fileValueLabel")->text());
    const int64_t t0 = Core::Bus::Message::currentTimestamp();
    int64_t t = t0;
    for (int trigger = 0; trigger < 3; ++trigger) {
        recorder->logMessage(LogTest::can(0x7E0, false, {1}, t += 100000));
        recorder->logMessage(LogTest::can(0x100, false, {2}, t += 100000));
        // The gap of 10000000 units is a hundred times the other steps, far past the post window,
        // so this frame closes the window for the trigger.
        recorder->logMessage(LogTest::can(0x100, false, {3}, t += 10000000)); // ends the window
        QMetaObject::invokeMethod(page.get(), "onStatusTimer");
        if (trigger == 1) {
            EXPECT_EQ("Waiting for trigger (2 of 3 recorded)", state());
        }
    }
    // One more status call after the last window reports the finished run.
    QMetaObject::invokeMethod(page.get(), "onStatusTimer");
    EXPECT_EQ("Finished: 3 trigger(s) recorded", state());
    EXPECT_TRUE(child<QPushButton>("startButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("stopButton")->isEnabled());
    ASSERT_EQ(2, states.size());
    EXPECT_TRUE(states[0][0].toBool());
    EXPECT_FALSE(states[1][0].toBool());
    // A further status call emits nothing new, so the end is reported once.
    QMetaObject::invokeMethod(page.get(), "onStatusTimer");
    EXPECT_EQ(2, states.size()) << "the end is told once";
    for (const char* name : {"trig_001.blf", "trig_002.blf", "trig_003.blf"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file(name)))) << name;
}

TEST_F(LoggingPage, ARecorderAlreadyLoggingLocksTheForm)
{
    Core::Services::LogTriggerConfig config;
    const std::string base = dir.file("armed.trc");
    // The recorder is armed before the page knows of it, so the page must take its path, format
    // and trigger from the running recorder.
    ASSERT_TRUE(recorder->startTriggeredLogging(base, config));
    page->setLogRecorder(recorder);
    EXPECT_EQ(QString::fromStdString(base), path()->text());
    // The ".trc" of the recorder's path selects index 2.
    EXPECT_EQ(2, format()->currentIndex());
    EXPECT_TRUE(child<QGroupBox>("triggerGroup")->isChecked());
    for (const char* name : {"startButton", "browseButton"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(path()->isEnabled());
    EXPECT_FALSE(format()->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("triggerGroup")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("stopButton")->isEnabled());
    EXPECT_EQ("Waiting for trigger", state());
    // Stopped here because nothing in this test stops it through the page.
    recorder->stopLogging();
}

TEST(LoggingTexts, DurationsAndExtensions)
{
    // Seconds become HH:MM:SS: 3661 is 1 hour, 1 minute and 1 second. The hours are not capped, so
    // 360000 seconds shows as 100 hours.
    EXPECT_EQ("00:00:00", GUI::Widgets::loggingDurationText(0));
    EXPECT_EQ("01:01:01", GUI::Widgets::loggingDurationText(3661));
    EXPECT_EQ("100:00:00", GUI::Widgets::loggingDurationText(360000));
    struct Case {
        const char* path;
        int format;
        bool known;
    };
    // Extensions match regardless of case. An unknown extension gives index 0 and counts as
    // unknown, and a bare "blf" with no dot has no extension.
    for (const Case& c : {Case{"a.asc", 0, true}, Case{"a.BLF", 1, true}, Case{"a.Trc", 2, true},
                          Case{"a.log", 0, false}, Case{"blf", 0, false}}) {
        EXPECT_EQ(c.format, GUI::Widgets::formatIndexForPath(c.path)) << c.path;
        EXPECT_EQ(c.known, GUI::Widgets::hasLogExtension(c.path)) << c.path;
    }
}

TEST_F(LoggingPage, Captures)
{
    page->setLogRecorder(recorder);
    // Armed so the trigger fields are filled in the captures.
    arm(0, 1, "7DF", 2, 10, 3);
    page->resize(760, 560);
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage image = TestSupport::saveCapture(*page, QStringLiteral("logging_page_%1_%2.png").arg(language, theme));
        // More than four colours among the samples makes a blank or one-colour capture fail.
        EXPECT_GT(TestSupport::sampledColours(image, 8), 4u);
    });
}

} // namespace
