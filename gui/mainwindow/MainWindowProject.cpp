// The main window's project commands: new, open (from the file dialog, the recent list or a
// path), save, save as, rename and close; the save question before a command leaves a modified
// project; and the way a project's sections reach the window and its pages and come back on save.
//
// The window keeps the last state of every section itself, so a save never depends on which pages
// happen to be open, and applying a project replaces all of it, so nothing of the project before
// leaks into the next one.

#include "gui/mainwindow/MainWindow.h"

#include "gui/mainwindow/CloudProjectSync.h"
#include "gui/mainwindow/CurrentProject.h"

#pragma push_macro("signals")
#undef signals
#include "core/filters/FilterEngine.h"
#include "core/hardware/HardwareSession.h"
#include "core/projects/Project.h"
#include "core/projects/ProjectPaths.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/services/ApplicationService.h"
#pragma pop_macro("signals")
#include "core/projects/ProjectManager.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/mainwindow/HardwareConnection.h"
#include "gui/mainwindow/MainWindowHelp.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/util/GuiLog.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/FiltersPanelRules.h"
#include "gui/widgets/LoggingPanel.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ProjectExplorer.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>

#include <functional>
#include <set>

namespace GUI::MainWindow {

namespace {

// The extension a project file gets. withProjectExtension compares it case-insensitively, and Save
// As appends it to the suggested file name.
const QString kProjectExtension = QStringLiteral(".tws");
// The stored name of a project that has not taken a file's name. newProject gives it, a Save As
// swaps it for the file's base name, and displayProjectName shows it translated.
const QString kUntitled = QStringLiteral("Untitled");

using GUI::Util::logInfo;

// Only the untitled name is translated, and it is compared trimmed, so " Untitled " also counts.
// Any other name is shown as the user typed it.
QString displayProjectName(const QString& name)
{
    if (name.trimmed() == kUntitled)
        return QCoreApplication::translate("GUI::MainWindow::MainWindow", "Untitled");
    return name;
}

QString projectFilter()
{
    return QCoreApplication::translate("GUI::MainWindow::MainWindow", "Tarvo Workspace (*.tws);;All Files (*)");
}

// The path a Save As writes: the chosen one, with ".tws" added unless it already ends so in any case.
QString withProjectExtension(const QString& path)
{
    return path.endsWith(kProjectExtension, Qt::CaseInsensitive) ? path : path + kProjectExtension;
}

// Converts each project channel with pageChannelFrom, keeping the project's order, into the form
// the Hardware page takes.
QVector<GUI::Widgets::ChannelConfig> pageChannels(const Core::Models::HardwareConnectionConfig& connection)
{
    QVector<GUI::Widgets::ChannelConfig> channels;
    for (const Core::Models::ProjectChannelConfig& channel : connection.channels)
        channels.append(pageChannelFrom(channel));
    return channels;
}

// The log settings with their folder as the project file keeps it (relative to the file when
// inside its folder, as the databases are) or as the Logging page shows it (absolute).
Core::Models::LoggingConfig loggingInFile(Core::Models::LoggingConfig logging, const QString& projectPath)
{
    logging.directory = Core::Models::toProjectRelativePath(logging.directory, projectPath);
    return logging;
}

// The reverse of loggingInFile: a stored relative folder is resolved against the project file and
// shown with the platform's separators.
Core::Models::LoggingConfig loggingOnPage(Core::Models::LoggingConfig logging, const QString& projectPath)
{
    logging.directory = QDir::toNativeSeparators(Core::Models::resolveProjectPath(logging.directory, projectPath));
    return logging;
}

} // namespace

// --- the menu -----------------------------------------------------------------------------------

void MainWindow::setupMenuCommands()
{
    joinMenuShortcuts();
    // Title-bar menu clicks reach onTitleBarMenuActionTriggered.
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::menuActionTriggered, this,
            &MainWindow::onTitleBarMenuActionTriggered);
}

