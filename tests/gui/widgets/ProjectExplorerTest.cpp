/*
 * Drives a ProjectExplorer widget with gtest and checks its category tree, the signals it emits on
 * clicks, keys, drops and context menus, and how database files show up under Databases. Free
 * helpers find the root item, a category by the kind held in its Qt::UserRole data, and the texts
 * of an item's children. contextMenu opens an item's menu and reads it from inside the menu's own
 * event loop. The Explorer fixture builds a shown explorer in its tree state, opens a project
 * named Bench in the ProjectManager singleton and writes a DBC and an LDF sample into a temporary
 * folder. TearDown closes that project, so each test starts with none open.
 */
#include "core/projects/Project.h"
#include "core/projects/ProjectManager.h"
#include "gui/support/DatabaseSamples.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/widgets/ProjectExplorer.h"

#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

using GUI::Widgets::ProjectExplorer;

namespace {

// The project root is taken to be the tree's first top-level item, and the categories are looked
// up among its children.
QTreeWidgetItem* root(const ProjectExplorer& explorer)
{
    return explorer.tree()->topLevelItem(0);
}

// Scans the root's children in order and returns the first whose Qt::UserRole data, read as an
// int, equals kind. It returns nullptr when none matches, which the category test asserts against.
QTreeWidgetItem* category(const ProjectExplorer& explorer, int kind)
{
    for (int i = 0; i < root(explorer)->childCount(); ++i)
        if (root(explorer)->child(i)->data(0, Qt::UserRole).toInt() == kind)
            return root(explorer)->child(i);
    return nullptr;
}

// Reads column 0 of the direct children only, in tree order. An item without children gives an
// empty list.
QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// The texts of the context menu that a right click on `item` opens ("—" for a separator),
// after triggering the entry `trigger` (if any); empty when no menu opens.
QStringList contextMenu(ProjectExplorer& explorer, QTreeWidgetItem* item, const QString& trigger = QString())
{
    QStringList texts;
    // Owned here, so that it can never fire after this function has returned.
    QTimer closer;
    closer.setSingleShot(true);
    // The timer fires while the menu runs its own event loop, so the menu is reached as the active
    // popup. If no popup is up by then, the lambda leaves texts empty.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // The em dash lets expected menus show where separators sit, as in "Add Database...",
            // "—", "Open Databases".
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
            // If several entries share the trigger text, the last one is the one triggered.
            if (action->text() == trigger)
                chosen = action;
        }
        // The menu is closed before the chosen action fires, so the action's slot runs with the
        // popup already gone.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // 50 ms gives the menu time to open. The 120 ms wait below must outlast it, or texts would be
    // returned before the lambda filled it.
    closer.start(50);
    const QPoint pos = explorer.tree()->visualItemRect(item).center();
    // Emitting customContextMenuRequested at the centre of the item's rectangle asks the explorer
    // for the menu that a right click there would open.
    emit explorer.tree()->customContextMenuRequested(pos);
    // qWait keeps processing events, so the menu can open and the timer can fire within these 120
    // ms.
    QTest::qWait(120);
    return texts;
}

// An explorer in its tree state, shown, with a current project in the project manager.
class Explorer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is built.
        TestSupport::guiApp();
        TestSupport::isolateApplicationData();
        explorer = std::make_unique<ProjectExplorer>();
        explorer->resize(400, 700);
        // Leaving the empty state switches the explorer's stack to the tree page, which is where
        // every test in this fixture works.
        explorer->setEmptyStateVisible(false);
        explorer->show();
        // Waiting until the window is exposed gives the items real geometry, which visualItemRect
        // and the synthesized mouse and key events depend on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(explorer.get()));
        // Database contents are parsed into the current project. Without an open project a file is
        // listed with no children, as RemovingAndResettingGiveThePlaceholderBack shows.
        ASSERT_TRUE(Core::Managers::ProjectManager::instance().newProject("Bench"));
        // The LDF sample's upper-case extension checks that file types are recognised in any
        // letter case.
        dbcPath = TestSupport::writeSample(folder, "sample.dbc", TestSupport::sampleDbcText());
        ldfPath = TestSupport::writeSample(folder, "seat.LDF", TestSupport::sampleLdfText());
    }
    // ProjectManager is a singleton, so a project left open here would carry over into the next
    // test.
    void TearDown() override { Core::Managers::ProjectManager::instance().closeProject(); }

    QTreeWidgetItem* databases() const { return category(*explorer, ProjectExplorer::DatabasesCategory); }
    Core::Models::Project* project() const { return Core::Managers::ProjectManager::instance().currentProject(); }

    // Members are destroyed in reverse order of declaration, so the explorer goes before the
    // folder that holds the files it lists.
    TestSupport::TemporaryFolder folder;
    QString dbcPath;
    QString ldfPath;
    std::unique_ptr<ProjectExplorer> explorer;
};

