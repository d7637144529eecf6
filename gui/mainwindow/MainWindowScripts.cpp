// The window's side of scripting: the script host and its controller, the project's script list
// handed to the controller and taken back on save, the channels scripts may send on, the
// explorer's Scripts category, and the Scripts and Orchestration pages.

#include "gui/mainwindow/MainWindow.h"

#include "core/hardware/HardwareSession.h"
#include "core/projects/ProjectPaths.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/ScriptHost.h"
#include "core/services/ApplicationService.h"
#include "gui/mainwindow/CurrentProject.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/widgets/OrchestrationPanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/ScriptPanel.h"

#include <QSettings>

namespace GUI::MainWindow {

namespace {

const QString kPythonSettingKey = QStringLiteral("scripts/python");

bool darkThemeActive()
{
    return ThemeManager::instance().currentTheme() == QLatin1String("dark");
}

} // namespace

void MainWindow::setUpScripts()
{
    if (m_scriptController != nullptr)
        return;
    m_scriptHost = new Core::Scripting::ScriptHost(this, m_appService ? m_appService->getEventBus() : nullptr,
                                                   m_platformApi, this);
    m_scriptController = new ScriptController(m_scriptHost, this);
    // The interpreter the user chose on the Scripts page is the user's, not the project's.
    if (m_settings != nullptr) {
        m_scriptHost->setConfiguredPython(m_settings->value(kPythonSettingKey).toString());
        connect(m_scriptController, &ScriptController::pythonChanged, this, [this] {
            const QString python = m_scriptController->configuredPython();
            if (python.isEmpty())
                m_settings->remove(kPythonSettingKey);
            else
                m_settings->setValue(kPythonSettingKey, python);
        });
    }
    connect(m_scriptController, &ScriptController::filesChanged, this, &MainWindow::refreshExplorerScripts);
    connect(m_scriptController, &ScriptController::entryChanged, this, &MainWindow::refreshExplorerScripts);
    connect(m_scriptController, &ScriptController::listEdited, this, &MainWindow::recordScriptList);

    using GUI::Widgets::ProjectExplorer;
    connect(m_projectExplorer, &ProjectExplorer::newScriptRequested, this, [this] {
        if (auto* page = openScriptPage())
            page->newScript();
    });
    connect(m_projectExplorer, &ProjectExplorer::addScriptsRequested, this, [this] {
        if (auto* page = openScriptPage())
            page->addScripts();
    });
    connect(m_projectExplorer, &ProjectExplorer::removeScriptRequested, this, [this](const QString& path) {
        if (auto* page = openScriptPage())
            page->removeScript(path);
    });
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, [this](const QString& theme) {
        if (auto* page = pageOf<GUI::Widgets::ScriptPanel>(m_tabManager, "Scripts"))
            page->setDarkTheme(theme == QLatin1String("dark"));
    });
}

// Handing the list over runs nothing: opening a project (also one from a package or the cloud)
// never starts a script it names.
void MainWindow::applyProjectScripts()
{
    if (m_scriptController == nullptr)
        return;
    stopScriptsAndWait();
    QStringList paths;
    if (const Core::Models::Project* project = projects().currentProject()) {
        const QString projectPath = projects().currentProjectPath();
        for (const QString& stored : project->scripts())
            paths << Core::Models::resolveProjectPath(stored, projectPath);
    }
    m_scriptController->setFiles(paths);
}

void MainWindow::clearProjectScripts()
{
    if (m_scriptController == nullptr)
        return;
    stopScriptsAndWait();
    m_scriptController->setFiles({});
}

// The user added or removed a script: the project's list follows, which marks it modified.
void MainWindow::recordScriptList()
{
    Core::Models::Project* project = projects().currentProject();
    if (project == nullptr || m_scriptController == nullptr)
        return;
    project->setScripts(scriptRefs(projects().currentProjectPath()));
}

QStringList MainWindow::scriptRefs(const QString& projectPath) const
{
    QStringList stored;
    if (m_scriptController != nullptr) {
        for (const QString& path : m_scriptController->filePaths())
            stored << Core::Models::toProjectRelativePath(path, projectPath);
    }
    return stored;
}

void MainWindow::refreshExplorerScripts()
{
    if (m_projectExplorer != nullptr && m_scriptController != nullptr)
        m_projectExplorer->setScripts(m_scriptController->filePaths(), m_scriptController->runningCount());
}

void MainWindow::updateScriptChannels()
{
    if (m_scriptController == nullptr)
        return;
    QStringList names;
    if (m_hardwareSession && m_hardwareSession->isConnected()) {
        for (const Core::Hardware::ChannelRef& channel : connectedDevice().channels)
            names << channel.busType + QString::number(channel.channelIndex);
    }
    m_scriptController->setChannels(names);
}

GUI::Widgets::ScriptPanel* MainWindow::openScriptPage()
{
    if (m_tabManager == nullptr)
        return nullptr;
    openConfigTab(QStringLiteral("Scripts"));
    return pageOf<GUI::Widgets::ScriptPanel>(m_tabManager, "Scripts");
}

// A script is only shown: activating it runs nothing.
void MainWindow::onScriptActivated(const QString& path)
{
    if (auto* page = openScriptPage())
        page->selectScript(path);
}

QWidget* MainWindow::createScriptPage()
{
    auto* page = new GUI::Widgets::ScriptPanel(m_scriptController, this);
    page->setProjectFilePath([] { return projects().currentProjectPath(); });
    page->setDarkTheme(darkThemeActive());
    // Each of the page's AI buttons opens the assistant, where the user says what is wanted.
    connect(page, &GUI::Widgets::ScriptPanel::aiWriteRequested, this, &MainWindow::openAssistant);
    connect(page, &GUI::Widgets::ScriptPanel::aiModifyRequested, this, &MainWindow::openAssistant);
    connect(page, &GUI::Widgets::ScriptPanel::aiFixRequested, this, &MainWindow::openAssistant);
    return page;
}

QWidget* MainWindow::createOrchestrationPage()
{
    auto* page = new GUI::Widgets::OrchestrationPanel(m_orchestration, this);
    connect(page, &GUI::Widgets::OrchestrationPanel::rulesEdited, this, &MainWindow::recordRules);
    return page;
}

void MainWindow::applyProjectRules(const Core::Models::Project* project)
{
    if (!m_orchestration)
        return;
    while (m_orchestration->ruleCount() > 0)
        m_orchestration->removeRule(0);
    if (project != nullptr) {
        for (const Core::Scripting::OrchestrationRule& rule : project->orchestration())
            m_orchestration->addRule(rule);
    }
    if (auto* page = pageOf<GUI::Widgets::OrchestrationPanel>(m_tabManager, "Orchestration"))
        page->refresh();
}

// The user added or removed a rule: the project's rules follow, which marks it modified.
void MainWindow::recordRules()
{
    Core::Models::Project* project = projects().currentProject();
    if (project != nullptr && m_orchestration)
        project->setOrchestration(m_orchestration->rules());
}

} // namespace GUI::MainWindow