// One table serves both the check (run false) and the dispatch (run true), so hasMenuCommand and
// onMenuAction can never disagree about a key. Keys must match the menu text exactly, e.g. "Save
// Project". The first match wins, and an unknown key returns false without running anything.
bool MainWindow::menuCommand(const QString& key, bool run)
{
    struct Command {
        const char* key;
        std::function<void(MainWindow*)> run;
    };
    // Built once on the first call. Member pointers and lambdas are both stored as callables that
    // take this window.
    static const Command commands[] = {
        {"New Project", &MainWindow::onNewProject},
        {"Open Project", &MainWindow::onOpenProject},
        {"Save Project", [](MainWindow* window) { window->onSaveProject(); }},
        {"Save Project As", [](MainWindow* window) { window->onSaveProjectAs(); }},
        {"Rename Project", &MainWindow::onRenameProject},
        {"Close Project", &MainWindow::onCloseProject},
        {"Upload Project to Cloud", [](MainWindow* window) { window->uploadProjectToCloud(); }},
        {"Download Project from Cloud", [](MainWindow* window) { window->downloadProjectFromCloud(); }},
        {"Exit", [](MainWindow* window) { window->close(); }},
        {"Copy", [](MainWindow* window) { window->copySelectedMessages(); }},
        {"Select All", [](MainWindow* window) { window->selectAllMessages(); }},
        {"Clear Messages", [](MainWindow* window) { window->clearMessagesFromMenu(); }},
        {"Full Screen", [](MainWindow* window) { window->toggleFullScreen(); }},
        {"Hide Left Dock", [](MainWindow* window) { window->hideLeftDock(); }},
        {"Show All Docks", [](MainWindow* window) { window->showAllDocks(); }},
        {"AI Assistant", &MainWindow::openAssistant},
        {"Help", &MainWindow::onHelpClicked},
        {"About", &MainWindow::onAboutClicked},
        {"Feedback", [](MainWindow* window) { window->openFeedback(); }},
        {"UsageStats", [](MainWindow* window) { window->openUsageStats(); }},
        {"Account", &MainWindow::onAccountClicked},
        {"Firmware Update", &MainWindow::onFirmwareUpdateClicked},
    };
    // Linear search over the table.
    for (const Command& command : commands) {
        if (key == QLatin1String(command.key)) {
            if (run)
                command.run(this);
            return true;
        }
    }
    return false;
}

bool MainWindow::hasMenuCommand(const QString& key)
{
    return menuCommand(key, false);
}

void MainWindow::onMenuAction(const QString& key)
{
    // An unknown key is only logged at debug level, so a menu entry without a command does nothing
    // visible.
    if (!menuCommand(key, true))
        LogManager::getInstance().debug("Menu action without a command: " + key.toStdString());
}

// --- opening ------------------------------------------------------------------------------------

void MainWindow::restoreLastSessionOrShowEmptyState()
{
    // An empty path means no project to restore, and the window keeps its empty state.
    const QString last = projects().lastOpenProjectPath();
    // Start-up asks nothing: a last project that no longer opens is named in the status bar.
    if (!last.isEmpty() && !openProjectFromPath(last))
        reportOpenFailure(last, false);
}

bool MainWindow::askToSaveChanges(const QString& text)
{
    // An unmodified project lets the command go ahead without a question.
    if (!projects().isModified())
        return true;
    using GUI::Dialogs::MessageDialog;
    const int answer = MessageDialog::question(this, tr("Save Changes?"), text,
                                               MessageDialog::Save | MessageDialog::Discard | MessageDialog::Cancel,
                                               MessageDialog::NoButton, MessageDialog::Question);
    // Save returns whatever onSaveProject returns. For an untitled project that goes through Save
    // As, so cancelling its file dialog or a failed write returns false and stops the command
    // before the changes are lost.
    if (answer == MessageDialog::Save)
        return onSaveProject();
    // Discard lets the command go ahead. Cancel, or closing the box, returns false.
    return answer == MessageDialog::Discard;
}

