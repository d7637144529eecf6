/*
 * Drives DatabasesPanel, the page that shows one database of a project, through its public slots
 * and child widgets. Each test gets a fresh project with the sample DBC and LDF written to a
 * temporary folder and loaded, and the page bound to it. setCurrentDatabase chooses what the page
 * shows; binding a project again keeps that choice only while the project has that path loaded.
 * Widgets are found by type, word wrap or caption, and QSignalSpy records removeRequested,
 * addRequested and channelsChanged. The tests cover the placeholder, load errors, the message and
 * signal tree, the filter, the channel boxes, skipped lines and language changes.
 */
#include "core/projects/Project.h"
#include "gui/support/DatabaseSamples.h"
#include "gui/support/GuiTestApp.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/DatabasesPanel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

using GUI::Widgets::DatabasesPanel;

namespace {

// A project with the sample DBC and LDF loaded, and the page bound to it.
class DatabasesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::guiApp();
        dbcPath = TestSupport::writeSample(folder, "sample.dbc", TestSupport::sampleDbcText());
        ldfPath = TestSupport::writeSample(folder, "seat.ldf", TestSupport::sampleLdfText());
        // A failed load prints the project's error and stops the fixture, so the test body does
        // not run.
        ASSERT_TRUE(project.loadDbc(dbcPath)) << project.lastDbcError().toStdString();
        ASSERT_TRUE(project.loadLdf(ldfPath)) << project.lastLdfError().toStdString();
        page.setProject(&project);
    }

    // The summary is taken to be the first word-wrapped label among the page's children.
    QLabel* info() const
    {
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->wordWrap())
                return label;
        return nullptr;
    }
    // Under the summary: what the file's parser skipped.
    QLabel* skipped() const
    {
        QList<QLabel*> wrapped;
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->wordWrap())
                wrapped << label;
        // value(1) gives null when fewer than two wrapped labels exist.
        return wrapped.value(1);
    }
    QList<QCheckBox*> boxes() const { return page.findChildren<QCheckBox*>(); }
    // Matches the caption exactly, so it follows the current language; null when no button
    // matches.
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QTreeWidget* tree() const { return page.detailTree(); }
    // Walks every item depth first and keeps those neither hidden nor under a hidden parent; one
    // level up covers messages and their signals.
    QStringList visibleNames() const
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if (!(*it)->isHidden() && !((*it)->parent() && (*it)->parent()->isHidden()))
                names << (*it)->text(0);
        return names;
    }

    // Declared first, so it is constructed before, and destroyed after, the project and the page.
    TestSupport::GuiAppFirst app;
    TestSupport::TemporaryFolder folder;
    QString dbcPath;
    QString ldfPath;
    Core::Models::Project project;
    DatabasesPanel page;
};

