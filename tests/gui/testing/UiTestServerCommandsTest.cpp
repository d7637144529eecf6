/*
 * Drives a UiTestServer's dispatch directly, over a window filled with one widget of each kind the
 * commands handle, and checks each reply's JSON and its effect on the widgets. CommandFixture
 * builds and lays out those widgets and lets events settle; run sends one request object and
 * returns the reply. Several tests show that some commands answer first and act only once events
 * are processed. The last test instead goes through runClient and a UiTestClient on the server's
 * port: the client thread polls dumps while the GUI thread keeps processing events.
 */
#include "TarvoPaths.h"
#include "gui/support/UiTestClient.h"
#include "gui/testing/UiTestServer.h"
#include "support/TemporaryFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Records the mouse and wheel events it gets.
class EventRecorder : public QWidget {
public:
    explicit EventRecorder(QWidget* parent) : QWidget(parent) {}
    // One entry per mouse or wheel event. The button and buttons fields are ints so they compare
    // with Qt::LeftButton; delta is the wheel's vertical angle, or 0 for a mouse event.
    struct Seen {
        QEvent::Type type;
        QPoint pos;
        int button;
        int buttons;
        int delta;
    };
    std::vector<Seen> seen;

protected:
    // Records each event before handing it to QWidget, so seen keeps delivery order. A wheel
    // event's position is rounded to a point and it has no single button.
    bool event(QEvent* event) override
    {
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
            seen.push_back({mouse->type(), mouse->pos(), int(mouse->button()), int(mouse->buttons()), 0});
        else if (auto* wheel = dynamic_cast<QWheelEvent*>(event))
            seen.push_back({wheel->type(), wheel->position().toPoint(), 0, int(wheel->buttons()), wheel->angleDelta().y()});
        return QWidget::event(event);
    }
};

