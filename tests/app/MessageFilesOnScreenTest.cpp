// The Messages page with log files of the shared samples, as a new user meets it on a virtual X
// screen: an ASC, a TRC and a BLF file loaded with the page's Load button show their frames (count,
// first and last frame, a frame in between, as the files hold them); the find bar finds an
// identifier; the list saved with Save and loaded again is the same list; in overwrite mode a
// loaded file gives one row per identifier and channel.

#include "LiveProgram.h"

using namespace AppTest;

namespace {

const QString kLogs = QStringLiteral(TARVO_SAMPLES_DIR "/logs");

// The cells of a row the test looks at, in the page's column order.
struct Row {
    int at;  // row index; -1 for the last row
    QString time, id, type, length, data, direction, channel;
};

// A file chosen in the page's Load (or Save) chooser, then the box that says what happened,
// closed.
QString chooseFile(LiveProgram& live, const QString& pageButton, const QString& path)
{
    if (!live.click(named(pageButton)) || !live.chooseFile(path))
        return QStringLiteral("<no chooser>");
    const QString text = live.messageBoxText();
    return live.closeMessageBox() ? text : QStringLiteral("<box not closed>");
}

QVector<QJsonObject> rowsWhenThereAre(LiveProgram& live, int count)
{
    return live.waitForRows("messageTableView", [count](const QVector<QJsonObject>& rows) { return rows.size() == count; });
}

void expectRows(const QVector<QJsonObject>& rows, const QVector<Row>& expected)
{
    for (const Row& want : expected) {
        const int at = want.at < 0 ? rows.size() - 1 : want.at;
        ASSERT_LT(at, rows.size());
        const QJsonObject& row = rows[at];
        SCOPED_TRACE("row " + std::to_string(at));
        EXPECT_EQ(row.value("Time").toString(), want.time);
        EXPECT_EQ(row.value("ID").toString(), want.id);
        EXPECT_EQ(row.value("Type").toString(), want.type);
        EXPECT_EQ(row.value("Length").toString(), want.length);
        EXPECT_EQ(row.value("Data").toString(), want.data);
        EXPECT_EQ(row.value("Direction").toString(), want.direction);
        EXPECT_EQ(row.value("Channel").toString(), want.channel);
    }
}

} // namespace

TEST(MessageFilesOnScreen, SampleLogsLoadFindSaveAndLoadAgain)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!QFileInfo::exists(kLogs))
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    // The choosers open on the documents folder: the samples are linked there under short names,
    // so that typing a name takes a moment only.
    const QString documents = program.root() + "/home/Documents";
    ASSERT_TRUE(QDir().mkpath(documents));
    program.env().insert("HOME", program.root() + "/home");
    LiveProgram live(program);
    ASSERT_TRUE(live.start()) << live.errorText().toStdString();
    ASSERT_TRUE(live.showTab(0));

    // Times count from the file's first frame; the files' own times are 2.501000 s and 17.535400 s
    // for the first frames of the ASC and TRC files.
    const struct {
        const char* file;
        const char* name;
        int count;
        QVector<Row> rows;
    } files[] = {
        {"python-can/test_CanMessage_V2_1.trc", "v21.trc", 11,
         {{0, "0.000000", "0x100", "Ext", "8", "00 00 00 00 00 00 00 00", "Tx", "CAN1"},
          {3, "1.760000", "0x0", "Std", "8", "00 00 00 00 00 00 00 00", "Tx", "CAN1"},
          {-1, "31.402200", "0x704", "Std/RTR", "1", "00", "Rx", "CAN1"}}},
        {"python-can/issue_1905.blf", "fd.blf", 22,
         {{0, "0.000000", "0x6A9", "Std/FD/BRS", "64",
           QString("FF ").repeated(48) + QString("00 ").repeated(15) + "00", "Rx", "CAN7"},
          {-1, "105.001560", "0x6A9", "Std/FD/BRS", "64",
           QString("FF ").repeated(48) + QString("00 ").repeated(15) + "00", "Rx", "CAN7"}}},
        {"python-can/logfile.asc", "log.asc", 19,
         {{0, "0.000000", QString::fromUtf8("\u2014"), "Error", "0", "", "Rx", "CAN1"},
          {6, "0.597426", "0x18EBFF00", "Ext", "8", "01 A0 0F A6 60 3B D1 40", "Rx", "CAN1"},
          {10, "15.375708", "0x6F9", "Std", "8", "05 0C 00 00 00 00 00 00", "Rx", "CAN1"},
          {16, "27.504071", "0x300", "Std/FD/BRS", "8", "01 02 03 04 05 06 07 08", "Rx", "CAN2"},
          {-1, "28.005898", "0x4EE", "Std", "8", "01 02 03 04 00 00 00 00", "Rx", "CAN4"}}},
    };
    QVector<QJsonObject> loaded;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ASSERT_TRUE(QFile::link(kLogs + "/" + f.file, documents + "/" + f.name));
        EXPECT_EQ(chooseFile(live, "loadButton", f.name),
                  QStringLiteral("Loaded %1 messages.").arg(f.count));
        loaded = rowsWhenThereAre(live, f.count);
        ASSERT_EQ(loaded.size(), f.count);
        expectRows(loaded, f.rows);
    }
    live.grab("message_files_loaded.png");

    // Find opens the find bar; the extended identifier of the J1939 frames is on eight rows.
    ASSERT_TRUE(live.click(named("findButton")));
    ASSERT_TRUE(live.typeInto(named("findEdit"), {"type", "18ebff00"}));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "1 of 8")));
    ASSERT_TRUE(live.input({"key", "F3", "sleep", "150", "key", "F3"}));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "3 of 8")));
    live.grab("message_files_found.png");
    ASSERT_TRUE(live.click(named("findCloseButton")));

    // Saved in the chooser's first format (ASC) and loaded again: the same rows.
    EXPECT_EQ(chooseFile(live, "saveButton", "saved"), "Saved 19 messages.");
    ASSERT_TRUE(QFileInfo::exists(documents + "/saved.asc"));
    EXPECT_EQ(chooseFile(live, "loadButton", "saved.asc"), "Loaded 19 messages.");
    EXPECT_EQ(rowsWhenThereAre(live, 19), loaded);

    // Overwrite mode: a row per identifier and channel, showing the last frame of each.
    ASSERT_TRUE(live.click(named("overwriteButton")));
    EXPECT_EQ(rowsWhenThereAre(live, 0).size(), 0) << "switching modes starts an empty list";
    EXPECT_EQ(chooseFile(live, "loadButton", "log.asc"), "Loaded 19 messages.");
    const QVector<QJsonObject> overwritten = rowsWhenThereAre(live, 12);
    ASSERT_EQ(overwritten.size(), 12);
    const QVector<QJsonObject> j1939 = rowsWhere(live.request({{"cmd", "cells"}, {"object", "messageTableView"}}),
                                                  "ID", "0x18EBFF00");
    ASSERT_EQ(j1939.size(), 2) << "CAN1 and CAN2";
    for (const QJsonObject& row : j1939)
        EXPECT_EQ(row.value("Data").toString(), "04 00 4B FF FF FF FF FF");
    live.grab("message_files_overwrite.png");
    EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
}