void MainWindow::onNewProject()
{
    // Running scripts are confirmed first, then the save question. onCloseProject asks in the
    // other order.
    if (!confirmStopRunningScripts())
        return;
    if (!askToSaveChanges(
            tr("The current project has unsaved changes. Do you want to save before creating a new project?")))
        return;
    // If the manager cannot create the project, nothing is applied and the window keeps its
    // current state.
    if (!projects().newProject(kUntitled))
        return;
    // Replaces every section the window holds with the new project's.
    applyProjectConfig();
    showStatusMessage(tr("New project created"), kStatusTimeoutMs);
    LogManager::getInstance().info("New project created");
}

void MainWindow::onOpenProject()
{
    if (!confirmStopRunningScripts())
        return;
    if (!askToSaveChanges(
            tr("The current project has unsaved changes. Do you want to save before opening another project?")))
        return;
    const QString path = m_fileDialogs.openFile(this, tr("Open Project"), QString(), projectFilter());
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // A failed open leaves the current project in place, and reportOpenFailure reports the
    // failure.
    if (!projects().openProject(path)) {
        reportOpenFailure(path);
        return;
    }
    showStatusMessage(tr("Project opened: %1").arg(QFileInfo(path).fileName()), kStatusTimeoutMs);
    logInfo(QStringLiteral("Project opened: ") + path);
    // The status and log name the file before the sections are spread over the pages.
    applyProjectConfig();
}

void MainWindow::onOpenRecentProject(const QString& path)
{
    // An empty path does nothing and asks no question.
    if (path.isEmpty())
        return;
    if (!askToSaveChanges(
            tr("The current project has unsaved changes. Do you want to save before opening another project?")))
        return;
    // A recent entry whose file went away or broke says so, as the file dialog's open does.
    if (!openProjectFromPath(path))
        reportOpenFailure(path);
}

void MainWindow::reportOpenFailure(const QString& path, bool inBox)
{
    using Failure = Core::Managers::ProjectManager::OpenFailure;
    const QString text = tr("Failed to open project: %1").arg(path);
    // A reason is added only when the manager says the file was unreadable. Any other failure,
    // such as a missing file, shows only the path.
    const QString reason = projects().lastOpenFailure() == Failure::Unreadable
                               ? tr("The file is damaged or is not a project file.")
                               : QString();
    // inBox picks a modal error box or a status-bar message. Start-up passes false so it never
    // blocks on a dialog.
    if (inBox)
        showError(text, reason);
    else // stays until the next message replaces it
        showStatusMessage(reason.isEmpty() ? text : text + QLatin1Char(' ') + reason, 0);
}

void MainWindow::showError(const QString& text, const QString& reason)
{
    // A modal warning with one OK button. The reason goes in the informative text, which may be
    // empty.
    GUI::Dialogs::MessageDialog box(this);
    box.setWindowTitle(tr("Error"));
    box.setIcon(GUI::Dialogs::MessageDialog::Warning);
    box.setText(text);
    box.setInformativeText(reason);
    box.setStandardButtons(GUI::Dialogs::MessageDialog::Ok);
    box.exec();
}

// Unlike onOpenProject, this asks nothing and reports nothing, so each caller decides how to show
// a failure. Raising the explorer dock brings the opened project into view.
bool MainWindow::openProjectFromPath(const QString& path)
{
    if (!projects().openProject(path)) {
        logInfo(QStringLiteral("openProjectFromPath FAILED: ") + path);
        return false;
    }
    applyProjectConfig();
    if (m_explorerDock != nullptr)
        m_explorerDock->raise();
    logInfo(QStringLiteral("openProjectFromPath ok: ") + path);
    return true;
}

// Shows the project in the explorer and the message panel. With no current project, the empty
// state is still hidden but the name is left as it was.
void MainWindow::onProjectOpened()
{
    LogManager::getInstance().info("Project opened signal received");
    auto* project = projects().currentProject();
    m_projectExplorer->setEmptyStateVisible(false);
    if (project != nullptr)
        m_projectExplorer->setProjectName(displayProjectName(project->name()));
    m_messagePanel->setProject(project);
    refreshDatabasesPage();
}

