/*
 * Drives the custom title bar through its named child buttons and their menus, checking that each
 * entry, button and setting becomes the expected signal or stored value. Entries are found by
 * their visible text, while the signals carry fixed keys that follow neither the text nor the
 * language. Other tests cover shortening of the account button's name, the crash-report setting,
 * the bar's pixel colours per theme, rebuilding after a language switch, and the recent-projects
 * submenu filled from the project manager. Several tests first isolate settings or application
 * data through the support helpers.
 */
#include "core/projects/ProjectManager.h"
#include "gui/support/DatabaseSamples.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/CustomTitleBar.h"

#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using GUI::Widgets::CustomTitleBar;

namespace {

// Looks the button up by object name, so renaming its objectName breaks these tests; gives null
// when none matches.
QPushButton* button(CustomTitleBar& bar, const char* name)
{
    return bar.findChild<QPushButton*>(QLatin1String(name));
}

// The named button must exist, because its menu is read without a null check.
QMenu* menuOf(CustomTitleBar& bar, const char* buttonName)
{
    return button(bar, buttonName)->menu();
}

// Returns the first action whose visible text matches exactly, or null, so a trailing "..." is
// part of the text to match.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The menu's entries as texts, "—" for a separator.
QStringList entryTexts(QMenu* menu)
{
    // Flattening to texts lets a test compare a whole menu layout, dividers included, as one list.
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

TEST(CustomTitleBar, EveryMenuEntryEmitsItsActionKey)
{
    TestSupport::guiApp();
    TestSupport::IsolatedSettings settings;
    CustomTitleBar bar;
    // Each row pairs an entry's visible text with the key menuActionTriggered must carry and the
    // shortcut it must have, where an empty sequence means none; the key is not always the text
    // without its dots, as "Send Feedback..." emits "Feedback".
    const struct {
        const char* button;
        QString text;
        QString key;
        QKeySequence shortcut;
    } cases[] = {
        {"fileButton", "New Project", "New Project", QKeySequence::New},
        {"fileButton", "Open Project...", "Open Project", QKeySequence::Open},
        {"fileButton", "Save Project", "Save Project", QKeySequence::Save},
        {"fileButton", "Save Project As...", "Save Project As", QKeySequence("Ctrl+Shift+S")},
        {"fileButton", "Rename Project...", "Rename Project", {}},
        {"fileButton", "Close Project", "Close Project", {}},
        {"fileButton", "Upload Project to Cloud...", "Upload Project to Cloud", {}},
        {"fileButton", "Download Project from Cloud...", "Download Project from Cloud", {}},
        {"fileButton", "Exit", "Exit", QKeySequence("Alt+F4")},
        {"editButton", "Copy", "Copy", QKeySequence::Copy},
        {"editButton", "Select All", "Select All", QKeySequence::SelectAll},
        {"editButton", "Clear Messages", "Clear Messages", {}},
        {"viewButton", "Full Screen", "Full Screen", {}},
        {"viewButton", "Hide Left Dock", "Hide Left Dock", {}},
        {"viewButton", "Show All Docks", "Show All Docks", {}},
        {"toolsButton", "Firmware Update...", "Firmware Update", {}},
        {"toolsButton", "Account...", "Account", {}},
        {"helpButton", "Help", "Help", {}},
        {"helpButton", "About", "About", {}},
        {"helpButton", "Send Feedback...", "Feedback", {}},
        {"helpButton", "User Experience Improvement Program...", "UsageStats", {}},
    };
    QSignalSpy keys(&bar, &CustomTitleBar::menuActionTriggered);
    for (const auto& c : cases) {
        QAction* action = entry(menuOf(bar, c.button), c.text);
        ASSERT_NE(action, nullptr) << c.text.toStdString();
        EXPECT_EQ(action->shortcut(), c.shortcut) << c.text.toStdString();
        // Cleared before each trigger, so a count of 1 shows that this one action emitted exactly
        // one signal.
        keys.clear();
        action->trigger();
        ASSERT_EQ(keys.count(), 1) << c.text.toStdString();
        EXPECT_EQ(keys.at(0).at(0).toString(), c.key);
    }

    keys.clear();
    // The separate account button emits the same key as the Tools menu's account entry.
    bar.findChild<QPushButton*>("accountBtn")->click();
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), "Account");