TEST_F(DatabasesPage, PlaceholderUntilADatabaseIsChosen)
{
    EXPECT_EQ(info()->text(), "Select a database from the Project Explorer.");
    EXPECT_FALSE(button("Remove")->isEnabled());
    // Four CAN and two LIN boxes, all disabled and unchecked until a loaded database is shown.
    ASSERT_EQ(boxes().size(), 6);
    QStringList names;
    for (QCheckBox* box : boxes()) {
        names << box->text();
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(names, QStringList({"CAN1", "CAN2", "CAN3", "CAN4", "LIN1", "LIN2"}));
    QStringList headers;
    for (int i = 0; i < tree()->columnCount(); ++i)
        headers << tree()->headerItem()->text(i);
    EXPECT_EQ(headers, QStringList({"Name", "ID / @Bit", "DLC / Len", "Order", "Type", "Factor", "Offset", "Min", "Max",
                                    "Unit", "Receiver", "Comment"}));

    // Removing with nothing shown emits nothing.
    QSignalSpy removes(&page, &DatabasesPanel::removeRequested);
    button("Remove")->click();
    EXPECT_EQ(removes.count(), 0);

    // A path the project has not loaded shows the placeholder, and binding forgets it.
    page.setCurrentDatabase(folder.file("other.dbc").c_str());
    // A path the project never loaded leaves the tree empty.
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    page.setProject(&project);
    page.setCurrentDatabase(dbcPath);
    // Binding no project after showing the DBC returns the page to its placeholder.
    page.setProject(nullptr);
    EXPECT_EQ(info()->text(), "Select a database from the Project Explorer.");
}

// A database the project lists but could not read says why, and Remove takes it out; binding the
// project again forgets it like any path the project has not loaded.
TEST_F(DatabasesPage, ADatabaseThatDidNotLoadSaysWhyAndCanBeRemoved)
{
    const QString broken = folder.file("broken.ldf").c_str();
    // The second argument is the load error; the summary names only the file, while
    // removeRequested carries the full path.
    page.setCurrentDatabase(broken, "line 3: section 'Frames' is not closed");
    EXPECT_EQ(info()->text(), "broken.ldf could not be read: line 3: section 'Frames' is not closed");
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    for (QCheckBox* box : boxes())
        EXPECT_FALSE(box->isEnabled());
    QSignalSpy removes(&page, &DatabasesPanel::removeRequested);
    ASSERT_TRUE(button("Remove")->isEnabled());
    button("Remove")->click();
    ASSERT_EQ(removes.count(), 1);
    EXPECT_EQ(removes[0][0].toString(), broken);

    page.setProject(&project);
    EXPECT_EQ(info()->text(), "Select a database from the Project Explorer.");
    EXPECT_FALSE(button("Remove")->isEnabled());
}

TEST_F(DatabasesPage, DbcMessagesAndSignals)
{
    page.setCurrentDatabase(dbcPath);
    // The file's version text is markup; the label shows it as written.
    EXPECT_EQ(info()->textFormat(), Qt::PlainText);
    EXPECT_EQ(info()->text(), "sample.dbc   |   Version: <b>2.1</b>   |   Messages: 2   |   Signals: 4");
    EXPECT_TRUE(button("Remove")->isEnabled());
    ASSERT_EQ(tree()->topLevelItemCount(), 2);

    QTreeWidgetItem* engine = tree()->topLevelItem(0);
    EXPECT_EQ(engine->text(0), "EngineData");
    // Message rows are bold (weight 75); signal rows sit under them.
    EXPECT_EQ(engine->font(0).weight(), 75);
    EXPECT_EQ(engine->text(1), "0x07B");
    EXPECT_EQ(engine->text(2), "8");
    // The comment cell shows the file's text as written, markup included.
    EXPECT_EQ(engine->text(11), "<img src=file:///etc/passwd>Engine");
    EXPECT_EQ(engine->toolTip(0), "Sender: ECU1");
    EXPECT_TRUE(engine->isExpanded());

    ASSERT_EQ(engine->childCount(), 2);
    QStringList speed;
    for (int c = 0; c < 12; ++c)
        speed << engine->child(0)->text(c);
    // Columns follow the header: name, start bit, length, byte order, type, factor, offset, min,
    // max, unit, receivers, comment.
    EXPECT_EQ(speed, QStringList({"EngineSpeed", "@24", "16", "Intel", "unsigned", "0.125", "0", "0", "8031.875", "rpm",
                                  "BCM", ""}));
    QTreeWidgetItem* gear = engine->child(1);
    EXPECT_EQ(gear->text(3), "Motorola");
    EXPECT_EQ(gear->text(4), "signed");
    EXPECT_EQ(gear->text(11), "Selected gear  (3 enum(s))");
    // The tool tip puts the comment above the value table, one entry per line.
    EXPECT_EQ(gear->toolTip(0), "Selected gear\nValue table:\n  0 = Park\n  1 = Reverse\n  2 = Neutral");

    QTreeWidgetItem* gateway = tree()->topLevelItem(1);
    EXPECT_EQ(gateway->text(1), "0x00000123");
    // Multiplexor and multiplexed signals carry their tag in the name cell.
    EXPECT_EQ(gateway->child(0)->text(0), "Mux [M]");
    EXPECT_EQ(gateway->child(1)->text(0), "PageA [m3]");
    EXPECT_EQ(gateway->child(1)->text(5), "1e-07");
}

TEST_F(DatabasesPage, LdfFramesAndPlacements)
{
    page.setCurrentDatabase(ldfPath);
    EXPECT_EQ(info()->text(), "seat.ldf   |   Frames: 1   |   Signals: 2");
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* frame = tree()->topLevelItem(0);
    EXPECT_EQ(frame->text(0), "SeatStatus");
    EXPECT_EQ(frame->text(1), "0x3A");
    // A frame row gives its length in bytes, and its Receiver column holds Seat.
    EXPECT_EQ(frame->text(2), "2");
    EXPECT_EQ(frame->text(10), "Seat");
    ASSERT_EQ(frame->childCount(), 2);
    // Each signal row gives its size in bits, as a DBC signal row does.
    EXPECT_EQ(frame->child(0)->text(0), "SeatPos");
    EXPECT_EQ(frame->child(0)->text(1), "@0");
    EXPECT_EQ(frame->child(0)->text(2), "10");
    EXPECT_EQ(frame->child(1)->text(0), "SeatHeat");
    EXPECT_EQ(frame->child(1)->text(1), "@12");
    EXPECT_EQ(frame->child(1)->text(2), "2");
}

TEST_F(DatabasesPage, FilterKeepsMatchesWithTheirMessage)
{
    page.setCurrentDatabase(dbcPath);
    auto* filter = page.findChild<QLineEdit*>();
    EXPECT_EQ(filter->placeholderText(), "Filter by message / signal name...");
    // A message matches by name or identifier and keeps all its signals; a signal matches by its
    // shown name, tag included, and brings only its message along.
    const struct {
        QString text;
        QStringList visible;
    } cases[] = {
        {"", {"EngineData", "EngineSpeed", "Gear", "Gateway_x", "Mux [M]", "PageA [m3]"}},
        {"0x07", {"EngineData", "EngineSpeed", "Gear"}},       // identifier: the message with all its signals
        {"  SPEED ", {"EngineData", "EngineSpeed"}},            // trimmed, any case
        {"gateway", {"Gateway_x", "Mux [M]", "PageA [m3]"}},
        {"m3", {"Gateway_x", "PageA [m3]"}},
        {"nothing", {}},
    };
    // Setting the text filters at once; visible rows are compared in tree order.
    for (const auto& c : cases) {
        filter->setText(c.text);
        EXPECT_EQ(visibleNames(), c.visible) << c.text.toStdString();
    }
    // A filter typed earlier applies to the next database shown.
    filter->setText("seat");
    page.setCurrentDatabase(ldfPath);
    // The LDF frame matches "seat" by name, so both its signals stay visible.
    EXPECT_EQ(visibleNames(), QStringList({"SeatStatus", "SeatPos", "SeatHeat"}));
}

TEST_F(DatabasesPage, ChannelBoxesReportTheUsersChoiceInBoxOrder)
{
    // The project's channels are set before the page shows the database, so the boxes start from
    // them.
    project.setDatabaseChannels(dbcPath, {"CAN2"});
    QSignalSpy changes(&page, &DatabasesPanel::channelsChanged);
    page.setCurrentDatabase(dbcPath);
    page.setProject(&project);
    EXPECT_EQ(changes.count(), 0);  // binding sets the boxes without reporting them
    QMap<QString, QCheckBox*> byName;
    for (QCheckBox* box : boxes()) {
        byName[box->text()] = box;
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->isChecked(), box->text() == "CAN2");
    }

    byName["LIN1"]->setChecked(true);
    // Each change reports the path and all checked boxes, in box order rather than click order.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), dbcPath);
    EXPECT_EQ(changes.at(0).at(1).toStringList(), QStringList({"CAN2", "LIN1"}));
    byName["CAN2"]->setChecked(false);
    byName["LIN1"]->setChecked(false);
    EXPECT_EQ(changes.last().at(1).toStringList(), QStringList());  // none: every channel

    QSignalSpy removes(&page, &DatabasesPanel::removeRequested);
    QSignalSpy adds(&page, &DatabasesPanel::addRequested);
    button("Remove")->click();
    // The Add caption ends in a single ellipsis character, not three dots.
    button(QString::fromUtf8("Add Database…"))->click();
    ASSERT_EQ(removes.count(), 1);
    EXPECT_EQ(removes.at(0).at(0).toString(), dbcPath);
    EXPECT_EQ(adds.count(), 1);
}