// Reapplies the display name so "Untitled" follows the current translation, then shows the
// manager's window title.
void MainWindow::retranslateProjectName()
{
    if (const auto* project = projects().currentProject())
        m_projectExplorer->setProjectName(displayProjectName(project->name()));
    showWindowTitle(projects().windowTitle());
}

// Clears every project-bound view: the explorer's sections, the message panel's project, the
// script list and the project rules.
void MainWindow::onProjectClosed()
{
    LogManager::getInstance().info("Project closed signal received");
    m_projectExplorer->setEmptyStateVisible(true);
    m_projectExplorer->setProjectName(tr("No Project"));
    m_projectExplorer->clearHardware();
    m_projectExplorer->resetDatabases();
    m_projectExplorer->clearFilters();
    m_messagePanel->setProject(nullptr);
    refreshDatabasesPage();
    clearProjectScripts();
    applyProjectRules(nullptr);
}

// Spreads the project's sections over the window and its open pages. The scripts are only listed:
// opening a project (also one from a package or the cloud) runs nothing it names.
void MainWindow::applyProjectConfig()
{
    Core::Models::Project* project = projects().currentProject();
    // With no current project, nothing in the window changes.
    if (project == nullptr)
        return;
    // m_applyingProject stays true until this function returns, on any path.
    // keepPageEditsInProject checks it, so pages echoing the values set below do not mark the
    // project modified.
    const QScopedValueRollback<bool> applying(m_applyingProject, true);
    applyProjectScripts();
    applyProjectRules(project);
    // Both left docks follow the single leftDockVisible flag.
    if (m_explorerDock != nullptr)
        m_explorerDock->setVisible(project->layout().leftDockVisible);
    if (m_cloudDock != nullptr)
        m_cloudDock->setVisible(project->layout().leftDockVisible);

    // Kept so a save still writes the project's hardware when nothing is connected (see
    // collectConfigInto).
    m_lastHardware = project->hardware();
    auto* hardwarePage = pageOf<GUI::Widgets::DevicePanel>(m_tabManager, "Hardware");
    // Only the first connection reaches the page, and only while it is disconnected, so a live
    // connection keeps its settings.
    if (!m_lastHardware.isEmpty() && hardwarePage != nullptr && !hardwarePage->isConnected())
        hardwarePage->applyConfig(m_lastHardware.first().deviceId, pageChannels(m_lastHardware.first()));

    // The project's rules filter frames from now on, whether or not the Filters page is open.
    m_projectFilters = project->filters();
    // m_projectFilters keeps the settings as loaded, and m_filterConfig is the copy that page
    // edits change.
    m_filterConfig = m_projectFilters;
    // The expression and engine rules are rebuilt here, so filtering matches the project even
    // before the Filters page is opened.
    compileFilterExpression(m_projectFilters.advancedExpr);
    applyFiltersToEngine(m_projectFilters);
    if (auto* page = pageOf<GUI::Widgets::FiltersPanel>(m_tabManager, "Filters")) {
        page->setQuickFilter(m_projectFilters.quickId, m_projectFilters.quickBus, m_projectFilters.quickDir);
        page->setAdvancedExpression(m_projectFilters.advancedExpr);
        page->setRules(m_projectFilters.rules);
    }

    m_diagnosticsConfig = project->diagnostics();
    if (auto* page = pageOf<GUI::Widgets::DiagnosticsPanel>(m_tabManager, "Diagnostics"))
        page->applyConfig(m_diagnosticsConfig);
    // The window holds the logging folder as an absolute path; it goes back to file form only when
    // written.
    m_loggingConfig = loggingOnPage(project->logging(), projects().currentProjectPath());
    if (auto* page = pageOf<GUI::Widgets::LoggingPanel>(m_tabManager, "Logging"))
        page->applyConfig(m_loggingConfig);
    m_flashConfig = project->flash();
    applyFlashConfig();

    m_projectTransmit = project->transmit();
    m_transmitConfig = m_projectTransmit;
    if (auto* page = pageOf<GUI::Widgets::MessageSenderWidget>(m_tabManager, "Transmit")) {
        page->setMessages(m_projectTransmit.messages);
        page->setSequence(m_projectTransmit.sequence, m_projectTransmit.sequenceLoops);
        page->setLinSchedule(m_projectTransmit.linSchedule);
        page->setAutoResponseRules(m_projectTransmit.autoresp);
    }

    // The database list is rebuilt from scratch. Each stored path is resolved against the project
    // file, and its channel assignment is recorded under that absolute path, which databaseRefs
    // later reads back through databaseChannels.
    m_projectExplorer->resetDatabases();
    const QString projectPath = projects().currentProjectPath();
    for (const Core::Models::DatabaseRef& ref : project->databases()) {
        const QString path = Core::Models::resolveProjectPath(ref.path, projectPath);
        m_projectExplorer->addDatabaseFile(path);
        project->setDatabaseChannels(path, ref.channels);
    }
    // Open pages are refreshed after the database list is complete, since their content depends on
    // it.
    refreshDatabasesPage();
    refreshTransmitPage();
    LogManager::getInstance().debug("Project config applied");
}