    // The layouts also hold entries without an action key, such as the Open Recent, Theme and
    // Language submenus and the crash-report toggle, which later tests check.
    EXPECT_EQ(entryTexts(menuOf(bar, "fileButton")),
              QStringList({"New Project", "Open Project...", "Open Recent", "—", "Save Project", "Save Project As...",
                           "Rename Project...", "Close Project", "—", "Upload Project to Cloud...",
                           "Download Project from Cloud...", "—", "Exit"}));
    EXPECT_EQ(entryTexts(menuOf(bar, "toolsButton")),
              QStringList({"Firmware Update...", "Account...", "—", "Theme", "Language"}));
    EXPECT_EQ(entryTexts(menuOf(bar, "helpButton")),
              QStringList({"Help", "About", "—", "Send Feedback...", "User Experience Improvement Program...", "—",
                           "Send Crash Reports Automatically"}));
}

TEST(CustomTitleBar, ThemeLanguageAndWindowButtonsBecomeSignals)
{
    TestSupport::guiApp();
    CustomTitleBar bar;
    QSignalSpy themes(&bar, &CustomTitleBar::themeChanged);
    QSignalSpy languages(&bar, &CustomTitleBar::languageChanged);
    QMenu* tools = menuOf(bar, "toolsButton");
    QMenu* theme = entry(tools, "Theme")->menu();
    QMenu* language = entry(tools, "Language")->menu();
    EXPECT_EQ(entryTexts(language), QStringList({"简体中文", "English"}));
    // Theme entries are triggered before language entries, so the signals arrive in menu order;
    // none is checkable, so none keeps a checked state.
    for (QAction* action : theme->actions() + language->actions()) {
        EXPECT_FALSE(action->isCheckable());
        action->trigger();
    }
    ASSERT_EQ(themes.count(), 2);
    EXPECT_EQ(themes.at(0).at(0).toString(), "light");
    EXPECT_EQ(themes.at(1).at(0).toString(), "dark");
    ASSERT_EQ(languages.count(), 2);
    EXPECT_EQ(languages.at(0).at(0).toString(), "zh_CN");
    EXPECT_EQ(languages.at(1).at(0).toString(), "en_US");

    const struct {
        const char* button;
        // A pointer to the parameterless signal lets one loop spy on each window button with a
        // fresh QSignalSpy.
        void (CustomTitleBar::*signal)();
    } windowButtons[] = {{"minimizeButton", &CustomTitleBar::minimizeRequested},
                         {"maximizeButton", &CustomTitleBar::maximizeRequested},
                         {"closeButton", &CustomTitleBar::closeRequested}};
    for (const auto& c : windowButtons) {
        QSignalSpy spy(&bar, c.signal);
        button(bar, c.button)->click();
        EXPECT_EQ(spy.count(), 1) << c.button;
    }
}

