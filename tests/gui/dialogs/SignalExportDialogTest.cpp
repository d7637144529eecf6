// The signal export dialog over the export fixtures: the tree, the filter, the check states and
// exports that finish, are cancelled or outlive the dialog.

#include "gui/dialogs/SignalExportDialog.h"

#include "core/export/ExportFixture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using GUI::Dialogs::SignalExportDialog;
using TestSupport::TemporaryFolder;

// Bases are constructed in the order they are declared, so TestSupport::GuiAppFirst is built
// before ::testing::Test and before the members fixture and dir, and it is destroyed after them.
struct ExportDialog : TestSupport::GuiAppFirst, ::testing::Test {
    TestSupport::ExportFixture fixture;
    TemporaryFolder dir;

    // The fixture's DBC and LDF databases are each paired with an empty channel list. The source
    // string only names the file: the tests check that the source label and the default export
    // folder are taken from it.
    std::unique_ptr<SignalExportDialog> make(const Core::Services::ReplayLog* log, const QString& source)
    {
        return std::make_unique<SignalExportDialog>(
            log, source, std::vector<Core::Services::DbcDatabaseChannels>{{&fixture.dbc, {}}},
            std::vector<Core::Services::LdfDatabaseChannels>{{&fixture.ldf, {}}});
    }
    // This drive path's folder, D:/logs, is the one defaultExportPath is later expected to use.
    std::unique_ptr<SignalExportDialog> make() { return make(&fixture.log, "D:/logs/drive.blf"); }

    static QTreeWidget* tree(SignalExportDialog& d) { return d.findChild<QTreeWidget*>("treeSignals"); }
    // QTreeWidget::findItems searches only top-level items unless Qt::MatchRecursive is given, so
    // this finds message rows and never signal rows. Message text has two spaces between channel
    // and name, as in "CAN1  Engine".
    static QTreeWidgetItem* message(SignalExportDialog& d, const QString& text)
    {
        const auto found = tree(d)->findItems(text, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QString count(SignalExportDialog& d) { return d.findChild<QLabel*>("lblCount")->text(); }
    static QString status(SignalExportDialog& d) { return d.findChild<QLabel*>("lblStatus")->text(); }
    static bool finish(SignalExportDialog& d)
    {
        // Events are processed until the worker reports it is no longer exporting, for at most
        // 30000 ms. The result says whether that happened in time, so callers ASSERT on it before
        // reading the status.
        return TestSupport::processEventsUntil([&] { return !d.exporting(); }, 30000);
    }
};

// A log of one message (Engine on CAN1) in `frames` frames, 1 ms apart.
Core::Services::ReplayLog engineLog(std::size_t frames)
{
    Core::Services::ReplayLog log;
    log.ok = true;
    log.frames = TestSupport::engineFrames(frames);
    return log;
}

TEST_F(ExportDialog, TheTreeGroupsSignalsByChannelAndMessage)
{
    auto dialog = make();
    QTreeWidget* signalTree = tree(*dialog);
    // Having more than three message rows is what makes the Engine row start collapsed below.
    ASSERT_GT(signalTree->topLevelItemCount(), 3);
    QTreeWidgetItem* engine = message(*dialog, "CAN1  Engine");
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(-1, engine->data(0, Qt::UserRole + 1).toInt());
    QStringList names;
    for (int i = 0; i < engine->childCount(); ++i)
        names << engine->child(i)->text(0);
    EXPECT_TRUE(names.contains("Speed [rpm]")) << names.join(", ").toStdString();
    EXPECT_FALSE(engine->isExpanded()) << "more than three messages open collapsed";
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblNote")->text().endsWith(
        "MF4 keeps the time of every message instead: one group per message, with a value only when the message appears."));
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblSource")->text().startsWith("drive.blf · "));

    // A log of one message gives a single row, which opens expanded; its column 1 shows the frame
    // count, 3.
    Core::Services::ReplayLog one = engineLog(3);
    auto small = make(&one, "one.asc");
    ASSERT_EQ(1, tree(*small)->topLevelItemCount());
    EXPECT_TRUE(tree(*small)->topLevelItem(0)->isExpanded());
    EXPECT_EQ("3", tree(*small)->topLevelItem(0)->text(1));
}