// --- saving -------------------------------------------------------------------------------------

void MainWindow::saveCurrentConfigToProject()
{
    // With no project, nothing is collected.
    if (Core::Models::Project* project = projects().currentProject())
        collectConfigInto(*project, projects().currentProjectPath());
}

// Database paths are written relative to the file the project is about to be written to, so a
// Save As into another folder keeps them pointing at the same files.
void MainWindow::collectConfigInto(Core::Models::Project& project, const QString& projectPath)
{
    Core::Models::LayoutConfig layout;
    // Maximized is tested first, so a window reporting both states is saved as maximized.
    layout.windowState = isMaximized()    ? QStringLiteral("maximized")
                         : isFullScreen() ? QStringLiteral("fullscreen")
                                          : QStringLiteral("normal");
    layout.geometry = geometry();
    // Without an explorer dock, the left dock counts as visible and its width falls back to 250.
    layout.leftDockVisible = m_explorerDock == nullptr || !m_explorerDock->isHidden();
    layout.leftDockWidth = m_explorerDock != nullptr ? m_explorerDock->width() : 250;
    // The right and bottom docks are always written with these fixed values, not read from the
    // window.
    layout.rightDockVisible = true;
    layout.rightDockWidth = 300;
    layout.bottomDockVisible = true;
    layout.bottomDockHeight = 200;
    layout.theme = m_currentTheme;
    layout.language = m_currentLanguage;
    project.setLayout(layout);

    // Uses the live hardware settings when there are any, otherwise the hardware the project was
    // opened with.
    project.setHardware(!m_hardwareConfig.isEmpty() ? m_hardwareConfig : m_lastHardware);
    project.setFilters(m_filterConfig);
    project.setTransmit(m_transmitConfig);
    project.setDiagnostics(m_diagnosticsConfig);
    project.setLogging(loggingInFile(m_loggingConfig, projectPath));
    project.setFlash(m_flashConfig);
    // Paths are made relative to projectPath, the file about to be written, not the one last
    // saved.
    project.setDatabases(databaseRefs(project, projectPath));
    // Without a script controller or an orchestration engine, the project's existing script list
    // or rules stay as they are.
    if (m_scriptController != nullptr)
        project.setScripts(scriptRefs(projectPath));
    if (m_orchestration)
        project.setOrchestration(m_orchestration->rules());
    LogManager::getInstance().debug("Current config saved to project");
}