TEST(CustomTitleBar, AccountButtonTexts)
{
    TestSupport::guiApp();
    CustomTitleBar bar;
    auto* account = bar.findChild<QPushButton*>("accountBtn");
    EXPECT_EQ(account->text(), "Login");
    EXPECT_EQ(account->toolTip(), "Log in to your Tarvo account");

    const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units
    // Names are trimmed, then counted in characters rather than UTF-16 units: up to 14 are shown
    // whole, longer ones keep 13 and an ellipsis, so 15 emoji become 13 plus the ellipsis; a blank
    // name falls back to "Account", and an ampersand is doubled so QPushButton does not take it as
    // a mnemonic marker.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {"  Grace Hopper  ", "Grace Hopper"},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},                       // 14: whole
        {"ABCDEFGHIJKLMNO", QString("ABCDEFGHIJKLM") + QChar(0x2026)},  // 15: 13 and the ellipsis
        {"   ", "Account"},
        {"", "Account"},
        // The 13th character lies outside the basic plane: it is kept whole.
        {"ABCDEFGHIJKL" + emoji + "XYZ", "ABCDEFGHIJKL" + emoji + QChar(0x2026)},
        {emoji.repeated(14), emoji.repeated(14)},
        {emoji.repeated(15), emoji.repeated(13) + QChar(0x2026)},
        {"R&D bench", "R&&D bench"},
    };
    for (const auto& c : cases) {
        // Logged in, every name gives the same logged-in tooltip.
        bar.setAccountState(true, c.name);
        EXPECT_EQ(account->text(), c.shown) << c.name.toStdString();
        EXPECT_EQ(account->toolTip(), "Tarvo account (click for info / log out)");
    }
    // Logged out, the name passed in is ignored.
    bar.setAccountState(false, "Grace");
    EXPECT_EQ(account->text(), "Login");
}

TEST(CustomTitleBar, CrashReportEntryFollowsTheSetting)
{
    TestSupport::guiApp();
    TestSupport::IsolatedSettings settings;
    CustomTitleBar bar;
    QMenu* help = menuOf(bar, "helpButton");
    QAction* crash = entry(help, "Send Crash Reports Automatically");
    ASSERT_NE(crash, nullptr);
    // With isolated settings the toggle starts unchecked, and triggering it stores true under
    // crashReports/autoSend.
    EXPECT_TRUE(crash->isCheckable());
    EXPECT_FALSE(crash->isChecked());

    crash->trigger();
    EXPECT_TRUE(TestSupport::IsolatedSettings::user().value("crashReports/autoSend").toBool());

    // Changed elsewhere meanwhile: the menu shows the stored state and does not write it back.
    TestSupport::IsolatedSettings::user().setValue("crashReports/autoSend", false);
    // Emitting aboutToShow by hand stands in for opening the menu, which re-reads the setting into
    // the check state.
    emit help->aboutToShow();
    EXPECT_FALSE(crash->isChecked());
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().value("crashReports/autoSend").toBool());
}

TEST(CustomTitleBar, ThemesPaintTheBarAndPickTheIconSet)
{
    TestSupport::guiApp();
    // The bar sits in a shown, exposed window so grab renders its painted background.
    QMainWindow window;
    auto* bar = new CustomTitleBar(&window);
    window.setMenuWidget(bar);
    window.resize(900, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct {
        QString theme;
        QColor background;
    } cases[] = {{"dark", QColor("#101820")}, {"light", QColor("#f0f2f5")}, {"Dark", QColor("#f0f2f5")}};
    for (const auto& c : cases) {
        bar->applyTheme(c.theme);
        const QImage image = bar->grab().toImage();
        // Samples the middle of the bar near the top, then its last row, which has a colour of its
        // own for each theme.
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, 2)), c.background) << c.theme.toStdString();
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() - 1)),
                  QColor(c.theme == "dark" ? "#0a0f14" : "#e2e6ec"));
    }
    bar->updateMaximizeButton(true);
    EXPECT_EQ(button(*bar, "maximizeButton")->toolTip(), "Restore");
    bar->updateMaximizeButton(false);
    EXPECT_EQ(button(*bar, "maximizeButton")->toolTip(), "Maximize");
    EXPECT_EQ(bar->height(), 32);
}

