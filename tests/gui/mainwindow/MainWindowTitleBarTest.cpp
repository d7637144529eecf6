// The title bar's commands as the window carries them out: every menu key, the window buttons,
// the theme and the language at run time, the menus' shortcuts (also after the menus were built
// anew in another language), and the status bar's idle text after a menu entry's hover.

#include "gui/mainwindow/ProjectWindowFixture.h"

#include "core/bus/Message.h"
#include "gui/support/BoxAnswers.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/widgets/MessageTableModel.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

using Access = GUI::MainWindow::MainWindowTestAccess;
using TestSupport::projects;

// The class (and the message text, if any) of every box a command showed; each is closed.
QStringList shown(const TestSupport::BoxAnswers& boxes)
{
    QStringList entries;
    for (const TestSupport::Box& box : boxes.seen)
        entries << (box.text.isEmpty() ? box.className : box.className + ": " + box.text);
    return entries;
}

class TitleBarCommands : public TestSupport::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        startWindow();
    }

    // The language switch reaches the widgets through posted events.
    void chooseLanguage(const QString& code)
    {
        Access::chooseLanguage(*window, code);
        QTest::qWait(50);
    }

    void addRows(std::initializer_list<uint32_t> ids)
    {
        auto& panel = Access::panel(*window);
        for (uint32_t id : ids) {
            Core::Bus::Message message(Core::Bus::FrameId(id, false), "Row", Core::Bus::Protocol::CAN,
                                       std::vector<uint8_t>{1, 2}, Core::Bus::Message::currentTimestamp());
            panel.addMessage(message, panel.nextSequenceNumber());
        }
        panel.flushNow();
    }
    QTableView& view() { return *Access::panel(*window).findChild<QTableView*>(); }
    QString status() { return Access::statusBar(*window).currentMessage(); }
    QString tabText(QWidget* page)
    {
        QTabWidget& tabs = Access::tabs(*window);
        return tabs.tabText(tabs.indexOf(page));
    }
    QString buttonText(const char* name)
    {
        return Access::titleBar(*window).findChild<QPushButton*>(QLatin1String(name))->text();
    }
};

