// A project's life in the real program, as a new user meets it on a virtual X screen: made new,
// given a DBC file and a script kept beside it and a log format and folder, saved, saved again into another folder, closed,
// its folder moved and the project opened from there (the files beside it still load); another
// open and the window's close, with unsaved changes, ask first and Cancel keeps everything; a
// damaged project file is refused with a reason and left as it is; after a restart the
// moved project is back with its database, script and log settings.

#include "LiveProgram.h"

using namespace AppTest;

namespace {

const QString kDbcSample = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/dbc/cantools/abs.dbc")).canonicalFilePath();

bool menu(LiveProgram& live, const QString& action)
{
    return live.request({{"cmd", "menu"}, {"action", action}}).value("ok").toBool();
}

// The save question that shows, answered with the named button.
bool answerSaveQuestion(LiveProgram& live, const QString& text, const QString& button)
{
    return live.messageBoxText() == text && live.click(named(button)) && live.waitFor(named(button), false);
}

// A copy of the folder's files (no subfolders) into `to`.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    return true;
}

} // namespace

TEST(ProjectLifeCycleOnScreen, SavedMovedReopenedAndBackAfterARestart)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (kDbcSample.isEmpty())
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    const QString first = program.root() + "/bench";
    const QString other = program.root() + "/other";
    const QString moved = program.root() + "/moved";
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(kDbcSample, first + "/abs.dbc"));
    const QByteArray damagedText = R"({"version": "1.0", "name": "Later", "hardware": )";
    {
        QFile damaged(program.root() + "/damaged.tws");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(damagedText);
    }
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();

        // A database and a script beside the project file.
        ASSERT_TRUE(live.addDatabase(first + "/abs.dbc"));
        ASSERT_TRUE(menu(live, "Save Project"));
        ASSERT_TRUE(live.chooseFile(first + "/bench.tws"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        ASSERT_TRUE(live.openFromExplorer("Scripts"));
        ASSERT_TRUE(live.click(named("newButton")));
        ASSERT_TRUE(live.typeInto(named("inputText"), {"type", "beside", "key", "Return"}));
        ASSERT_TRUE(live.waitForTreeItem("projectTree", "beside.py"));
        // Logs as BLF files in a folder beside the project.
        ASSERT_TRUE(live.openFromExplorer("Logging"));
        ASSERT_TRUE(live.choose("formatCombo", "BLF (*.blf)"));
        ASSERT_TRUE(live.typeInto(named("filePathEdit"), {"type", first + "/logs/run.blf", "key", "Tab"}));
        ASSERT_TRUE(menu(live, "Save Project"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        const QJsonObject saved = program.projectFile("bench/bench.tws");
        EXPECT_EQ(saved.value("databases").toObject().value("dbc").toArray().at(0).toObject().value("path"), "abs.dbc");
        EXPECT_EQ(saved.value("scripts").toObject().value("files").toArray().at(0).toObject().value("path"), "beside.py");
        EXPECT_EQ(saved.value("logging").toObject().value("format"), "blf");
        EXPECT_EQ(saved.value("logging").toObject().value("directory"), "logs");

        // Saved into another folder, the copy points at the same files.
        ASSERT_TRUE(menu(live, "Save Project As"));
        ASSERT_TRUE(live.chooseFile(other + "/copy.tws"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - copy.tws"));
        EXPECT_EQ(program.projectFile("other/copy.tws").value("databases").toObject().value("dbc").toArray().at(0)
                      .toObject().value("path"),
                  first + "/abs.dbc");

        // Closed, its folder moved, and opened from there: the files beside it come along.
        ASSERT_TRUE(menu(live, "Close Project"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio"));
        ASSERT_TRUE(copyFolder(first, moved));
        ASSERT_TRUE(QDir(first).removeRecursively());
        ASSERT_TRUE(menu(live, "Open Project"));
        ASSERT_TRUE(live.chooseFile(moved + "/bench.tws"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        EXPECT_TRUE(live.waitForTreeItem("projectTree", "0x343  BREMSE_33")) << "the DBC beside it loaded";
        ASSERT_TRUE(live.openFromExplorer("beside.py"));
        EXPECT_TRUE(live.waitFor(named("codeEditor")));
        EXPECT_TRUE(live.waitFor(showing("QLabel", QStringLiteral("\u00b7 saved")))) << "the script beside it reads";

        // Unsaved changes: another open and the window's close ask first, and Cancel keeps all.
        ASSERT_TRUE(live.openFromExplorer("abs.dbc"));
        ASSERT_TRUE(live.click(showing("QCheckBox", "CAN1")));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws*"));
        ASSERT_TRUE(menu(live, "Open Project"));
        EXPECT_TRUE(answerSaveQuestion(
            live, "The current project has unsaved changes. Do you want to save before opening another project?",
            "messageButtonCancel"));
        ASSERT_TRUE(live.click([](const QJsonObject& w) {
            return named("closeButton")(w) && w.value("class") == "QPushButton" && w.value("y").toInt() < 100;
        }));
        EXPECT_TRUE(answerSaveQuestion(
            live, "The current project has unsaved changes. Do you want to save before exiting?", "messageButtonCancel"));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws*")) << "still running, the change kept";

        // A damaged project file: refused with its reason, the open one kept, the file untouched.
        ASSERT_TRUE(menu(live, "Save Project"));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        ASSERT_TRUE(menu(live, "Open Project"));
        ASSERT_TRUE(live.chooseFile(program.root() + "/damaged.tws"));
        EXPECT_EQ(live.messageBoxText(), "Failed to open project: " + program.root() + "/damaged.tws");
        EXPECT_TRUE(live.waitFor(showing("QLabel", "The file is damaged or is not a project file.")));
        live.grab("project_life_cycle_damaged.png");
        ASSERT_TRUE(live.closeMessageBox());
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    QFile damaged(program.root() + "/damaged.tws");
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), damagedText);
    EXPECT_EQ(program.projectFile("moved/bench.tws").value("databases").toObject().value("dbc").toArray().at(0)
                  .toObject().value("channels").toArray(),
              QJsonArray({"CAN1"}));

    // Started again: the moved project is back with its database, its channel, its script and its
    // log settings, the folder beside it where it is now.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws"));
    EXPECT_TRUE(again.waitForTreeItem("projectTree", "0x343  BREMSE_33"));
    ASSERT_TRUE(again.openFromExplorer("abs.dbc"));
    EXPECT_TRUE(again.waitFor([](const QJsonObject& w) {
        return showing("QCheckBox", "CAN1")(w) && w.value("checked").toBool();
    }));
    EXPECT_FALSE(again.treeItem("projectTree", "beside.py").isEmpty());
    ASSERT_TRUE(again.openFromExplorer("Logging"));
    EXPECT_TRUE(again.waitFor([](const QJsonObject& w) {
        return named("formatCombo")(w) && w.value("current") == "BLF (*.blf)";
    }));
    EXPECT_TRUE(again.waitFor([&moved](const QJsonObject& w) {
        return named("filePathEdit")(w) && w.value("text").toString().startsWith(moved + "/logs/tarvo_")
            && w.value("text").toString().endsWith(".blf");
    }));
    again.grab("project_life_cycle_restarted.png");
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