// The loaded DBC databases, then the loaded LDF databases, each in path order; then the entries of
// the saved list whose file did not load (missing or not parsable), then the files added since that
// did not load either, so a save never drops what the explorer lists.
QVector<Core::Models::DatabaseRef> MainWindow::databaseRefs(const Core::Models::Project& project,
                                                            const QString& projectPath,
                                                            const QString& droppedPath) const
{
    QVector<Core::Models::DatabaseRef> refs;
    std::set<QString> loaded;
    // Records a loaded path as seen and appends it, relative to the target file, with its channel
    // assignment.
    const auto add = [&](const QString& path) {
        loaded.insert(path);
        refs.append({Core::Models::toProjectRelativePath(path, projectPath), project.databaseChannels(path)});
    };
    for (const auto& entry : project.dbcDatabases())
        add(entry.first);
    for (const auto& entry : project.ldfDatabases())
        add(entry.first);
    // The saved list is relative to the file the project was last saved as, so it is resolved
    // against that path, while the output is relative to projectPath. The two differ during a Save
    // As.
    const QString savedFrom = projects().currentProjectPath();
    for (const Core::Models::DatabaseRef& ref : project.databases()) {
        const QString path = Core::Models::resolveProjectPath(ref.path, savedFrom);
        // Skips saved entries that have already loaded, that are being removed (droppedPath), or
        // that the explorer no longer lists.
        if (loaded.count(path) != 0 || path == droppedPath || !m_projectExplorer->hasDatabaseFile(path))
            continue;
        loaded.insert(path);
        refs.append({Core::Models::toProjectRelativePath(path, projectPath), ref.channels});
    }
    // Finally adds files listed in the explorer that are in neither group above, with whatever
    // channels the project holds for them.
    for (const QString& path : m_projectExplorer->databaseFiles()) {
        if (loaded.count(path) == 0 && path != droppedPath)
            add(path);
    }
    return refs;
}

// Rebuilds the project's database list from the explorer. droppedPath names a file being removed,
// so its saved entry is left out too.
void MainWindow::recordDatabaseList(const QString& droppedPath)
{
    Core::Models::Project* project = projects().currentProject();
    if (project == nullptr)
        return;
    const QVector<Core::Models::DatabaseRef> refs =
        databaseRefs(*project, projects().currentProjectPath(), droppedPath);
    // Only a list that differs is set, so re-recording an unchanged list leaves the project alone.
    if (refs != project->databases())
        project->setDatabases(refs);
}

bool MainWindow::saveProjectFile(const QString& path, bool saveAs)
{
    Core::Models::Project* project = projects().currentProject();
    if (project == nullptr)
        return false;
    const QString name = project->name();
    // An untitled project saved as "/x/bench.v2.tws" is renamed "bench.v2" (completeBaseName keeps
    // everything before the last dot). A named project keeps its name.
    if (saveAs && name.trimmed() == kUntitled)
        project->setName(QFileInfo(path).completeBaseName());
    // Collected against the target path, so relative paths suit the file being written.
    collectConfigInto(*project, path);
    const bool saved = saveAs ? projects().saveProjectAs(path) : projects().saveProject();
    // No file took the name: an untitled project stays untitled.
    if (!saved)
        project->setName(name);
    return saved;
}

bool MainWindow::onSaveProject()
{
    // With no project, an information box explains and the save reports failure.
    if (!projects().hasProject()) {
        GUI::Dialogs::MessageDialog::information(this, tr("No Project"), tr("No project is currently open."));
        return false;
    }
    // A project never saved has no file to write, so Save goes through Save As and returns its
    // result.
    if (projects().isUntitled())
        return onSaveProjectAs();
    // On failure, the project stays open and modified, and the box explains why.
    if (!saveProjectFile(projects().currentProjectPath(), false)) {
        reportSaveFailure(projects().currentProjectPath());
        return false;
    }
    showStatusMessage(tr("Project saved"), kStatusTimeoutMs);
    LogManager::getInstance().info("Project saved");
    return true;
}