// A cell with the text "c" and a check box. The cells command reports it as [x] or [ ] from its
// check state.
QTableWidgetItem* checkItem(bool checked)
{
    auto* item = new QTableWidgetItem("c");
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Both bases are constructed before this body runs, so window and server already exist when the
// widgets are added.
struct CommandFixture : ::testing::Test, ServerFixture {
    CommandFixture()
    {
        // The layout belongs to the window. The widgets are first created as the window's children
        // and only added to the layout at the end, in creation order.
        auto* layout = new QVBoxLayout(window.get());
        label = add<QLabel>("label", "Plain label");
        button = add<QPushButton>("button", "&Send");
        table = add<QTableWidget>("table");
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels({"On", "Name"});
        table->setRowCount(2);
        table->setItem(0, 0, checkItem(true));
        table->setItem(0, 1, new QTableWidgetItem("first"));
        table->setItem(1, 0, checkItem(false));
        auto* fixed = new QTableWidgetItem("second");
        // Only the second row's name cell is read-only, and editable_row0 reports row 0 alone, so
        // it shows both cells as editable.
        fixed->setFlags(fixed->flags() & ~Qt::ItemIsEditable);
        table->setItem(1, 1, fixed);
        tree = add<QTreeWidget>("tree");
        // contextmenu requires this policy; plainTree keeps the default policy and is refused.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* parent = new QTreeWidgetItem(tree, {"CAN 1"});
        auto* child = new QTreeWidgetItem(parent, {"Engine"});
        // The child's text is "Engine", but it carries "0x123" under UserRole+3. treeselect finds
        // it by "x12", while treeexpand with "0x123" reports no match.
        child->setData(0, Qt::UserRole + 3, "0x123");
        new QTreeWidgetItem(tree, {"LIN 1"});
        plainTree = add<QTreeWidget>("plainTree");
        new QTreeWidgetItem(plainTree, {"a"});
        tabs = add<QTabWidget>("tabs");
        tabs->addTab(new QWidget, "One");
        tabs->addTab(new QWidget, "Two");
        tabBar = add<QTabBar>("tabBar");
        tabBar->addTab("Messages");
        tabBar->addTab("Hardware");
        tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
        combo = add<QComboBox>("combo");
        combo->addItems({"A", "B", "C"});
        lineEdit = add<QLineEdit>("lineEdit");
        lineEdit->setPlaceholderText("Type here");
        textEdit = add<QTextEdit>("textEdit");
        recorder = add<EventRecorder>("recorder");
        recorder->setMinimumSize(50, 50);
        // Direct children only, so tab pages and other inner widgets stay with the parents that
        // hold them.
        for (QWidget* widget : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            layout->addWidget(widget);
        // The resize comes after the layout so every widget gets room. processEvents lets layout
        // and show settle before a test reads any geometry.
        window->resize(500, 900);
        QCoreApplication::processEvents();
    }

    // Builds W from the given arguments with the window appended as its parent, so the window owns
    // and deletes it. The object name is what requests pass as "object".
    template <typename W, typename... Args>
    W* add(const char* name, Args... args)
    {
        auto* widget = new W(args..., window.get());
        widget->setObjectName(name);
        return widget;
    }

    // Calls dispatch on this thread, with no socket and no token involved.
    QJsonObject run(const QJsonObject& request) { return server->dispatch(request); }

    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QTableWidget* table = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeWidget* plainTree = nullptr;
    QTabWidget* tabs = nullptr;
    QTabBar* tabBar = nullptr;
    QComboBox* combo = nullptr;
    QLineEdit* lineEdit = nullptr;
    QTextEdit* textEdit = nullptr;
    EventRecorder* recorder = nullptr;
};

// Returns the first widget record in a dump whose name matches, or an empty object, so a test
// checks absence with isEmpty.
QJsonObject findRecord(const QJsonObject& dump, const QString& name)
{
    for (const auto& value : dump.value("widgets").toArray()) {
        if (value.toObject().value("name").toString() == name)
            return value.toObject();
    }
    return {};
}

} // namespace

TEST_F(CommandFixture, FailuresNameTheirCause)
{
    const QString tmp = QDir::tempPath();
    struct Case {
        QJsonObject request;
        QString error;
    };
    // Argument types matter here: an index or arg given as a string is refused. Each grab path
    // fails in its own way: /etc, a path through .., a .txt name, and a folder that does not
    // exist.
    const Case cases[] = {
        {{{"cmd", "dump"}, {"window", "nope"}}, "window not found: nope"},
        {{{"cmd", "cells"}, {"object", "button"}}, "QTableWidget/itemView not found: button"},
        {{{"cmd", "cells"}, {"object", "nope"}}, "QTableWidget/itemView not found: nope"},
        {{{"cmd", "grab"}, {"object", "nope"}}, "path required"},
        {{{"cmd", "grab"}, {"object", "nope"}, {"path", tmp + "/a.png"}}, "widget not found: nope"},
        {{{"cmd", "grab"}, {"object", "label"}, {"path", "/etc/tarvo-grab.png"}}, "save failed: /etc/tarvo-grab.png"},
        {{{"cmd", "grab"}, {"object", "label"}, {"path", tmp + "/x/../a.png"}}, "save failed: " + tmp + "/x/../a.png"},
        {{{"cmd", "grab"}, {"object", "label"}, {"path", tmp + "/a.txt"}}, "save failed: " + tmp + "/a.txt"},
        {{{"cmd", "grab"}, {"object", "label"}, {"path", tmp + "/no-such-folder-48/a.png"}},
         "save failed: " + tmp + "/no-such-folder-48/a.png"},
        {{{"cmd", "click"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "click"}, {"object", "label"}}, "not a button: label"},
        {{{"cmd", "clickat"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "doubleclickat"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "wheel"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "drag"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "key"}}, "bad key: "},
        {{{"cmd", "menu"}}, "action required"},
        {{{"cmd", "tab"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "tab"}, {"object", "tabs"}}, "index required"},
        {{{"cmd", "tab"}, {"object", "tabs"}, {"index", "1"}}, "index required"},
        {{{"cmd", "tab"}, {"object", "label"}, {"index", 0}}, "not a tab widget: label"},
        {{{"cmd", "close"}}, "widget not found: "},
        {{{"cmd", "close"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "resize"}, {"object", "nope"}, {"w", 5}, {"h", 5}}, "widget not found: nope"},
        {{{"cmd", "resize"}, {"w", 0}, {"h", 5}}, "w/h required"},
        {{{"cmd", "invoke"}, {"object", "combo"}}, "method required"},
        {{{"cmd", "invoke"}, {"object", "nope"}, {"method", "x"}}, "widget not found: nope"},
        {{{"cmd", "invoke"}, {"object", "combo"}, {"method", "setCurrentIndex"}, {"arg", "1"}},
         "invoke failed: setCurrentIndex"},
        {{{"cmd", "setcell"}, {"object", "button"}}, "QTableWidget not found: button"},
        {{{"cmd", "setcell"}, {"object", "table"}, {"row", 2}, {"col", 3}}, "no item at 2,3"},
        {{{"cmd", "setcell"}, {"object", "table"}}, "no item at -1,-1"},
        {{{"cmd", "treeselect"}, {"object", "button"}, {"text", "a"}}, "QTreeWidget not found: button"},
        {{{"cmd", "treeselect"}, {"object", "tree"}}, "text required"},
        {{{"cmd", "treeselect"}, {"object", "tree"}, {"text", "zzz"}}, "no tree item matching: zzz"},
        {{{"cmd", "treeexpand"}, {"object", "button"}, {"text", "a"}}, "tree / text required"},
        {{{"cmd", "treeexpand"}, {"object", "tree"}}, "tree / text required"},
        {{{"cmd", "treeexpand"}, {"object", "tree"}, {"text", "0x123"}}, "no tree item matching: 0x123"},
        {{{"cmd", "contextmenu"}, {"object", "plainTree"}, {"text", "a"}}, "not Qt::CustomContextMenu: plainTree"},
        {{{"cmd", "contextmenu"}, {"object", "tree"}}, "text required"},
        {{{"cmd", "contextmenu"}, {"object", "tree"}, {"text", "zzz"}}, "no tree item matching: zzz"},
        {{{"cmd", "contextmenu"}, {"object", "tabBar"}, {"text", "zzz"}}, "no tab matching: zzz"},
        {{{"cmd", "contextmenu"}, {"object", "button"}}, "QTreeWidget not found: button"},
        {{{"cmd", "popupaction"}}, "no popup menu"},
        {{{"cmd", "itemrect"}, {"text", "Copy"}}, "no popup menu"},
        {{{"cmd", "itemrect"}, {"object", "nope"}}, "widget not found: nope"},
        {{{"cmd", "itemrect"}, {"object", "label"}}, "no tabs, tree or item view: label"},
        {{{"cmd", "itemrect"}, {"object", "tabs"}, {"text", "Three"}}, "no tab matching: Three"},
        {{{"cmd", "itemrect"}, {"object", "tree"}, {"text", "zzz"}}, "no tree item matching: zzz"},
        {{{"cmd", "itemrect"}, {"object", "table"}, {"row", 2}, {"col", 0}}, "no cell at 2,0"},
        {{{"cmd", "dialogsample"}, {"kind", "Info"}}, "kind: info|warning|error|question|destructive|details|input|item"},
        {{{"cmd", "dialogsample"}}, "kind: info|warning|error|question|destructive|details|input|item"},
    };
    // SCOPED_TRACE prints the compact request beside any failed check, so each case can be told
    // apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.request).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = run(c.request);
        // A failure has exactly two keys, ok set to false and the error text.
        EXPECT_EQ(reply.value("error").toString().toStdString(), c.error.toStdString());
        EXPECT_EQ(reply.value("ok"), QJsonValue(false));
        EXPECT_EQ(reply.size(), 2);
    }
    // Events are processed before the checks, so a queued invoke, had any been accepted, would
    // have run; the combo staying at 0 shows that none was.
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(QFile::exists("/etc/tarvo-grab.png"));
}