TEST_F(ExportDialog, FilterSelectAllAndTristateMessages)
{
    auto dialog = make();
    auto* filter = dialog->findChild<QLineEdit*>("edtFilter");
    QTreeWidgetItem* engine = message(*dialog, "CAN1  Engine");
    ASSERT_NE(nullptr, engine);
    engine->child(0)->setCheckState(0, Qt::Checked);
    // Checking one of several signals leaves the message row partially checked.
    EXPECT_EQ(Qt::PartiallyChecked, engine->checkState(0));

    // A message row with a matching signal stays visible and expands, while its signals that do
    // not match are hidden.
    filter->setText("Temp");
    EXPECT_FALSE(engine->isHidden());
    EXPECT_TRUE(engine->isExpanded());
    EXPECT_TRUE(engine->child(0)->isHidden()) << "Speed does not match";
    // Select All checks only the visible signals, so CAN1 Muxed, hidden under "Temp", stays
    // unchecked.
    dialog->findChild<QPushButton*>("btnSelectAll")->click();
    filter->clear();
    int checked = 0;
    for (int i = 0; i < engine->childCount(); ++i)
        checked += engine->child(i)->checkState(0) == Qt::Checked;
    EXPECT_EQ(Qt::Checked, engine->child(0)->checkState(0)) << "a hidden signal keeps its check";
    EXPECT_EQ(Qt::Unchecked, message(*dialog, "CAN1  Muxed")->child(0)->checkState(0)) << "hidden: not selected";
    const int all = static_cast<int>(Core::Services::listExportableSignals(fixture.log.frames, *fixture.decoder()).size());
    // The count is the Engine signals checked on CAN1 plus one: CAN2's Engine.Temp also matched
    // "Temp" and was checked by Select All. The total comes from listExportableSignals over the
    // same frames and decoder.
    EXPECT_EQ(QStringLiteral("%1 of %2 signal(s) selected").arg(checked + 1).arg(all), count(*dialog))
        << "every checked signal counts, CAN2's Engine.Temp too";

    // The filter also matches message text, case-insensitively, and a matching message shows all
    // of its signals.
    filter->setText("can2");
    EXPECT_TRUE(message(*dialog, "CAN1  Engine")->isHidden());
    QTreeWidgetItem* can2 = message(*dialog, "CAN2  Engine");
    ASSERT_NE(nullptr, can2);
    for (int i = 0; i < can2->childCount(); ++i)
        EXPECT_FALSE(can2->child(i)->isHidden());
    filter->clear();

    // Checking a message while a filter hides some of its signals leaves those as they were.
    engine->setCheckState(0, Qt::Unchecked);
    filter->setText("Speed");
    // With "Speed" in the filter, checking the message reaches only the visible Speed signals.
    engine->setCheckState(0, Qt::Checked);
    filter->clear();
    for (int i = 0; i < engine->childCount(); ++i)
        EXPECT_EQ(engine->child(i)->text(0).startsWith("Speed") ? Qt::Checked : Qt::Unchecked,
                  engine->child(i)->checkState(0)) << engine->child(i)->text(0).toStdString();
    EXPECT_EQ(Qt::PartiallyChecked, engine->checkState(0));

    // Without a filter, the message check sets or clears every signal.
    engine->setCheckState(0, Qt::Checked);
    for (int i = 0; i < engine->childCount(); ++i)
        EXPECT_EQ(Qt::Checked, engine->child(i)->checkState(0));
    engine->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < engine->childCount(); ++i)
        EXPECT_EQ(Qt::Unchecked, engine->child(i)->checkState(0));
}

TEST_F(ExportDialog, ExportButtonsNeedACheckedSignal)
{
    auto dialog = make();
    auto* csv = dialog->findChild<QPushButton*>("btnExport");
    auto* mf4 = dialog->findChild<QPushButton*>("btnExportMf4");
    EXPECT_FALSE(csv->isEnabled());
    EXPECT_FALSE(mf4->isEnabled());
    // With nothing checked, exportTo does not start a worker.
    dialog->exportTo(QString::fromStdString(dir.file("nothing.csv")));
    EXPECT_FALSE(dialog->exporting());
    message(*dialog, "CAN1  Engine")->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(csv->isEnabled());
    EXPECT_TRUE(mf4->isEnabled());
    // The default path is the source's folder and base name with "_signals" and the extension:
    // "D:/logs/drive.blf" gives "D:/logs/drive_signals.csv".
    EXPECT_EQ(QDir("D:/logs").filePath("drive_signals.csv"), dialog->defaultExportPath("csv"));
}