TEST(ProjectExplorerShell, StartsInTheEmptyStateOverAnUntitledTree)
{
    TestSupport::guiApp();
    ProjectExplorer explorer;
    auto* stack = explorer.findChild<QStackedWidget*>();
    // Index 0 of the stack is the empty state, with the create and open buttons. Index 1 holds the
    // tree.
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(root(explorer)->text(0), "Untitled");
    EXPECT_EQ(explorer.tree()->objectName(), "projectTree");

    QSignalSpy create(&explorer, &ProjectExplorer::createProjectRequested);
    QSignalSpy open(&explorer, &ProjectExplorer::openProjectRequested);
    // Each button emits its request signal exactly once per click, and the explorer does not act
    // on the request itself.
    explorer.findChild<QPushButton*>("createProjectBtn")->click();
    explorer.findChild<QPushButton*>("openProjectBtn")->click();
    EXPECT_EQ(create.count(), 1);
    EXPECT_EQ(open.count(), 1);

    explorer.setEmptyStateVisible(false);
    EXPECT_EQ(stack->currentIndex(), 1);
    explorer.setProjectName("Powertrain");
    EXPECT_EQ(root(explorer)->text(0), "Powertrain");
    // The twelve categories always appear in this fixed order under the root, whatever the project
    // is named.
    EXPECT_EQ(childTexts(root(explorer)),
              QStringList({"Hardware", "Databases", "Filters", "Transmit", "Logging", "Diagnostics", "Orchestration",
                           "Scripts", "Signals", "Replay", "Network Statistics", "Flash"}));
    // With no database added, the Databases category holds one placeholder child, and it cannot be
    // selected.
    QTreeWidgetItem* placeholder = category(explorer, ProjectExplorer::DatabasesCategory)->child(0);
    EXPECT_EQ(placeholder->text(0), "Drag DBC files here...");
    EXPECT_FALSE(placeholder->flags() & Qt::ItemIsSelectable);
}

TEST_F(Explorer, CategoriesOpenTheirPagesAndOfferTheirMenus)
{
    // An empty menu list means that a right click on the category opens no menu at all.
    const struct {
        int kind;
        QString key;
        QStringList menu;
    } cases[] = {
        {ProjectExplorer::HardwareCategory, "Hardware", {"Open Hardware Config"}},
        {ProjectExplorer::DatabasesCategory, "Databases", {"Add Database...", "—", "Open Databases"}},
        {ProjectExplorer::FiltersCategory, "Filters", {"Open Filters Config"}},
        {ProjectExplorer::TransmitCategory, "Transmit", {"Open Transmit Config"}},
        {ProjectExplorer::LoggingCategory, "Logging", {"Open Logging Config"}},
        {ProjectExplorer::DiagnosticsCategory, "Diagnostics", {"Open Diagnostics"}},
        {ProjectExplorer::OrchestrationCategory, "Orchestration", {"Open Orchestration"}},
        {ProjectExplorer::ScriptsCategory, "Scripts", {"New Script…", "Add Scripts…", "—", "Open Scripts"}},
        {ProjectExplorer::SignalsCategory, "Signals", {}},
        {ProjectExplorer::ReplayCategory, "Replay", {}},
        {ProjectExplorer::NetworkStatsCategory, "NetworkStats", {}},
        {ProjectExplorer::FlashCategory, "Flash", {}},
    };
    QSignalSpy tabs(explorer.get(), &ProjectExplorer::openTabRequested);
    for (const auto& c : cases) {
        QTreeWidgetItem* item = category(*explorer, c.kind);
        ASSERT_NE(item, nullptr) << c.key.toStdString();
        // The spy is cleared for each case, so the counts below (1 after the click, 3 after the
        // two keys) belong to that category alone.
        tabs.clear();
        // Emitting itemClicked directly skips mouse geometry. The explorer answers with exactly
        // one openTabRequested that carries the category's key.
        emit explorer->tree()->itemClicked(item, 0);
        ASSERT_EQ(tabs.count(), 1) << c.key.toStdString();
        EXPECT_EQ(tabs.at(0).at(0).toString(), c.key);
        // The keyboard opens the same page.
        explorer->tree()->setCurrentItem(item);
        // Return and Enter each open the page once more, which raises the count from 1 to 3. The
        // newest request is at index 2.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(explorer->tree(), key);
        ASSERT_EQ(tabs.count(), 3) << c.key.toStdString();
        EXPECT_EQ(tabs.at(2).at(0).toString(), c.key);
        EXPECT_EQ(contextMenu(*explorer, item), c.menu) << c.key.toStdString();
    }
    // Kinds the tree does not create yet still map to their pages.
    EXPECT_EQ(ProjectExplorer::tabKeyForKind(ProjectExplorer::TransmitItem), "Transmit");
    EXPECT_EQ(ProjectExplorer::tabKeyForKind(ProjectExplorer::DatabaseSignal), "");
}