// Every key of the title bar runs its command, and the window says it has one (the UI test server
// asks before it queues a key); modal boxes are noted and closed. A key that differs only in case,
// and an empty key, do nothing and are no command.
TEST_F(TitleBarCommands, EveryMenuKeyRunsItsCommand)
{
    window->show();
    struct Case {
        QString key;
        std::function<void()> before;
        QStringList boxes;
        std::function<void()> check;
    };
    const QStringList none;
    const Case cases[] = {
        {"New Project", [] {}, none, [] { EXPECT_TRUE(projects().isUntitled()); }},
        {"Open Project", [] {}, none, [this] { EXPECT_EQ(*fileCaptions, QStringList{"Open Project"}); }},
        {"Save Project", [] {}, none, [this] { EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"}); }},
        {"Save Project As", [] {}, none, [this] { EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"}); }},
        {"Rename Project", [] {}, {"GUI::Dialogs::InputDialog"}, [] {}},
        {"Upload Project to Cloud", [] {},
         {"GUI::Dialogs::MessageDialog: Please sign in to your Tarvo account before uploading a project to Tarvo Cloud."},
         [] {}},
        {"Download Project from Cloud", [] {},
         {"GUI::Dialogs::MessageDialog: Please sign in to your Tarvo account before downloading a project from Tarvo "
          "Cloud."},
         [] {}},
        {"Select All", [this] { addRows({0x123, 0x456}); }, none,
         [this] { EXPECT_EQ(view().selectionModel()->selectedRows().size(), 2); }},
        {"Copy", [this] { QApplication::clipboard()->clear(); }, none,
         [] {
             const QString copied = QApplication::clipboard()->text();
             EXPECT_TRUE(copied.contains("0x123") && copied.contains("0x456")) << copied.toStdString();
         }},
        {"Clear Messages", [] {}, none,
         [this] {
             EXPECT_EQ(Access::panel(*window).model()->rowCount(), 0);
             EXPECT_NE(status(), "Messages cleared");
         }},
        {"Full Screen", [] {}, none, [this] { EXPECT_TRUE(window->isFullScreen()); }},
        {"Full Screen", [] {}, none, [this] { EXPECT_FALSE(window->isFullScreen()); }},
        {"Hide Left Dock", [] {}, none,
         [this] {
             EXPECT_TRUE(Access::explorerDock(*window).isHidden());
             EXPECT_TRUE(Access::cloudDock(*window).isHidden());
             EXPECT_EQ(status(), "Project Explorer hidden");
         }},
        {"Show All Docks", [] {}, none,
         [this] {
             EXPECT_FALSE(Access::explorerDock(*window).isHidden());
             EXPECT_FALSE(Access::cloudDock(*window).isHidden());
             EXPECT_EQ(status(), "Project Explorer shown");
         }},
        {"Help", [] {}, {"GUI::Dialogs::HelpDialog"}, [] {}},
        {"About", [] {}, {"GUI::Dialogs::AboutDialog"}, [] {}},
        {"Feedback", [] {}, {"GUI::Dialogs::FeedbackDialog"}, [] {}},
        {"UsageStats", [] {}, {"GUI::Dialogs::UsageStatsDialog"}, [] {}},
        {"Account", [] {}, {"GUI::Dialogs::LoginDialog"}, [] {}},
        {"Firmware Update", [] {}, {"GUI::Dialogs::FirmwareUpdateDialog"}, [] {}},
        {"Close Project", [] {}, none, [] { EXPECT_FALSE(projects().hasProject()); }},
        {"new project", [] {}, none, [] { EXPECT_FALSE(projects().hasProject()); }},
        {"", [] {}, none, [] { EXPECT_FALSE(projects().hasProject()); }},
        {"AI Assistant", [] {}, none,
         [this] {
             const QDockWidget& dock = Access::assistantDock(*window);
             EXPECT_FALSE(dock.isHidden());
             EXPECT_TRUE(TestSupport::processEventsUntil(
                 [&dock] { return dock.isAncestorOf(QApplication::focusWidget()); }, 2000));
         }},
        {"Exit", [] {}, none, [this] { EXPECT_FALSE(window->isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        c.before();
        fileCaptions->clear();
        bool known = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "hasMenuCommand", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, known), Q_ARG(QString, c.key)));
        EXPECT_EQ(known, c.key != "new project" && !c.key.isEmpty());
        TestSupport::BoxAnswers boxes({});
        Access::menu(*window, c.key);
        QTest::qWait(20);
        EXPECT_EQ(shown(boxes), c.boxes);
        c.check();
    }
}

// "Feedback" hands the dialog a picture of the window as it is: the screenshot box can be ticked.
TEST_F(TitleBarCommands, FeedbackGetsAPictureOfTheWindow)
{
    window->show();
    bool pictureOffered = false;
    TestSupport::BoxAnswers boxes({{"feedbackCancel", false, [&](QDialog& dialog) {
                                        auto* box = dialog.findChild<QCheckBox*>("feedbackAttachScreenshot");
                                        pictureOffered = box != nullptr && box->isEnabled();
                                    }}});
    Access::menu(*window, "Feedback");
    QTest::qWait(20);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, "Send Feedback");
    EXPECT_TRUE(pictureOffered);
}

// The window buttons on the frameless window; maximise while full screen restores the normal
// window, and the title bar's button follows.
TEST_F(TitleBarCommands, WindowButtonsActOnTheFramelessWindow)
{
    window->show();
    auto* maximize = Access::titleBar(*window).findChild<QPushButton*>("maximizeButton");
    maximize->click();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(maximize->toolTip(), "Restore");
    maximize->click();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(maximize->toolTip(), "Maximize");

    Access::menu(*window, "Full Screen");
    ASSERT_TRUE(window->isFullScreen());
    maximize->click();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(window->isMaximized());

    Access::titleBar(*window).findChild<QPushButton*>("minimizeButton")->click();
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
    Access::titleBar(*window).findChild<QPushButton*>("closeButton")->click();
    EXPECT_FALSE(window->isVisible());
}

QString themeSheet(const QString& theme)
{
    QFile file(":/styles/" + theme + "_theme.qss");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

// Only "dark" gives the dark theme; the window's sheet, the title bar's look, the border colour
// asked of the native frame and the saved setting follow.
TEST_F(TitleBarCommands, ThemeNamesGiveTheirTheme)
{
    const struct {
        const char* name;
        const char* theme;
        const char* menuColour;
        QColor border;
    } cases[] = {
        {"dark", "dark", "color: #e8edf3", QColor("#1e2a39")},
        {"Dark", "light", "color: #101820", QColor(Qt::transparent)},
        {"normal", "light", "color: #101820", QColor(Qt::transparent)},
        {"", "light", "color: #101820", QColor(Qt::transparent)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Access::applyTheme(*window, c.name == QStringLiteral("dark") ? "light" : "dark");
        Access::applyTheme(*window, c.name);
        EXPECT_EQ(Access::currentTheme(*window), c.theme);
        EXPECT_EQ(window->styleSheet(), themeSheet(c.theme));
        EXPECT_TRUE(Access::titleBar(*window).findChild<QPushButton*>("fileButton")->styleSheet().contains(c.menuColour));
        EXPECT_EQ(window->property("tarvoNativeBorderColor").value<QColor>(), c.border);
        EXPECT_EQ(TestSupport::IsolatedSettings::user().value("theme").toString(), c.theme);
    }
    // Chosen from the menu, the theme reaches torn-off pages too: they take the application's sheet.
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        emit Access::titleBar(*window).themeChanged(theme);
        EXPECT_EQ(ThemeManager::instance().currentTheme(), theme);
        EXPECT_EQ(qApp->styleSheet(), ThemeManager::instance().styleSheet());
        EXPECT_EQ(window->styleSheet(), themeSheet(theme));
    }
}

// Chinese and back: the fixed tab, an open page's tab, both docks and the title bar change at
// once, the pages stay the same objects. The same language again writes nothing; a language that
// cannot load changes nothing.
TEST_F(TitleBarCommands, LanguageSwitchesTheWholeWindowAtRunTime)
{
    Access::newProject(*window);
    QWidget* hardware = Access::openTab(*window, "Hardware");
    QPointer<QWidget> hardwarePage(hardware);
    QWidget* messages = &Access::panel(*window);
    auto* projectTree = Access::explorer(*window).findChild<QTreeWidget*>("projectTree");
    ASSERT_NE(projectTree, nullptr);
    auto texts = [&] {
        return QStringList{tabText(messages), tabText(hardware), Access::explorerDock(*window).windowTitle(),
                           Access::cloudDock(*window).windowTitle(), Access::assistantDock(*window).windowTitle(),
                           buttonText("fileButton"), window->windowTitle(), projectTree->topLevelItem(0)->text(0)};
    };
    const QStringList english = texts();
    ASSERT_EQ(english, QStringList({"Messages", "Hardware", "Project Explorer", "Cloud Projects", "AI Assistant",
                                    "File", "Tarvo Studio - Untitled", "Untitled"}));

    chooseLanguage("zh_CN");
    const QStringList chinese = texts();
    for (int i = 0; i < english.size(); ++i)
        EXPECT_NE(chinese[i], english[i]) << english[i].toStdString();
    // The untitled project is named in the language too.
    EXPECT_EQ(chinese.mid(6), QStringList({QString::fromUtf8("Tarvo Studio - 未命名"), QString::fromUtf8("未命名")}));
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("language").toString(), "zh_CN");
    EXPECT_EQ(hardwarePage.data(), hardware);
    EXPECT_EQ(Access::tabManager(*window).findTab("Hardware"), hardware);

    TestSupport::IsolatedSettings::user().remove("language");
    chooseLanguage("zh_CN");
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().contains("language"));

    chooseLanguage("fr_FR");
    EXPECT_EQ(Access::currentLanguage(*window), "zh_CN");
    EXPECT_EQ(I18nManager::instance().currentLanguage(), "zh_CN");
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().contains("language"));
    EXPECT_EQ(texts(), chinese);

    chooseLanguage("en_US");
    EXPECT_EQ(texts(), english);
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("language").toString(), "en_US");
}

// The shortcuts the menus list reach the window while no menu is open, also after the title bar
// built its menus anew for a language switch.
TEST_F(TitleBarCommands, MenuShortcutsWorkFromTheWindowAfterALanguageSwitch)
{
    chooseLanguage("zh_CN");
    chooseLanguage("en_US");
    QTest::qWait(20);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    addRows({0x321, 0x654});
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view().selectionModel()->selectedRows().size(), 2);
    QApplication::clipboard()->clear();
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("0x654"));
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(projects().isUntitled());
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* caption;
    } cases[] = {
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, "Save Project As"},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Save Project As"},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "Open Project"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fileCaptions->clear();
        QTest::keyClick(window.get(), c.key, c.modifiers);
        EXPECT_EQ(*fileCaptions, QStringList{c.caption});
    }
}

// Hovering a menu entry shows its (empty) status tip; the idle text comes back.
TEST_F(TitleBarCommands, StatusBarKeepsItsIdleTextAfterAMenuHover)
{
    window->show();
    auto* file = Access::titleBar(*window).findChild<QPushButton*>("fileButton");
    ASSERT_EQ(status(), "Ready");
    file->menu()->actions().first()->showStatusText(file);
    EXPECT_EQ(status(), "Ready");
}

} // namespace