// A file that loaded with lines skipped says so under its summary, with the first of them; a
// clean one shows nothing more than before.
TEST_F(DatabasesPage, SkippedLinesAreShownUnderTheSummary)
{
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
    const std::string clean = "VERSION \"\"\n\nBO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\n";
    std::string garbage;
    for (int i = 0; i < 22; ++i)
        garbage += "garbage\n";
    struct Case {
        const char* name;
        std::string text;
        QString shown;  // empty: nothing shown
    };
    const Case cases[] = {
        {"clean.dbc", clean, {}},
        {"no_colon.dbc", clean + "BO_ 2 B 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X\n",
         "2 lines skipped or read only in part:\n"
         "Failed to parse message line 6: BO_ 2 B 8 X\n"
         "Signal line without parent message at line 7"},
        {"cut.dbc", clean + "BA_ \"GenMsgCycleTime\" BO_ 1 10",
         "1 line skipped or read only in part:\n"
         "Statement BA_ at line 6 ends the file without its semicolon; the file may be cut short"},
        {"unknown_signal.dbc", clean + "VAL_ 1 Missing 0 \"Off\" ;\n",
         "1 line skipped or read only in part:\nLine 6: VAL_ referenced unknown signal Missing"},
        {"many.dbc", clean + garbage, {}},
        {"skipped_section.ldf", "LIN_protocol_version = \"2.1\";\nVendor_extras {\n  Trim: 0x3c { }\n}\n",
         "1 line skipped or read only in part:\nskipping unknown/v1.x section 'Vendor_extras' at line 2"},
        {"unused_section.ldf", "LIN_protocol_version = \"2.1\";\nDiagnostic_frames {\n  MasterReq: 0x3c { }\n}\n", {}},
    };
    // Every file loads into the same project; each is shown in turn and its summary must start
    // with its file name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestSupport::writeSample(folder, c.name, c.text.c_str());
        ASSERT_TRUE(path.endsWith(".ldf") ? project.loadLdf(path) : project.loadDbc(path));
        page.setCurrentDatabase(path);
        EXPECT_TRUE(info()->text().startsWith(c.name)) << info()->text().toStdString();
        const QStringList lines = skipped()->text().split('\n');
        if (QLatin1String(c.name) == QLatin1String("many.dbc")) {
            EXPECT_EQ(lines.size(), 22);
            EXPECT_EQ(lines.first(), "22 lines skipped or read only in part:");
            EXPECT_EQ(lines.at(20), "Ignored line 25, no DBC statement: garbage");
            EXPECT_EQ(lines.last(), QString::fromUtf8("… and 2 more (see the log)"));
        } else {
            EXPECT_EQ(skipped()->isHidden(), c.shown.isEmpty());
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(skipped()->text(), c.shown);
            }
        }
    }
    // Showing a database without skipped lines hides the label again.
    page.setCurrentDatabase(dbcPath);
    EXPECT_TRUE(skipped()->isHidden());

    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    // Shown again after the switch, the prefix and count are translated while the parser's own
    // message stays as it was read.
    page.setCurrentDatabase(QString::fromStdString(folder.file("unknown_signal.dbc")));
    EXPECT_EQ(skipped()->text(),
              QString::fromUtf8("1 行被跳过或只读取了一部分：\n第 6 行：VAL_ referenced unknown signal Missing"));
    page.setCurrentDatabase(QString::fromStdString(folder.file("many.dbc")));
    EXPECT_EQ(skipped()->text().split('\n').last(), QString::fromUtf8("……另有 2 条（见日志）"));
    // English is restored so later tests read English captions.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
}

TEST_F(DatabasesPage, FollowsTheLanguage)
{
    page.setCurrentDatabase(dbcPath);
    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    // Delivers the posted LanguageChange events now, so the page relabels before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(tree()->headerItem()->text(0), QString::fromUtf8("名称"));
    EXPECT_NE(button(QString::fromUtf8("移除")), nullptr);
    // The database already shown is told in the new language too.
    EXPECT_EQ(info()->text(), QString::fromUtf8("sample.dbc   |   版本：<b>2.1</b>   |   报文：2   |   信号：4"));
    // Cells of rows already built, such as the signed type, are translated too.
    EXPECT_EQ(tree()->topLevelItem(0)->child(1)->text(4), QString::fromUtf8("有符号"));
    page.setCurrentDatabase(ldfPath);
    // A database chosen after the switch is described in the new language straight away.
    EXPECT_EQ(info()->text(), QString::fromUtf8("seat.ldf   |   帧：1   |   信号：2"));
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(tree()->headerItem()->text(0), "Name");
    EXPECT_EQ(info()->text(), "seat.ldf   |   Frames: 1   |   Signals: 2");
}

} // namespace