TEST(CustomTitleBar, LanguageSwitchRebuildsMenusAndKeepsState)
{
    TestSupport::guiApp();
    QMainWindow window;
    auto* bar = new CustomTitleBar(&window);
    window.setMenuWidget(bar);
    bar->setAccountState(true, "Ada");
    // Account state is set and the window maximized before the switch, so the test can check that
    // the rebuilt bar keeps both.
    window.showMaximized();
    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    // The language change arrives as posted events, so they are flushed and the queue drained
    // before any text is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();

    EXPECT_EQ(button(*bar, "fileButton")->text(), QString::fromUtf8("文件"));
    EXPECT_EQ(menuOf(*bar, "fileButton")->actions().first()->text(), QString::fromUtf8("新建项目"));
    EXPECT_EQ(bar->findChild<QPushButton*>("accountBtn")->text(), "Ada");
    // The translated restore tooltip shows that the maximized state survived the rebuild.
    EXPECT_EQ(button(*bar, "maximizeButton")->toolTip(), QString::fromUtf8("还原"));

    QSignalSpy keys(bar, &CustomTitleBar::menuActionTriggered);
    menuOf(*bar, "fileButton")->actions().first()->trigger();
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), "New Project");  // keys are never translated

    // Switching back shows the rebuild also works toward English.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
    EXPECT_EQ(button(*bar, "fileButton")->text(), "File");
}

TEST(CustomTitleBar, OpenRecentListsTheRecentProjects)
{
    TestSupport::guiApp();
    // Isolated application data and a temporary folder keep the recent list apart from real
    // projects, and it must start empty.
    TestSupport::isolateApplicationData();
    TestSupport::TemporaryFolder folder;
    auto& projects = Core::Managers::ProjectManager::instance();
    CustomTitleBar bar;
    QMenu* file = menuOf(bar, "fileButton");
    QAction* recent = entry(file, "Open Recent");
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(projects.recentProjects().isEmpty());
    // The File menu refreshes Open Recent when about to show; with no recent projects the entry is
    // disabled.
    emit file->aboutToShow();
    EXPECT_FALSE(recent->isEnabled());

    // Saved newest last; the list is newest first.
    const struct {
        QString name;
        const char* file;
        bool breakFile;
        QString shown;
    } cases[] = {
        {"Bench A", "a.tws", false, "Bench A"},
        {"   ", "blank_name.tws", false, "blank_name"},  // no name: the file's base name
        {" Spaced ", "spaced.v2.tws", false, " Spaced "},  // shown untrimmed
        {"Lost", "broken.tws", true, "broken"},           // unreadable: the file's base name
    };
    // Each path is prepended, so paths ends newest first and its indices match the menu's order.
    QStringList paths;
    for (const auto& c : cases) {
        const QString path = QString::fromStdString(folder.file(c.file));
        ASSERT_TRUE(projects.newProject(c.name));
        // Each project is saved to its own file, which puts it on the recent list; a broken case
        // then overwrites that file with text that is not valid JSON.
        ASSERT_TRUE(projects.saveProjectAs(path));
        if (c.breakFile)
            TestSupport::writeSample(folder, c.file, "{ not json");
        paths.prepend(path);
    }
    emit file->aboutToShow();
    EXPECT_TRUE(recent->isEnabled());
    // The submenu builds its entries on its own aboutToShow, after the File menu's.
    emit recent->menu()->aboutToShow();
    const QList<QAction*> entries = recent->menu()->actions();
    ASSERT_EQ(entries.size(), 4);
    QSignalSpy opens(&bar, &CustomTitleBar::openRecentProjectRequested);
    for (int i = 0; i < 4; ++i) {
        // Entry i matches cases[3 - i] because the list runs newest first; its tooltip is the full
        // path, and triggering it emits openRecentProjectRequested with that path.
        EXPECT_EQ(entries[i]->text(), cases[3 - i].shown) << i;
        EXPECT_EQ(entries[i]->toolTip(), paths[i]);
        entries[i]->trigger();
        EXPECT_EQ(opens.last().at(0).toString(), paths[i]);
    }
    // Closes the project in the shared manager instance so later tests do not start with one open.
    projects.closeProject();
}

} // namespace