TEST_F(ExportDialog, ExportsWriteAndSayHowMuch)
{
    struct Case {
        const char* file;
        bool mf4;
        const char* message;
    };
    for (const Case& c : {Case{"out.csv", false, "Exported %1 row(s) to %2"},
                          Case{"out.mf4", true, "Exported %1 record(s) to %2"}}) {
        SCOPED_TRACE(c.file);
        // A fresh log and dialog are made for each case. With one message in 1500 frames, both the
        // CSV and MF4 messages are expected to report 1500.
        Core::Services::ReplayLog log = engineLog(1500);
        auto dialog = make(&log, "engine.asc");
        tree(*dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const QString path = QString::fromStdString(dir.file(c.file));
        if (c.mf4)
            dialog->exportMf4To(path);
        else
            dialog->exportTo(path);
        // The export runs in the background: right after the call the close button reads Cancel,
        // and it reads Close again once the export is done.
        EXPECT_EQ("Cancel", dialog->findChild<QPushButton*>("btnClose")->text());
        ASSERT_TRUE(finish(*dialog));
        EXPECT_EQ(QString(c.message).arg(1500).arg(QDir::toNativeSeparators(path)), status(*dialog));
        EXPECT_EQ("status-connected", dialog->findChild<QLabel*>("lblStatus")->property("class").toString());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ("Close", dialog->findChild<QPushButton*>("btnClose")->text());
    }
}

TEST_F(ExportDialog, ACancelledExportLeavesNoFile)
{
    // 500000 frames keep the export running long enough for reject to land while it is still
    // going.
    Core::Services::ReplayLog log = engineLog(500000);
    auto dialog = make(&log, "big.asc");
    tree(*dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    const QString path = QString::fromStdString(dir.file("big.csv"));
    dialog->exportTo(path);
    dialog->reject(); // while it runs: only a cancel
    EXPECT_TRUE(dialog->isVisible() || dialog->exporting());
    ASSERT_TRUE(finish(*dialog));
    EXPECT_EQ("Export cancelled.", status(*dialog));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportDialog, AnUnwritableTargetIsReported)
{
    Core::Services::ReplayLog log = engineLog(10);
    auto dialog = make(&log, "small.asc");
    tree(*dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The folders under the temporary directory do not exist, so the write has to fail. The status
    // gives the native path, then ": " and a reason.
    const QString path = QString::fromStdString(dir.file("missing/folder/x.csv"));
    dialog->exportTo(path);
    ASSERT_TRUE(finish(*dialog));
    EXPECT_TRUE(status(*dialog).startsWith("Could not write " + QDir::toNativeSeparators(path) + ": "))
        << status(*dialog).toStdString();
    EXPECT_EQ("status-disconnected", dialog->findChild<QLabel*>("lblStatus")->property("class").toString());
}

// Destroying the dialog while its worker runs joins the worker before the log goes.
TEST_F(ExportDialog, DestroyedDuringAnExport)
{
    // The log is on the heap so it can be freed right after the dialog. Resetting the dialog first
    // means its destructor must stop the worker before the frames it reads are gone.
    auto log = std::make_unique<Core::Services::ReplayLog>(engineLog(500000));
    auto dialog = make(log.get(), "big.asc");
    tree(*dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    const QString path = QString::fromStdString(dir.file("gone.mf4"));
    dialog->exportMf4To(path);
    ASSERT_TRUE(dialog->exporting());
    dialog.reset();
    log.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportDialog, NothingDecodable)
{
    Core::Services::ReplayLog log;
    log.ok = true;
    // This single frame decodes to no signals with the fixture databases, so the tree is empty and
    // export stays disabled.
    log.frames.push_back({0.0, std::make_shared<Drivers::CANMessage>(0x555, 0, std::vector<uint8_t>{1}, false)});
    auto dialog = make(&log, "x.asc");
    EXPECT_EQ(0, tree(*dialog)->topLevelItemCount());
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblNote")->text().startsWith("No signals in this file can be decoded"));
    EXPECT_FALSE(dialog->findChild<QPushButton*>("btnExport")->isEnabled());
}

TEST_F(ExportDialog, Captures)
{
    auto dialog = make();
    message(*dialog, "CAN1  Engine")->setCheckState(0, Qt::Checked);
    dialog->show();
    // Each language and theme is captured, and the image must have more than four sampled colours.
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage image
            = TestSupport::saveCapture(*dialog, QStringLiteral("signal_export_dialog_%1_%2.png").arg(language, theme));
        EXPECT_GT(TestSupport::sampledColours(image, 8), 4u);
    });
}

} // namespace
