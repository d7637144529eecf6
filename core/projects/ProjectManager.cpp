/*
 * Keeps at most one open project behind a shared pointer, together with its file path, an
 * unsaved-changes flag, a recent-files list and the path opened last, the last two stored in an
 * INI file. The INI file is read once, in the constructor; every later change reopens it, writes
 * the key and syncs. adopt is the single place where the held project changes: it unhooks the old
 * project's callbacks and routes the new one's edits to markModified and its database changes to
 * databasesChanged. Each operation that changes path, project or flag emits windowTitleChanged
 * afterwards, because windowTitle is computed from all three.
 */
#include "core/projects/ProjectManager.h"

#include "infrastructure/logging/LogManager.h"
#include "infrastructure/platform/AppDataPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Core::Managers {

namespace {

const QString kRecentProjectsKey = QStringLiteral("recentProjects");
const QString kLastOpenProjectKey = QStringLiteral("lastOpenProjectPath");

LogManager& log()
{
    return LogManager::getInstance();
}

} // namespace

ProjectManager& ProjectManager::instance()
{
    // Built on the first call, for example `<app data>/settings.ini`, and destroyed at process
    // exit, when the destructor writes the recent list back.
    static ProjectManager manager(
        QString::fromStdString(Infrastructure::Platform::applicationDataDirectory()) + QStringLiteral("/settings.ini"));
    return manager;
}

ProjectManager::ProjectManager(const QString& settingsPath, QObject* parent)
    : QObject(parent), m_settingsPath(settingsPath)
{
    // Runs before any caller can read recentProjects, so the list never contains files that were
    // already gone at startup.
    loadSettings();
    log().debug("ProjectManager initialized");
}

ProjectManager::~ProjectManager()
{
    if (m_project) {
        // The listeners capture this; another owner of the shared project could otherwise call
        // into a destroyed manager.
        m_project->setChangeListener({});
        m_project->setDatabasesListener({});
    }
    // Writes back the list as pruned at load, so missing files also disappear from the INI file.
    saveRecentProjects();
    log().debug("ProjectManager destroyed");
}

void ProjectManager::makeSettingsFolder() const
{
    // Creates the folder of the INI file and any missing parents; called before every QSettings
    // use.
    QDir().mkpath(QFileInfo(m_settingsPath).absolutePath());
}

void ProjectManager::loadSettings()
{
    makeSettingsFolder();
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    m_recentProjects.clear();
    for (const QString& path : settings.value(kRecentProjectsKey).toStringList()) {
        // Missing files are dropped and the saved order is kept; the INI file itself is only
        // rewritten on the next save.
        if (QFileInfo::exists(path)) {
            m_recentProjects.append(path);
        }
    }
    log().debug("Loaded " + std::to_string(m_recentProjects.size()) + " recent projects");
    m_lastOpenProjectPath = settings.value(kLastOpenProjectKey).toString();
    // A stale path is forgotten in memory, so the next start does not try to reopen a file that no
    // longer exists.
    if (!m_lastOpenProjectPath.isEmpty() && !QFileInfo::exists(m_lastOpenProjectPath)) {
        m_lastOpenProjectPath.clear();
    }
}

void ProjectManager::addRecentProject(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // Move-to-front with no duplicates: with [a, b, c], adding b gives [b, a, c]; when an eleventh
    // path is added, the oldest at the end falls off.
    m_recentProjects.removeAll(path);
    m_recentProjects.prepend(path);
    while (m_recentProjects.size() > kMaxRecentProjects) {
        m_recentProjects.removeLast();
    }
    saveRecentProjects();
    Q_EMIT recentProjectsChanged();
}

void ProjectManager::saveRecentProjects()
{
    makeSettingsFolder();
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(kRecentProjectsKey, m_recentProjects);
    settings.sync();
}

void ProjectManager::setLastOpenProjectPath(const QString& path)
{
    m_lastOpenProjectPath = path;
    makeSettingsFolder();
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(kLastOpenProjectKey, path);
    settings.sync();
}

void ProjectManager::adopt(std::shared_ptr<Core::Models::Project> project)
{
    if (m_project) {
        // Someone may still hold the old project; its edits no longer concern this manager.
        m_project->setChangeListener({});
        m_project->setDatabasesListener({});
    }
    m_project = std::move(project);
    if (m_project) {
        // These lambdas stay installed only while this manager holds the project; adopt and the
        // destructor clear them.
        m_project->setChangeListener([this] { markModified(); });
        m_project->setDatabasesListener([this] { Q_EMIT databasesChanged(); });
    }
    // A freshly adopted project, or none, starts with no unsaved changes.
    m_modified = false;
}

void ProjectManager::markModified()
{
    m_modified = true;
    Q_EMIT projectModified();
    Q_EMIT windowTitleChanged(windowTitle());
}