bool MainWindow::onSaveProjectAs()
{
    const Core::Models::Project* project = projects().currentProject();
    if (project == nullptr) {
        GUI::Dialogs::MessageDialog::information(this, tr("No Project"), tr("No project is currently open."));
        return false;
    }
    // The suggested file is the displayed name plus the extension, e.g. "Untitled.tws" in the
    // current language.
    const QString chosen = m_fileDialogs.saveFile(this, tr("Save Project As"),
                                                  displayProjectName(project->name()) + kProjectExtension,
                                                  projectFilter());
    // An empty path means the dialog was cancelled: nothing is written and false is returned.
    if (chosen.isEmpty())
        return false;
    const QString path = withProjectExtension(chosen);
    if (!saveProjectFile(path, true)) {
        reportSaveFailure(path);
        return false;
    }
    // An untitled project took the file's name.
    m_projectExplorer->setProjectName(displayProjectName(projects().currentProject()->name()));
    showStatusMessage(tr("Project saved as: %1").arg(QFileInfo(path).fileName()), kStatusTimeoutMs);
    logInfo(QStringLiteral("Project saved as: ") + path);
    return true;
}

void MainWindow::reportSaveFailure(const QString& path)
{
    // Uses the manager's write error when it has one, otherwise a general hint about the folder.
    if (const QString reason = projects().lastWriteError(); !reason.isEmpty()) {
        showError(tr("Failed to save project"),
                  tr("%1 could not be written: %2. The file on disk is unchanged and the project stays open with its "
                     "changes.")
                      .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    showError(tr("Failed to save project"),
              tr("%1 could not be written: check that its folder exists and may be written to. The file on disk is "
                 "unchanged and the project stays open with its changes.")
                  .arg(QDir::toNativeSeparators(path)));
}

// Saves without dialogs or message boxes and only logs the outcome. It always takes the Save As
// path, so the extension is added and an untitled project takes the file's name.
bool MainWindow::saveProjectToPath(const QString& path)
{
    if (!projects().hasProject())
        return false;
    const QString target = withProjectExtension(path);
    const bool saved = saveProjectFile(target, true);
    logInfo(QStringLiteral("saveProjectToPath ") + (saved ? QStringLiteral("ok: ") : QStringLiteral("FAILED: "))
            + target);
    return saved;
}

void MainWindow::onRenameProject()
{
    Core::Models::Project* project = projects().currentProject();
    if (project == nullptr) {
        GUI::Dialogs::MessageDialog::information(this, tr("No Project"), tr("No project is currently open."));
        return;
    }
    const QString current = displayProjectName(project->name());
    bool ok = false;
    const QString name =
        GUI::Dialogs::InputDialog::getText(this, tr("Rename Project"), tr("Project name:"), current, &ok, 0)
            .trimmed();
    // Nothing happens when the input is cancelled, blank after trimming, or equal to the shown
    // name.
    if (!ok || name.isEmpty() || name == current)
        return;
    project->setName(name);
    m_projectExplorer->setProjectName(name);
    // An untitled project is renamed only in memory. A saved one is written at once, with all the
    // window's current settings collected first.
    if (!projects().isUntitled()) {
        saveCurrentConfigToProject();
        // On failure, the new name stays in memory and in the explorer, but the cloud copy is not
        // renamed.
        if (!projects().saveProject()) {
            GUI::Dialogs::MessageDialog::warning(this, tr("Error"), tr("Failed to save the renamed project"));
            return;
        }
    }
    showStatusMessage(tr("Project renamed to: %1").arg(name), kStatusTimeoutMs);
    // An uploaded working copy takes its cloud project's name along.
    if (m_cloudSync != nullptr && !projects().isUntitled())
        m_cloudSync->renameCloudProject(name);
}

void MainWindow::onCloseProject()
{
    // With no project, Close does nothing.
    if (!projects().hasProject())
        return;
    // The save question comes before the script confirmation, the reverse of New and Open.
    if (!askToSaveChanges(tr("The current project has unsaved changes. Do you want to save before closing?")))
        return;
    if (!confirmStopRunningScripts())
        return;
    // Any hardware session is disconnected before the project closes.
    if (m_hardwareSession)
        m_hardwareSession->disconnect();
    projects().closeProject();
    showStatusMessage(tr("Project closed"), kStatusTimeoutMs);
    LogManager::getInstance().info("Project closed");
}

// --- what the pages change ----------------------------------------------------------------------

void MainWindow::onFiltersChanged(GUI::Widgets::FiltersPanel* page)
{
    LogManager::getInstance().debug("Filter settings changed");
    // Copies the quick filter and table rules from the page. The advanced expression is not read
    // here.
    m_filterConfig.quickId = page->idFilterText();
    m_filterConfig.quickBus = page->busFilter();
    m_filterConfig.quickDir = page->directionFilter();
    m_filterConfig.rules = page->rulesFromTable();
    keepPageEditsInProject();
    showStatusMessage(page->isFilteringEnabled() ? tr("Filter active: non-matching messages are hidden")
                                                 : tr("Filter cleared: all messages shown"),
                      kStatusTimeoutMs);
}

// The pages' sections live in the window and reach the project when it is saved; until then the
// project would not know it changed. Comparing first keeps a page that merely shows the project's
// own settings (on opening, or when the page is opened) from marking it modified.
void MainWindow::keepPageEditsInProject()
{
    Core::Models::Project* project = projects().currentProject();
    // Does nothing without a project or while applyProjectConfig runs.
    if (project == nullptr || m_applyingProject)
        return;
    if (!(project->filters() == m_filterConfig))
        project->setFilters(m_filterConfig);
    if (!(project->transmit() == m_transmitConfig))
        project->setTransmit(m_transmitConfig);
    if (!(project->diagnostics() == m_diagnosticsConfig))
        project->setDiagnostics(m_diagnosticsConfig);
    // Logging is compared in file form, since the project stores the folder relative to its file.
    const Core::Models::LoggingConfig logging = loggingInFile(m_loggingConfig, projects().currentProjectPath());
    if (project->logging() != logging)
        project->setLogging(logging);
    if (project->flash() != m_flashConfig)
        project->setFlash(m_flashConfig);
}

// Created on first use, with the application's event bus or a null one when there is no
// application service, and initialized once. Every later call returns the same engine.
const std::shared_ptr<Core::Managers::FilterEngine>& MainWindow::filterEngine()
{
    if (!m_filterEngine) {
        m_filterEngine =
            std::make_shared<Core::Managers::FilterEngine>(m_appService ? m_appService->getEventBus() : nullptr);
        m_filterEngine->initialize();
    }
    return m_filterEngine;
}

void MainWindow::applyFiltersToEngine(const Core::Models::FilterConfig& filters)
{
    const auto& engine = filterEngine();
    // The engine's rules are replaced, never merged: clear first, then add everything built from
    // the quick filter and the table rules.
    engine->clearRules();
    for (const Core::Managers::FilterRule& rule :
         GUI::Widgets::filterEngineRules(filters.quickId, filters.quickBus, filters.quickDir, filters.rules))
        engine->addRule(rule);
}

void MainWindow::compileFilterExpression(const QString& text)
{
    // A text that does not compile leaves no expression: every frame passes.
    m_filterExpression.compile(text.toStdString(), nullptr);
}

// --- databases ----------------------------------------------------------------------------------

void MainWindow::loadDatabaseFile(const QString& path)
{
    // Without an explorer, a database cannot be listed and the call is ignored.
    if (m_projectExplorer == nullptr)
        return;
    m_projectExplorer->addDatabaseFile(path);
    // The project's list is updated before the pages are refreshed, so both see the new file.
    recordDatabaseList();
    refreshDatabasesPage();
    refreshTransmitPage();
}

void MainWindow::onAddDatabase()
{
    const QString path = m_fileDialogs.openFile(
        this, tr("Add Database"), QString(),
        tr("Database Files (*.dbc *.ldf);;DBC Files (*.dbc);;LDF Files (*.ldf);;All Files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    m_projectExplorer->addDatabaseFile(path);
    recordDatabaseList();
    openDatabase(path);
    refreshTransmitPage();
}

void MainWindow::removeDatabase(const QString& path)
{
    // The path is passed on, so its saved entry is left out even though the project's list still
    // holds it.
    m_projectExplorer->removeDatabaseFile(path);
    recordDatabaseList(path);
    refreshDatabasesPage();
    refreshTransmitPage();
}

} // namespace GUI::MainWindow