TEST_F(Explorer, DoubleClickOnDatabasesAsksToAddOne)
{
    QSignalSpy adds(explorer.get(), &ProjectExplorer::addDatabaseRequested);
    QSignalSpy tabs(explorer.get(), &ProjectExplorer::openTabRequested);
    QWidget* viewport = explorer->tree()->viewport();
    const QPoint at = explorer->tree()->visualItemRect(databases()).center();
    // What the window system sends for a double click: press, release, double click, release.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(adds.count(), 1);
    // The first click also opens the Databases page, so at least one tab request arrives. The
    // check is ASSERT_GE because the double click may add more.
    ASSERT_GE(tabs.count(), 1);
    EXPECT_EQ(tabs.at(0).at(0).toString(), "Databases");
}

TEST_F(Explorer, DroppedDatabaseFilesInAnyLetterCase)
{
    // The lambda returns a raw new QMimeData. Each caller wraps it in a unique_ptr, because the
    // events only borrow it.
    auto urls = [](const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const QString& path : paths)
            list << QUrl::fromLocalFile(path);
        data->setUrls(list);
        return data;
    };
    QSignalSpy drops(explorer.get(), &ProjectExplorer::databaseFileDropped);
    // The list mixes an upper-case .DBC, a text file and a lower-case .ldf. The extension check
    // ignores case, and files of other types are filtered out.
    std::unique_ptr<QMimeData> mixed(urls({"/data/Body.DBC", "/data/notes.txt", "/data/seat.ldf"}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(explorer.get(), &enter);
    // The drag is accepted as soon as at least one URL is a database file.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(explorer.get(), &drop);
    // Only the two database paths are emitted, one signal each, in the order they were dropped.
    // The text file is silently left out.
    ASSERT_EQ(drops.count(), 2);
    EXPECT_EQ(drops.at(0).at(0).toString(), "/data/Body.DBC");
    EXPECT_EQ(drops.at(1).at(0).toString(), "/data/seat.ldf");

    std::unique_ptr<QMimeData> text(urls({"/data/notes.txt"}));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(explorer.get(), &refused);
    // With no database file among the URLs, the drag is refused outright.
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(Explorer, ConnectedDeviceUnderHardware)
{
    QTreeWidgetItem* hardware = category(*explorer, ProjectExplorer::HardwareCategory);
    // An empty channel list gives the device name alone. A non-empty one is appended after " - ",
    // as the next check shows.
    explorer->setHardwareStatus("Tarvo USB", true, "");
    EXPECT_EQ(childTexts(hardware), QStringList({"Tarvo USB"}));
    // A second status call replaces the child rather than adding one, so Hardware keeps a single
    // device node.
    explorer->setHardwareStatus("Simulated CAN", true, "CAN1, CAN2");
    EXPECT_EQ(childTexts(hardware), QStringList({"Simulated CAN - CAN1, CAN2"}));
    EXPECT_EQ(hardware->child(0)->foreground(0).color(), QColor(76, 175, 80));

    QSignalSpy disconnects(explorer.get(), &ProjectExplorer::disconnectHardwareRequested);
    // Triggering Disconnect emits disconnectHardwareRequested once. The menu itself lists
    // Disconnect, a separator and Open Config.
    EXPECT_EQ(contextMenu(*explorer, hardware->child(0), "Disconnect"), QStringList({"Disconnect", "—", "Open Config"}));
    EXPECT_EQ(disconnects.count(), 1);

    // A status with connected set to false removes the device node, leaving Hardware with no
    // children.
    explorer->setHardwareStatus("Simulated CAN", false, "");
    EXPECT_EQ(hardware->childCount(), 0);
}

TEST_F(Explorer, DbcAndLdfFilesShowTheirContent)
{
    explorer->addDatabaseFile(dbcPath);
    explorer->addDatabaseFile(ldfPath);
    // Adding a path that is already listed is ignored, so the category holds two nodes, not three.
    explorer->addDatabaseFile(dbcPath);  // twice: one node
    EXPECT_EQ(childTexts(databases()), QStringList({"sample.dbc", "seat.LDF"}));
    EXPECT_NE(project()->dbcDatabase(dbcPath), nullptr);
    EXPECT_NE(project()->ldfDatabase(ldfPath), nullptr);

    QTreeWidgetItem* dbc = databases()->child(0);
    // A file node stores its kind in Qt::UserRole and its full path in Qt::UserRole + 1. Removal
    // and open requests use that path.
    EXPECT_EQ(dbc->data(0, Qt::UserRole).toInt(), ProjectExplorer::DatabaseFile);
    EXPECT_EQ(dbc->data(0, Qt::UserRole + 1).toString(), dbcPath);
    // Message rows are formatted as id, name and DLC. The standard id 0x7B gets three hex digits
    // and the extended 0x123 gets eight.
    EXPECT_EQ(childTexts(dbc), QStringList({"0x07B  ENGINEDATA  (DLC=8)", "0x00000123  GATEWAY_x  (DLC=64)"}));
    QTreeWidgetItem* engine = dbc->child(0);
    // The message id is stored as a number in Qt::UserRole + 1, alongside the displayed text.
    EXPECT_EQ(engine->data(0, Qt::UserRole + 1).toUInt(), 0x7Bu);
    EXPECT_EQ(childTexts(engine), QStringList({"EngineSpeed  @bit24  [16b]  Intel rpm", "Gear  @bit7  [4b]  Motorola"}));
    EXPECT_EQ(engine->child(1)->toolTip(0), "Selected gear");
    EXPECT_EQ(engine->child(1)->data(0, Qt::UserRole).toInt(), ProjectExplorer::DatabaseSignal);
    // The comment holds markup: the tool tip shows it as text.
    EXPECT_FALSE(engine->toolTip(0).contains("<img"));
    EXPECT_TRUE(engine->toolTip(0).contains("&lt;img"));

    QTreeWidgetItem* ldf = databases()->child(1);
    // An LDF file lists its nodes with their roles first, then its frames. Each frame shows its
    // length in bytes and its publisher.
    EXPECT_EQ(childTexts(ldf), QStringList({QString::fromUtf8("👤 BCM (Master)"), QString::fromUtf8("👤 Seat (Slave)"),
                                            "0x3A  SEATSTATUS  (2 BYTES, PUB: SEAT)"}));
    EXPECT_EQ(ldf->child(2)->data(0, Qt::UserRole + 1).toUInt(), 0x3Au);
    EXPECT_EQ(childTexts(ldf->child(2)), QStringList({"SeatPos  @bit0  [10b] mm", "SeatHeat  @bit12  [2b]"}));

    QSignalSpy opens(explorer.get(), &ProjectExplorer::openDatabaseRequested);
    QSignalSpy removes(explorer.get(), &ProjectExplorer::removeDatabaseRequested);
    // A click on a file node emits openDatabaseRequested with its stored path, not its displayed
    // name.
    emit explorer->tree()->itemClicked(ldf, 0);
    EXPECT_EQ(opens.at(0).at(0).toString(), ldfPath);
    // A file node's menu has the single entry Remove. Triggering it only emits
    // removeDatabaseRequested: the node stays until removeDatabaseFile is called.
    EXPECT_EQ(contextMenu(*explorer, ldf, "Remove"), QStringList({"Remove"}));
    ASSERT_EQ(removes.count(), 1);
    EXPECT_EQ(removes.at(0).at(0).toString(), ldfPath);
}

TEST_F(Explorer, FilesThatDoNotParseAreMarkedAndCounted)
{
    // This path is never written, so loading fails on a missing file. The broken file exists but
    // holds markup instead of LDF text.
    const QString missing = QString::fromStdString(folder.file("gone.dbc"));
    const QString broken = TestSupport::writeSample(folder, "broken.ldf", "this is <b>not</b> an LDF file\n");
    explorer->addDatabaseFile(missing);
    explorer->addDatabaseFile(broken);
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* file = databases()->child(i);
        // Both kinds of failure get the same foreground colour, a "Parse failed: " tool tip and
        // one unselectable "(parse failed)" child.
        EXPECT_EQ(file->foreground(0).color(), QColor(220, 53, 69));
        EXPECT_TRUE(file->toolTip(0).contains("Parse failed: ")) << file->toolTip(0).toStdString();
        ASSERT_EQ(file->childCount(), 1);
        EXPECT_EQ(file->child(0)->text(0), "(parse failed)");
        EXPECT_FALSE(file->child(0)->flags() & Qt::ItemIsSelectable);
    }
    // The count is shown only while Databases is collapsed. Expanding it restores the plain title.
    databases()->setExpanded(false);
    EXPECT_EQ(databases()->text(0), "Databases (2)");
    databases()->setExpanded(true);
    EXPECT_EQ(databases()->text(0), "Databases");

    explorer->removeDatabaseFile(missing);
    explorer->removeDatabaseFile(broken);
    EXPECT_EQ(childTexts(databases()), QStringList({"Drag DBC files here..."}));
    // Once the real files are removed, only the placeholder remains, and it is not counted even
    // when collapsed.
    databases()->setExpanded(false);
    EXPECT_EQ(databases()->text(0), "Databases");
}

// A file that loaded with lines skipped is marked, and its tool tip lists them; a clean one keeps
// its plain entry.
TEST_F(Explorer, FilesLoadedWithLinesSkippedAreMarked)
{
    // Message 1 with its signal parses. The fourth line, "BO_ 2 B 8 X", has no colon after the
    // name and is skipped, so the file loads partly.
    const QString partial = TestSupport::writeSample(folder, "partial.dbc",
                                                     "BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\nBO_ 2 B 8 X\n");
    explorer->addDatabaseFile(dbcPath);
    explorer->addDatabaseFile(partial);
    QTreeWidgetItem* clean = databases()->child(0);
    // A file that loads cleanly has just its path as tool tip and no foreground role set at all.
    EXPECT_EQ(clean->toolTip(0), dbcPath);
    EXPECT_FALSE(clean->data(0, Qt::ForegroundRole).isValid());

    QTreeWidgetItem* file = databases()->child(1);
    EXPECT_EQ(file->foreground(0).color(), QColor(214, 140, 0));
    const QStringList tip = file->toolTip(0).split('\n');
    // The partial file's tool tip has four lines: the path, a second line, a count starting "1
    // line", and the skipped line with its line number and text.
    ASSERT_EQ(tip.size(), 4) << file->toolTip(0).toStdString();
    EXPECT_EQ(tip.at(0), partial);
    EXPECT_TRUE(tip.at(2).startsWith("1 line")) << tip.at(2).toStdString();
    EXPECT_EQ(tip.at(3), "Failed to parse message line 4: BO_ 2 B 8 X");
    EXPECT_EQ(childTexts(file), QStringList({"0x001  A  (DLC=8)"}));
}

TEST_F(Explorer, RemovingAndResettingGiveThePlaceholderBack)
{
    explorer->addDatabaseFile(dbcPath);
    explorer->addDatabaseFile(ldfPath);
    explorer->removeDatabaseFile(dbcPath);
    // Removing a file from the explorer also drops its database from the current project.
    EXPECT_EQ(project()->dbcDatabase(dbcPath), nullptr);
    EXPECT_EQ(childTexts(databases()), QStringList({"seat.LDF"}));
    // resetDatabases clears every file node and brings the placeholder back.
    explorer->resetDatabases();
    EXPECT_EQ(childTexts(databases()), QStringList({"Drag DBC files here..."}));

    // Without a project the file is listed without content.
    Core::Managers::ProjectManager::instance().closeProject();
    explorer->addDatabaseFile(dbcPath);
    EXPECT_EQ(childTexts(databases()), QStringList({"sample.dbc"}));
    EXPECT_EQ(databases()->child(0)->childCount(), 0);
}

TEST_F(Explorer, LanguageChangeRetitlesCategoriesOnly)
{
    explorer->setHardwareStatus("Tarvo USB", true, "CAN1");
    // The title is overwritten by hand, so only a retitle on LanguageChange can restore "Signals".
    category(*explorer, ProjectExplorer::SignalsCategory)->setText(0, "stale");
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(explorer.get(), &languageChange);
    EXPECT_EQ(category(*explorer, ProjectExplorer::SignalsCategory)->text(0), "Signals");
    // The device node built from setHardwareStatus keeps its text, so a language change retitles
    // categories only.
    EXPECT_EQ(category(*explorer, ProjectExplorer::HardwareCategory)->child(0)->text(0), "Tarvo USB - CAN1");
}

} // namespace