bool ProjectManager::newProject(const QString& name)
{
    // Unsaved changes are discarded after only a log warning; callers must ask the user before
    // calling this.
    if (m_project && m_modified) {
        log().warning("Creating new project while current project has unsaved changes");
    }
    adopt(std::make_shared<Core::Models::Project>(name));
    // With no path the project is untitled, and saveProject will refuse it until saveProjectAs
    // gives it one.
    m_currentPath.clear();
    log().info("New project created: " + name.toStdString());
    Q_EMIT windowTitleChanged(windowTitle());
    Q_EMIT projectOpened(QString());
    return true;
}

bool ProjectManager::openProject(const QString& path)
{
    // Preset so that both early returns report Missing; only a load failure sets Unreadable, and
    // None is set once the file has loaded.
    m_openFailure = OpenFailure::Missing;
    if (path.isEmpty()) {
        log().error("Cannot open project: empty file path");
        return false;
    }
    if (!QFileInfo::exists(path)) {
        log().error("Project file does not exist: " + path.toStdString());
        // Moved or deleted since it was listed: the entry would fail on every later click.
        if (m_recentProjects.removeAll(path) > 0) {
            saveRecentProjects();
            Q_EMIT recentProjectsChanged();
        }
        return false;
    }
    std::shared_ptr<Core::Models::Project> project = Core::Models::Project::loadFromFile(path);
    if (!project) {
        log().error("Failed to load project from: " + path.toStdString());
        m_openFailure = OpenFailure::Unreadable;
        return false;
    }
    m_openFailure = OpenFailure::None;
    // Validation problems are logged but do not stop the project from opening.
    if (!project->isValid()) {
        log().warning("Project has validation warnings:");
        for (const QString& warning : project->validate()) {
            log().warning("  - " + warning.toStdString());
        }
    }
    // Adopt first, then set the path; windowTitle reads m_currentPath, so the title is emitted
    // only after both have changed.
    adopt(std::move(project));
    m_currentPath = path;
    addRecentProject(path);
    setLastOpenProjectPath(path);
    log().info("Project opened: " + path.toStdString());
    Q_EMIT windowTitleChanged(windowTitle());
    Q_EMIT projectOpened(path);
    return true;
}

bool ProjectManager::writeProject(const QString& path)
{
    // Cleared first so that a successful save leaves lastWriteError empty; m_project must be
    // non-null, which both callers check.
    m_writeError.clear();
    if (!m_project->saveToFile(path, &m_writeError)) {
        log().error("Failed to save project to: " + path.toStdString());
        return false;
    }
    return true;
}

bool ProjectManager::saveProject()
{
    if (!m_project) {
        log().error("No project to save");
        return false;
    }
    if (m_currentPath.isEmpty()) {
        log().debug("Project has no path, need to save as");
        // Returns false without an error; callers tell this case apart with isUntitled.
        return false;
    }
    if (!writeProject(m_currentPath)) {
        return false;
    }
    // The flag clears only after the write succeeds, so a failed save keeps the asterisk.
    m_modified = false;
    Q_EMIT windowTitleChanged(windowTitle());
    Q_EMIT projectSaved(m_currentPath);
    return true;
}

bool ProjectManager::saveProjectAs(const QString& path)
{
    if (!m_project) {
        log().error("No project to save");
        return false;
    }
    if (path.isEmpty()) {
        log().error("Cannot save project: empty file path");
        return false;
    }
    if (!writeProject(path)) {
        return false;
    }
    // The new path is taken only after the write succeeds; a failed save-as keeps the old path and
    // the modified flag.
    m_currentPath = path;
    m_modified = false;
    addRecentProject(path);
    setLastOpenProjectPath(path);
    Q_EMIT windowTitleChanged(windowTitle());
    Q_EMIT projectSaved(path);
    return true;
}

bool ProjectManager::closeProject()
{
    if (!m_project) {
        // Closing when nothing is open succeeds and emits no signals.
        return true;
    }
    // Detaches the listeners and drops this manager's reference to the project.
    adopt(nullptr);
    m_currentPath.clear();
    // The next start opens nothing.
    setLastOpenProjectPath(QString());
    log().info("Project closed");
    Q_EMIT windowTitleChanged(windowTitle());
    Q_EMIT projectClosed();
    return true;
}

QString ProjectManager::windowTitle() const
{
    QString title = QStringLiteral("Tarvo Studio");
    if (!m_project) {
        return title;
    }
    title += QStringLiteral(" - ");
    // With path /p/car.tws the title ends " - car.tws"; an untitled project named "Untitled" shows
    // the translated word; any other name shows as it is. A modified project gets a trailing '*'.
    if (!m_currentPath.isEmpty()) {
        title += QFileInfo(m_currentPath).fileName();
    } else if (m_project->name().trimmed() == QLatin1String("Untitled")) {
        title += tr("Untitled");
    } else {
        title += m_project->name();
    }
    if (m_modified) {
        title += QLatin1Char('*');
    }
    return title;
}

} // namespace Core::Managers
