// The main window's title-bar commands: every menu key runs its command, the window buttons act
// on the frameless window, and the theme and the language switch at run time across the whole
// window. The title bar decides nothing itself; it hands over fixed, untranslated keys.

#include "gui/mainwindow/MainWindow.h"

#include "gui/dialogs/FeedbackDialog.h"
#include "gui/dialogs/UsageStatsDialog.h"
#include "gui/mainwindow/MainWindowHelp.h"
#include "gui/mainwindow/CloudProjectSync.h"
#include "gui/util/ButtonCaptions.h"
#include "gui/util/GuiLog.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"
#include "gui/util/native_frame/NativeFrame.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/MessagePanel.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTextStream>

namespace GUI::MainWindow {

namespace {

using GUI::Util::logDebug;

} // namespace

// --- menu commands ------------------------------------------------------------------------------

void MainWindow::onTitleBarMenuActionTriggered(const QString& action)
{
    logDebug(QStringLiteral("Title bar menu action triggered: ") + action);
    onMenuAction(action);
}

void MainWindow::joinMenuShortcuts()
{
    if (m_titleBar == nullptr)
        return;
    for (const char* name : {"fileButton", "editButton", "viewButton", "toolsButton", "helpButton"}) {
        auto* button = m_titleBar->findChild<QPushButton*>(QLatin1String(name));
        if (button == nullptr || button->menu() == nullptr)
            continue;
        for (QAction* action : button->menu()->actions()) {
            if (action->shortcut().isEmpty())
                continue;
            // A page moved into a window of its own keeps the menus' shortcuts (Ctrl+S there saves
            // the project); Alt+F4 there closes that window only, which docks its page.
            if (action->shortcut() != QKeySequence(Qt::ALT | Qt::Key_F4))
                action->setShortcutContext(Qt::ApplicationShortcut);
            addAction(action);
        }
    }
}

void MainWindow::uploadProjectToCloud()
{
    if (m_cloudSync != nullptr)
        m_cloudSync->uploadCurrentProject();
}

void MainWindow::downloadProjectFromCloud()
{
    if (m_cloudSync != nullptr)
        m_cloudSync->downloadFromCloud();
}

void MainWindow::copySelectedMessages()
{
    if (m_messagePanel != nullptr)
        m_messagePanel->copySelectedRows();
}

void MainWindow::selectAllMessages()
{
    if (m_messagePanel != nullptr)
        m_messagePanel->selectAll();
}

// Unlike the Delete key, the menu entry adds no log line and no status message.
void MainWindow::clearMessagesFromMenu()
{
    if (m_messagePanel != nullptr)
        m_messagePanel->clear();
}

void MainWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::hideLeftDock()
{
    if (m_explorerDock != nullptr) {
        m_explorerDock->hide();
        logDebug(QStringLiteral("Left dock hidden"));
        showStatusMessage(tr("Project Explorer hidden"), kStatusTimeoutMs);
    }
    if (m_cloudDock != nullptr)
        m_cloudDock->hide();
}

void MainWindow::showAllDocks()
{
    for (QDockWidget* dock : {m_explorerDock, m_cloudDock}) {
        if (dock != nullptr)
            dock->show();
    }
    logDebug(QStringLiteral("All docks shown"));
    showStatusMessage(tr("Project Explorer shown"), kStatusTimeoutMs);
}

void MainWindow::openFeedback()
{
    // The picture is of the window as it is now; it goes nowhere unless the user sends it.
    const QImage screenshot = grab(QRect(QPoint(0, 0), QSize(-1, -1))).toImage();
    GUI::Dialogs::FeedbackDialog dialog(m_cloudSession, screenshot, this);
    dialog.exec();
}

void MainWindow::openUsageStats()
{
    GUI::Dialogs::UsageStatsDialog dialog(1, this);
    dialog.exec();
}

void MainWindow::onAboutClicked()
{
    showAboutDialog(this);
}

void MainWindow::onHelpClicked()
{
    showHelpDialog(this);
}

// --- window buttons -----------------------------------------------------------------------------

void MainWindow::onTitleBarMinimizeRequested()
{
    showMinimized();
    logDebug(QStringLiteral("Window minimized via title bar"));
}

void MainWindow::onTitleBarMaximizeRequested()
{
    if (isMaximized() || isFullScreen()) {
        showNormal();
        if (m_titleBar != nullptr)
            m_titleBar->updateMaximizeButton(false);
        logDebug(QStringLiteral("Window restored from maximized state"));
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        m_currentScreen = screen;
        logDebug(QStringLiteral("Window maximizing on screen: ") + screen->name());
    }
    showMaximized();
    if (m_titleBar != nullptr)
        m_titleBar->updateMaximizeButton(true);
    logDebug(QStringLiteral("Window maximized"));
}

void MainWindow::onTitleBarCloseRequested()
{
    close();
    logDebug(QStringLiteral("Window close requested via title bar"));
}

// --- theme ----------------------------------------------------------------------------------------

void MainWindow::onTitleBarThemeChanged(const QString& themeName)
{
    applyTheme(themeName);
    // Torn-off pages and boxes without a parent take only the application's sheet, which the
    // start-up set: without this they would keep the old theme until the next start.
    auto& themes = ThemeManager::instance();
    if (themes.loadTheme(m_currentTheme))
        themes.applyToApplication(qobject_cast<QApplication*>(QCoreApplication::instance()));
    logDebug(QStringLiteral("Theme changed via title bar: ") + themeName);
}

void MainWindow::applyTheme(const QString& name)
{
    const QString theme = name == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
    m_currentTheme = theme;
    loadWindowStyleSheet(theme);
    if (m_titleBar != nullptr)
        m_titleBar->applyTheme(theme);
    // Transparent asks for the system's own border colour.
    GUI::Util::setNativeBorderColor(this, theme == QLatin1String("dark") ? QColor(QStringLiteral("#1e2a39"))
                                                                         : QColor(Qt::transparent));
    if (m_settings != nullptr)
        m_settings->setValue(QStringLiteral("theme"), theme);
    LogManager::getInstance().info("Applied theme: " + theme.toStdString());
}

void MainWindow::loadWindowStyleSheet(const QString& theme)
{
    const QString path = QStringLiteral(":/styles/%1_theme.qss").arg(theme);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        LogManager::getInstance().warning("Theme file not found: " + path.toStdString());
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // Scaled as the application's sheet is: an unscaled window sheet would undo the UI scale of
    // every page inside the window.
    GUI::Util::keepButtonCaptionsWhole();
    setStyleSheet(GUI::Util::scaleQss(stream.readAll()));
}

// --- language -------------------------------------------------------------------------------------

void MainWindow::onTitleBarLanguageChanged(const QString& langCode)
{
    if (langCode == m_currentLanguage)
        return;
    // A language that does not load leaves everything as it was, so a later start does not try
    // it again.
    if (!I18nManager::instance().loadLanguage(langCode)) {
        LogManager::getInstance().warning("Language not switched: " + langCode.toStdString());
        return;
    }
    m_currentLanguage = langCode;
    if (m_settings != nullptr)
        m_settings->setValue(QStringLiteral("language"), langCode);
    Infrastructure::Cloud::UsageStats::instance().setLocale(langCode);
    logDebug(QStringLiteral("Language changed via title bar: ") + langCode);
}

} // namespace GUI::MainWindow