TEST_F(CommandFixture, DumpListsRecordsWithTextFit)
{
    // A plain dump leaves out hidden widgets and hidden menus. visible_only set to false brings
    // back the hidden label, and menus set to true lists hidden menus with their action texts,
    // separators left out.
    auto* hidden = add<QLabel>("hiddenLabel", "Hidden");
    hidden->hide();
    auto* menu = add<QMenu>("hiddenMenu");
    menu->addAction("Copy");
    menu->addSeparator();
    menu->addAction("Paste");
    // These are top-level windows rather than children of the fixture window, so the window-scoped
    // dump at the end must not list them. They are deleted by hand.
    auto* narrow = new QPushButton("A rather long button text", nullptr);
    narrow->setObjectName("narrowButton");
    narrow->setFixedWidth(40);
    narrow->show();
    auto* wide = new QLabel("A rather long button text");
    wide->setObjectName("wideLabel");
    wide->setFixedWidth(600);
    wide->show();
    auto* wrapped = new QLabel("word wrapped text that needs several lines in a narrow label");
    wrapped->setObjectName("wrapped");
    wrapped->setWordWrap(true);
    wrapped->setFixedSize(60, 10);
    wrapped->show();
    auto* rich = add<QLabel>("rich", "<b>bold</b>");
    rich->show();
    QCoreApplication::processEvents();

    const QJsonObject all = run({{"cmd", "dump"}});
    EXPECT_TRUE(findRecord(all, "hiddenLabel").isEmpty());
    EXPECT_TRUE(findRecord(all, "hiddenMenu").isEmpty());
    EXPECT_FALSE(findRecord(run({{"cmd", "dump"}, {"visible_only", false}}), "hiddenLabel").isEmpty());
    const QJsonObject withMenus = run({{"cmd", "dump"}, {"menus", true}});
    EXPECT_TRUE(findRecord(withMenus, "hiddenLabel").isEmpty());
    EXPECT_EQ(findRecord(withMenus, "hiddenMenu").value("actions").toArray(), (QJsonArray{"Copy", "Paste"}));

    const QJsonObject buttonRecord = findRecord(all, "button");
    EXPECT_EQ(buttonRecord.value("text").toString(), "&Send");
    // text_w is measured without the mnemonic ampersand: "&Send" is measured as "Send".
    EXPECT_EQ(buttonRecord.value("text_w").toInt(), QFontMetrics(button->font()).horizontalAdvance("Send"));
    EXPECT_EQ(buttonRecord.value("class").toString(), "QPushButton");
    EXPECT_TRUE(findRecord(all, "narrowButton").value("truncated").toBool());
    EXPECT_FALSE(findRecord(all, "wideLabel").value("truncated").toBool(true));
    // A word-wrapped label only 10 px high cannot show all its lines and counts as truncated; at
    // 400 px high it does not.
    EXPECT_TRUE(findRecord(all, "wrapped").value("truncated").toBool());
    wrapped->setFixedSize(60, 400);
    EXPECT_FALSE(findRecord(run({{"cmd", "dump"}}), "wrapped").value("truncated").toBool(true));
    const QJsonObject richRecord = findRecord(all, "rich");
    EXPECT_EQ(richRecord.value("text").toString(), "<b>bold</b>");
    // Rich text gets neither a measured width nor a truncated flag.
    EXPECT_FALSE(richRecord.contains("text_w") || richRecord.contains("truncated"));

    EXPECT_EQ(findRecord(all, "textEdit").value("plainText"), QJsonValue(""));
    EXPECT_FALSE(findRecord(all, "lineEdit").contains("text"));
    EXPECT_EQ(findRecord(all, "lineEdit").value("placeholder").toString(), "Type here");
    EXPECT_EQ(findRecord(all, "combo").value("items").toArray(), (QJsonArray{"A", "B", "C"}));
    EXPECT_EQ(findRecord(all, "tabBar").value("tabs").toArray(), (QJsonArray{"Messages", "Hardware"}));
    EXPECT_EQ(findRecord(all, "table").value("headers").toArray(), (QJsonArray{"On", "Name"}));

    QApplication::setActiveWindow(window.get());
    const QJsonObject afterActivation = run({{"cmd", "dump"}});
    EXPECT_TRUE(findRecord(afterActivation, "standInWindow").value("active").toBool());
    EXPECT_FALSE(findRecord(afterActivation, "wideLabel").contains("active"));
    // active and exposed are reported on windows only; widgets inside a window carry neither key.
    EXPECT_FALSE(findRecord(afterActivation, "button").contains("active")) << "only windows";

    // A window asked to show is drawn only once the screen has mapped it.
    auto* late = new QLabel("Shown late");
    late->setObjectName("lateWindow");
    late->show();
    // Right after show, before any events are handled, the record has no exposed key at all. The
    // key appears once processEvents has handled the window's mapping.
    EXPECT_FALSE(findRecord(run({{"cmd", "dump"}}), "lateWindow").contains("exposed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(findRecord(run({{"cmd", "dump"}}), "lateWindow").value("exposed").toBool());
    EXPECT_TRUE(findRecord(afterActivation, "standInWindow").value("exposed").toBool());
    EXPECT_FALSE(findRecord(afterActivation, "button").contains("exposed")) << "only windows";

    // Only the named window and what lies inside it.
    const QJsonObject inWindow = run({{"cmd", "dump"}, {"window", "standInWindow"}});
    EXPECT_FALSE(findRecord(inWindow, "button").isEmpty());
    EXPECT_TRUE(findRecord(inWindow, "wideLabel").isEmpty());
    delete narrow;
    delete wide;
    delete wrapped;
    delete late;
}

// Under a style sheet a button's padding and border, and a check box's indicator, take room
// from the text: a button as wide as its text plus a few pixels shows it cut.
TEST_F(CommandFixture, TextFitOfButtonsCountsWhatTheStyleTakes)
{
    const QString text = QStringLiteral("View Data to Be Sent");
    const struct {
        const char* kind;
        int spare; // width beyond the text
        bool truncated;
    } cases[] = {
        {"QPushButton", 12, true},
        {"QPushButton", 2 * 14 + 2 + 2, false},
        {"QCheckBox", 8, true},
        {"QCheckBox", 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " +" + std::to_string(c.spare));
        QWidget panel;
        // A fresh panel each round, so each button is styled and sized on its own and is deleted
        // with its panel at the end of the round.
        panel.setStyleSheet("QPushButton { padding: 6px 14px; border: 1px solid gray; }");
        QAbstractButton* button = QLatin1String(c.kind) == QLatin1String("QCheckBox")
                                      ? static_cast<QAbstractButton*>(new QCheckBox(text, &panel))
                                      : new QPushButton(text, &panel);
        button->setObjectName("styledButton");
        panel.show();
        button->setFixedWidth(QFontMetrics(button->font()).horizontalAdvance(text) + c.spare);
        QCoreApplication::processEvents();
        // The default passed to toBool is the opposite of the expected value, so a missing
        // truncated key fails the check.
        EXPECT_EQ(findRecord(run({{"cmd", "dump"}}), "styledButton").value("truncated").toBool(!c.truncated),
                  c.truncated);
    }
}

TEST_F(CommandFixture, LookupPrefersTheShownWidget)
{
    // Three buttons share one name. findWidget returns the shown one even though one hidden twin
    // comes before it and another after it, and it returns null for a name nobody has.
    auto* hiddenTwin = add<QPushButton>("twin", "hidden");
    hiddenTwin->hide();
    auto* shownTwin = add<QPushButton>("twin", "shown");
    shownTwin->show();
    auto* laterHidden = add<QPushButton>("twin", "hidden too");
    laterHidden->hide();
    EXPECT_EQ(GUI::Testing::UiTestServer::findWidget("twin"), shownTwin);
    EXPECT_EQ(GUI::Testing::UiTestServer::findWidget("nobody"), nullptr);
}

TEST_F(CommandFixture, CellsReadTablesAndItemViews)
{
    const QJsonObject cells = run({{"cmd", "cells"}, {"object", "table"}});
    // Check cells read as [x] or [ ]. A table with no current item has no current_row key, whereas
    // the tree view below reports -1.
    EXPECT_EQ(cells.value("rows").toArray(), (QJsonArray{QJsonArray{"[x]", "first"}, QJsonArray{"[ ]", "second"}}));
    EXPECT_EQ(cells.value("editable_row0").toArray(), (QJsonArray{true, true}));
    EXPECT_EQ(cells.value("headers").toArray(), (QJsonArray{"On", "Name"}));
    EXPECT_FALSE(cells.contains("current_row"));

    // With no rows left, the headers still come from the column labels.
    table->setRowCount(0);
    const QJsonObject empty = run({{"cmd", "cells"}, {"object", "table"}});
    EXPECT_TRUE(empty.value("rows").toArray().isEmpty());
    EXPECT_TRUE(empty.value("editable_row0").toArray().isEmpty());
    EXPECT_EQ(empty.value("headers").toArray().size(), 2);

    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({"Id", "Name"});
    auto* first = new QStandardItem("0x100");
    first->appendRow(new QStandardItem("child"));
    auto* marked = new QStandardItem("0x200");
    marked->setBackground(Qt::yellow);
    auto* tipped = new QStandardItem("two");
    tipped->setToolTip("tip");
    tipped->setEditable(false);
    model.appendRow({first, new QStandardItem("one")});
    model.appendRow({marked, tipped});
    auto* view = add<QTreeView>("view");
    view->setModel(&model);
    view->show();
    const QJsonObject viewCells = run({{"cmd", "cells"}, {"object", "view"}, {"tooltips", true}});
    // row_count counts only the two top-level rows, not the child of 0x100. background_rows lists
    // row 1, where the yellow 0x200 item sits.
    EXPECT_EQ(viewCells.value("row_count").toInt(), 2);
    EXPECT_EQ(viewCells.value("rows").toArray(), (QJsonArray{QJsonArray{"0x100", "one"}, QJsonArray{"0x200", "two"}}));
    EXPECT_EQ(viewCells.value("current_row").toInt(), -1);
    EXPECT_EQ(viewCells.value("background_rows").toArray(), (QJsonArray{1}));
    // tooltips is indexed by row and then column; [1][1] is the "two" cell.
    EXPECT_EQ(viewCells.value("tooltips").toArray().at(1).toArray().at(1).toString(), "tip");
    view->setCurrentIndex(model.index(1, 1));
    EXPECT_EQ(run({{"cmd", "cells"}, {"object", "view"}}).value("current_row").toInt(), 1);
    // Tooltips are reported only when asked for.
    EXPECT_FALSE(run({{"cmd", "cells"}, {"object", "view"}}).contains("tooltips"));
    // The view is deleted here because model is a local that is destroyed at the end of the test,
    // before the window would delete the view.
    delete view;
}

TEST_F(CommandFixture, GrabWritesImagesUnderTheAllowedFolders)
{
    TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.path()) + "/label.png";
    const QJsonObject reply = run({{"cmd", "grab"}, {"object", "label"}, {"path", path}});
    // The reply carries the widget's class and the saved width, which matches the label as laid
    // out.
    EXPECT_TRUE(reply.value("ok").toBool()) << reply.value("error").toString().toStdString();
    EXPECT_EQ(reply.value("class").toString(), "QLabel");
    const QImage image(path);
    EXPECT_EQ(image.width(), reply.value("w").toInt());
    EXPECT_EQ(image.width(), label->width());

    TemporaryFolder outside;
    // With TARVO_UI_TEST_GRAB_DIR naming the second folder, a .bmp grab there with no object
    // succeeds. The variable is unset afterwards so later tests do not see it.
    qputenv("TARVO_UI_TEST_GRAB_DIR", QByteArray::fromStdString(outside.path()));
    const QString grabPath = QString::fromStdString(outside.path()) + "/window.bmp";
    EXPECT_TRUE(run({{"cmd", "grab"}, {"path", grabPath}}).value("ok").toBool());
    EXPECT_TRUE(QFile::exists(grabPath));
    qunsetenv("TARVO_UI_TEST_GRAB_DIR");
}

TEST_F(CommandFixture, MouseCommandsDeliverTheirEventsInOrder)
{
    struct Case {
        QJsonObject request;
        QString member;
        std::vector<EventRecorder::Seen> events;
    };
    const int L = Qt::LeftButton;
    // Positions pass through unchanged, even a negative x. buttons holds the left button during
    // press, move and double click, and 0 on release. A drag whose ends are the same point still
    // sends one move. A wheel defaults to +120, or to (0,0) when no point is given; a delta given
    // as a string counts as 0.
    const Case cases[] = {
        {{{"cmd", "clickat"}, {"object", "recorder"}, {"x", -3}, {"y", 7}},
         "clickedAt",
         {{QEvent::MouseButtonPress, {-3, 7}, L, L, 0}, {QEvent::MouseButtonRelease, {-3, 7}, L, 0, 0}}},
        {{{"cmd", "doubleclickat"}, {"object", "recorder"}, {"x", 4}, {"y", 5}},
         "doubleClickedAt",
         {{QEvent::MouseButtonPress, {4, 5}, L, L, 0},
          {QEvent::MouseButtonRelease, {4, 5}, L, 0, 0},
          {QEvent::MouseButtonDblClick, {4, 5}, L, L, 0},
          {QEvent::MouseButtonRelease, {4, 5}, L, 0, 0}}},
        {{{"cmd", "drag"}, {"object", "recorder"}, {"x1", 1}, {"y1", 2}, {"x2", 1}, {"y2", 2}},
         "draggedOn",
         {{QEvent::MouseButtonPress, {1, 2}, L, L, 0},
          {QEvent::MouseMove, {1, 2}, 0, L, 0},
          {QEvent::MouseButtonRelease, {1, 2}, L, 0, 0}}},
        {{{"cmd", "wheel"}, {"object", "recorder"}, {"x", 3}, {"y", 3}}, "wheeledAt", {{QEvent::Wheel, {3, 3}, 0, 0, 120}}},
        {{{"cmd", "wheel"}, {"object", "recorder"}, {"delta", -240}}, "wheeledAt", {{QEvent::Wheel, {0, 0}, 0, 0, -240}}},
        {{{"cmd", "wheel"}, {"object", "recorder"}, {"delta", "120"}}, "wheeledAt", {{QEvent::Wheel, {0, 0}, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.request).toJson(QJsonDocument::Compact).toStdString());
        recorder->seen.clear();
        const QJsonObject reply = run(c.request);
        // Each command names the widget it hit under its own key, such as clickedAt or wheeledAt.
        EXPECT_EQ(reply.value(c.member).toString(), "recorder");
        ASSERT_EQ(recorder->seen.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(recorder->seen[i].type, c.events[i].type) << i;
            EXPECT_EQ(recorder->seen[i].pos, c.events[i].pos) << i;
            EXPECT_EQ(recorder->seen[i].button, c.events[i].button) << i;
            EXPECT_EQ(recorder->seen[i].buttons, c.events[i].buttons) << i;
            EXPECT_EQ(recorder->seen[i].delta, c.events[i].delta) << i;
        }
        if (c.request.value("cmd") == "wheel") {
            // The reply's delta is the one actually delivered, so a string delta reports 0.
            EXPECT_EQ(reply.value("delta").toInt(), c.events[0].delta);
        }
    }
}

TEST_F(CommandFixture, ClickAtOnATableHitsTheViewportCell)
{
    int clickedRow = -1;
    QObject::connect(table, &QTableWidget::cellPressed, [&](int row, int) { clickedRow = row; });
    // Coordinates are taken in the table's viewport, so 5,5 hits row 0 rather than the header
    // above it.
    run({{"cmd", "clickat"}, {"object", "table"}, {"x", 5}, {"y", 5}});
    EXPECT_EQ(clickedRow, 0);
}

TEST_F(CommandFixture, KeysGoThroughShortcutsAndFallBackToTheWindow)
{
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    int shortcutRuns = 0;
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence("F6"));
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++shortcutRuns; });
    lineEdit->setText("abc");

    // The reply names the target at once, but the shortcut runs only after processEvents, so the
    // key is delivered later rather than during dispatch.
    QJsonObject reply = run({{"cmd", "key"}, {"key", "F6"}, {"object", "lineEdit"}});
    EXPECT_EQ(reply.value("target").toString(), "lineEdit");
    EXPECT_EQ(shortcutRuns, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shortcutRuns, 1);

    // After events run, the line edit's text is still "abc" and it holds the focus.
    reply = run({{"cmd", "key"}, {"key", "X"}, {"object", "lineEdit"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(lineEdit->text(), "abc");
    EXPECT_TRUE(lineEdit->hasFocus());

    // An unknown object falls back to the window, and the reply echoes the key name as given.
    reply = run({{"cmd", "key"}, {"key", "End"}, {"object", "nobody"}});
    EXPECT_EQ(reply.value("target").toString(), "standInWindow");
    EXPECT_EQ(reply.value("key").toString(), "End");
}

TEST_F(CommandFixture, QueuedActionsRunAfterTheirReply)
{
    // Each of these commands answers at once but acts later: before processEvents no menu action,
    // tab change or combo change has happened. A theme command with no name passes an empty name,
    // which is recorded as "".
    EXPECT_EQ(run({{"cmd", "menu"}, {"action", "About"}}).value("action").toString(), "About");
    EXPECT_EQ(run({{"cmd", "theme"}, {"name", "dark"}}).value("theme").toString(), "dark");
    EXPECT_EQ(run({{"cmd", "theme"}}).value("theme").toString(), "");
    EXPECT_EQ(run({{"cmd", "tab"}, {"object", "tabs"}, {"index", 1}}), (QJsonObject{{"ok", true}}));
    EXPECT_EQ(run({{"cmd", "invoke"}, {"object", "combo"}, {"method", "setCurrentIndex"}, {"arg", 2}})
                  .value("invoked")
                  .toString(),
              "setCurrentIndex");
    EXPECT_TRUE(window->menuActions.isEmpty());
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(combo->currentIndex(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->menuActions, QStringList{"About"});
    // A text that names no command is refused, not queued: ok means the command ran.
    EXPECT_EQ(run({{"cmd", "menu"}, {"action", "Abuot"}}).value("error").toString(), "no menu command: Abuot");
    QCoreApplication::processEvents();
    EXPECT_EQ(window->menuActions, QStringList{"About"});
    EXPECT_EQ(window->themes, (QStringList{"dark", ""}));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(combo->currentIndex(), 2);

    QWidget plainWindow;
    GUI::Testing::UiTestServer other(&plainWindow, nullptr);
    // A window that has none of the handlers these commands call answers "invoke failed" for both
    // menu and theme.
    EXPECT_EQ(other.dispatch({{"cmd", "menu"}, {"action", "About"}}).value("error").toString(), "invoke failed");
    EXPECT_EQ(other.dispatch({{"cmd", "theme"}, {"name", "dark"}}).value("error").toString(), "invoke failed");
}

TEST_F(CommandFixture, ResizeRestoresAndReportsTheSize)
{
    window->showMaximized();
    // Resizing a maximized window brings it out of that state first. The reply reports the width
    // actually taken, so a label capped at 50 px reports 50, not 300.
    const QJsonObject reply = run({{"cmd", "resize"}, {"w", 640}, {"h", 480}});
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(reply.value("w").toInt(), window->width());
    label->setMaximumWidth(50);
    EXPECT_EQ(run({{"cmd", "resize"}, {"object", "label"}, {"w", 300}, {"h", 20}}).value("w").toInt(), 50);
}

TEST_F(CommandFixture, SetCellWritesTextUserDataAndCheckState)
{
    struct Case {
        QString role;
        QString text;
        std::function<bool()> holds;
    };
    QTableWidgetItem* item = table->item(0, 0);
    // An empty role writes the text and "user" writes UserRole. "check" sets Checked only for
    // "true" or "1"; an empty text or "yes" unchecks.
    const Case cases[] = {
        {"", "renamed", [&] { return item->text() == "renamed"; }},
        {"user", "data", [&] { return item->data(Qt::UserRole).toString() == "data"; }},
        {"check", "", [&] { return item->checkState() == Qt::Unchecked; }},
        {"check", "true", [&] { return item->checkState() == Qt::Checked; }},
        {"check", "yes", [&] { return item->checkState() == Qt::Unchecked; }},
        {"check", "1", [&] { return item->checkState() == Qt::Checked; }},
    };
    int changes = 0;
    QObject::connect(table, &QTableWidget::itemChanged, [&] { ++changes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.toStdString() + "=" + c.text.toStdString());
        const QJsonObject reply =
            run({{"cmd", "setcell"}, {"object", "table"}, {"row", 0}, {"col", 0}, {"text", c.text}, {"role", c.role}});
        EXPECT_EQ(reply, (QJsonObject{{"ok", true}}));
        EXPECT_TRUE(c.holds());
    }
    EXPECT_GT(changes, 0);
}

TEST_F(CommandFixture, TreeCommandsFindItemsByTextAndData)
{
    QTreeWidgetItem* clicked = nullptr;
    QObject::connect(tree, &QTreeWidget::itemClicked, [&](QTreeWidgetItem* item) { clicked = item; });
    // Items are matched by part of their text or data, so "x12" finds Engine through its data.
    // click set to true also emits itemClicked for the chosen item.
    QJsonObject reply = run({{"cmd", "treeselect"}, {"object", "tree"}, {"text", "x12"}, {"click", true}});
    EXPECT_EQ(reply.value("selected").toString(), "Engine");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "Engine");
    EXPECT_EQ(clicked, tree->currentItem());
    EXPECT_EQ(run({{"cmd", "treeselect"}, {"object", "tree"}, {"text", "LIN"}}).value("selected").toString(), "LIN 1");

    reply = run({{"cmd", "treeexpand"}, {"object", "tree"}, {"text", "CAN"}});
    // The reply echoes the item's full text and its resulting state; expanded set to false
    // collapses the item.
    EXPECT_EQ(reply, (QJsonObject{{"ok", true}, {"text", "CAN 1"}, {"expanded", true}}));
    reply = run({{"cmd", "treeexpand"}, {"object", "tree"}, {"text", "CAN"}, {"expanded", false}});
    EXPECT_FALSE(reply.value("expanded").toBool(true));
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
}

// Each place, clicked in its middle, is the part asked for.
TEST_F(CommandFixture, ItemRectPlacesTabsTreeItemsCellsAndMenuEntries)
{
    // Checks the reported text and a non-empty size, then returns the rectangle's centre in global
    // coordinates. Each caller maps that point back into its widget to see what lies there.
    const auto middle = [this](const QJsonObject& request, const QString& text) {
        const QJsonObject reply = run(request);
        EXPECT_EQ(reply.value("text").toString(), text);
        EXPECT_GT(reply.value("w").toInt(), 0);
        EXPECT_GT(reply.value("h").toInt(), 0);
        return QPoint(reply.value("x").toInt() + reply.value("w").toInt() / 2,
                      reply.value("y").toInt() + reply.value("h").toInt() / 2);
    };
    EXPECT_EQ(tabs->tabBar()->tabAt(tabs->tabBar()->mapFromGlobal(middle({{"cmd", "itemrect"}, {"object", "tabs"}, {"text", "Two"}}, "Two"))), 1);
    EXPECT_FALSE(run({{"cmd", "itemrect"}, {"object", "tabs"}, {"text", "Two"}}).value("current").toBool(true));
    EXPECT_TRUE(run({{"cmd", "itemrect"}, {"object", "tabs"}, {"text", "One"}}).value("current").toBool());
    EXPECT_EQ(tabBar->tabAt(tabBar->mapFromGlobal(middle({{"cmd", "itemrect"}, {"object", "tabBar"}, {"text", "Hardware"}}, "Hardware"))), 1);
    // Once the bar has no name, the tab key alone finds it through its tab text.
    tabBar->setObjectName(QString());
    EXPECT_EQ(tabBar->tabAt(tabBar->mapFromGlobal(middle({{"cmd", "itemrect"}, {"tab", "Hardware"}}, "Hardware"))), 1)
        << "a bar without a name, by its tab";
    EXPECT_EQ(run({{"cmd", "itemrect"}, {"tab", "Nowhere"}}).value("error").toString(), "no tab matching: Nowhere");
    EXPECT_EQ(tree->itemAt(tree->viewport()->mapFromGlobal(middle({{"cmd", "itemrect"}, {"object", "tree"}, {"text", "LIN"}}, "LIN 1"))),
              tree->topLevelItem(1));
    // A child of a collapsed item: the view opens the way to it, as it does when scrolling to it.
    EXPECT_EQ(tree->itemAt(tree->viewport()->mapFromGlobal(middle({{"cmd", "itemrect"}, {"object", "tree"}, {"text", "Eng"}}, "Engine"))),
              tree->topLevelItem(0)->child(0));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // Asking for the child also expanded its parent.
    const QModelIndex cell = table->indexAt(
        table->viewport()->mapFromGlobal(middle({{"cmd", "itemrect"}, {"object", "table"}, {"row", 1}, {"col", 1}}, "second")));
    EXPECT_EQ(cell.row(), 1);
    EXPECT_EQ(cell.column(), 1);

    QMenu menu(window.get());
    menu.addAction("&Open");
    menu.addSeparator();
    QAction* save = menu.addAction("&Save Project");
    menu.popup(QPoint(20, 20));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    // Menu texts match without the ampersand, and the reply gives the action's text as it stands,
    // "&Save Project".
    EXPECT_EQ(menu.actionAt(menu.mapFromGlobal(middle({{"cmd", "itemrect"}, {"text", "Save Project"}}, "&Save Project"))), save);
    EXPECT_EQ(run({{"cmd", "itemrect"}, {"text", "Paste"}}).value("error").toString(), "no menu item: Paste");
    menu.close();
}

TEST_F(CommandFixture, ContextMenusAndPopupActions)
{
    QPoint requestedAt(-1, -1);
    QMenu* menu = nullptr;
    int copies = 0;
    QObject::connect(tabBar, &QTabBar::customContextMenuRequested, [&](const QPoint& at) { requestedAt = at; });
    // Without a text, the bar's first tab is used. The request signal fires only after
    // processEvents, at that tab's centre.
    EXPECT_EQ(run({{"cmd", "contextmenu"}, {"object", "tabBar"}}).value("item").toString(), "Messages");
    EXPECT_EQ(requestedAt, QPoint(-1, -1));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestedAt, tabBar->tabRect(0).center());

    // The tree's handler opens a menu with one enabled action, a separator and one disabled
    // action, which popupaction then works on.
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, [&](const QPoint&) {
        menu = new QMenu(window.get());
        QAction* copy = menu->addAction("Copy");
        copy->setObjectName("copyAction");
        QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
        menu->addSeparator();
        menu->addAction("Locked")->setEnabled(false);
        menu->popup(QPoint(10, 10));
    });
    EXPECT_EQ(run({{"cmd", "contextmenu"}, {"object", "tree"}, {"text", "LIN"}}).value("item").toString(), "LIN 1");
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);

    // Separators are left out of the list, and an action with no object name reports an empty
    // name.
    const QJsonArray items{QJsonObject{{"name", "copyAction"}, {"text", "Copy"}, {"enabled", true}},
                           QJsonObject{{"name", ""}, {"text", "Locked"}, {"enabled", false}}};
    EXPECT_EQ(run({{"cmd", "popupaction"}}).value("items").toArray(), items);
    EXPECT_EQ(run({{"cmd", "popupaction"}, {"action", "Locked"}}).value("error").toString(), "menu item disabled: Locked");
    const QJsonObject missing = run({{"cmd", "popupaction"}, {"action", "Paste"}});
    EXPECT_EQ(missing.value("error").toString(), "no menu item: Paste");
    // An unknown item's error also lists what the menu offers.
    EXPECT_EQ(missing.value("items").toArray(), items);
    // Triggering answers with the action's object name; the action runs and the popup closes only
    // once events are processed.
    EXPECT_EQ(run({{"cmd", "popupaction"}, {"action", "Copy"}}).value("triggered").toString(), "copyAction");
    EXPECT_EQ(copies, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    run({{"cmd", "contextmenu"}, {"object", "tree"}, {"text", "LIN"}});
    QCoreApplication::processEvents();
    // close set to true shuts the popup without triggering anything, so copies stays at 1.
    EXPECT_EQ(run({{"cmd", "popupaction"}, {"close", true}}), (QJsonObject{{"ok", true}, {"closed", true}}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(copies, 1);
}

// Each sample opens over the window, is pictured for a person to look at, and closes with Escape
// as a user's key would close it.
TEST_F(CommandFixture, SampleDialogsOpenAndCloseWithEscape)
{
    const QString captures = QString::fromLatin1(TARVO_BINARY_DIR) + "/captures";
    QDir().mkpath(captures);
    // The captures folder is named in TARVO_UI_TEST_GRAB_DIR, as the grab test does for its second
    // folder, and the variable is unset at the end.
    qputenv("TARVO_UI_TEST_GRAB_DIR", captures.toUtf8());
    const char* kinds[] = {"info", "warning", "error", "question", "destructive", "details", "input", "item"};
    // The requests go from a thread of their own over the port, while runClient keeps this thread
    // processing events, so each sample can open and the server can answer while it is shown.
    runClient([&] {
        UiTestClient client(port);
        ASSERT_TRUE(client.authorize());
        for (const char* kind : kinds) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(client.request({{"cmd", "dialogsample"}, {"kind", kind}}).value("kind").toString(), kind);
            QJsonObject sample;
            // Polls dumps up to 300 times, 10 ms apart (about three seconds), until a window
            // titled Sample appears.
            for (int attempt = 0; attempt < 300 && sample.isEmpty(); ++attempt) {
                for (const auto& widget : client.request({{"cmd", "dump"}}).value("widgets").toArray()) {
                    if (widget.toObject().value("window_title").toString() == "Sample")
                        sample = widget.toObject();
                }
                if (sample.isEmpty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_FALSE(sample.isEmpty());
            const QJsonObject grabbed = client.request(
                {{"cmd", "grab"}, {"path", captures + "/ui_test_sample_" + kind + ".png"}});
            EXPECT_TRUE(grabbed.value("ok").toBool()) << grabbed.value("error").toString().toStdString();
            EXPECT_TRUE(client.request({{"cmd", "key"}, {"key", "Esc"}}).value("ok").toBool());
            bool gone = false;
            // Polls the same way until no window titled Sample remains after Escape.
            for (int attempt = 0; attempt < 300 && !gone; ++attempt) {
                gone = true;
                for (const auto& widget : client.request({{"cmd", "dump"}}).value("widgets").toArray())
                    gone = gone && widget.toObject().value("window_title").toString() != "Sample";
                if (!gone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(gone);
            if (!gone)
                client.request({{"cmd", "close"}});
        }
    });
    qunsetenv("TARVO_UI_TEST_GRAB_DIR");
}
