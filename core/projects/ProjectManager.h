#pragma once

#include "core/projects/Project.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Core::Managers {

// Owner of the open project: its file path, the unsaved-changes flag, the recently used project
// files and the project opened last, kept in a small settings file of its own.
//
// Every setter of the open project marks it modified (projectModified, then windowTitleChanged);
// new, open, save, save-as and close clear the flag. GUI thread only; no lock.
class ProjectManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRecentProjects = 10;

    // The process-wide manager, with its settings in the application-data folder.
    static ProjectManager& instance();

    // A manager keeping its recent list in the given INI file (tests use one of their own).
    explicit ProjectManager(const QString& settingsPath, QObject* parent = nullptr);
    ~ProjectManager() override;

    // Why the last open failed.
    enum class OpenFailure { None, Missing, Unreadable };

    bool newProject(const QString& name);
    bool openProject(const QString& path);
    OpenFailure lastOpenFailure() const { return m_openFailure; }
    // Why the last failed save could not write a file it created (a full disk); empty when the
    // file could not be created at all, or the last save succeeded.
    QString lastWriteError() const { return m_writeError; }
    bool saveProject();
    bool saveProjectAs(const QString& path);
    bool closeProject();

    Core::Models::Project* currentProject() const { return m_project.get(); }
    QString currentProjectPath() const { return m_currentPath; }
    QStringList recentProjects() const { return m_recentProjects; }
    bool isModified() const { return m_modified; }
    bool isUntitled() const { return m_project != nullptr && m_currentPath.isEmpty(); }
    bool hasProject() const { return m_project != nullptr; }
    QString lastOpenProjectPath() const { return m_lastOpenProjectPath; }
    QString windowTitle() const;

Q_SIGNALS:
    void projectOpened(const QString& path);
    void projectSaved(const QString& path);
    void projectClosed();
    void projectModified();
    // A database of the open project was loaded or removed, or its channels changed.
    void databasesChanged();
    void recentProjectsChanged();
    void windowTitleChanged(const QString& title);

private:
    void loadSettings();
    void addRecentProject(const QString& path);
    void saveRecentProjects();
    void setLastOpenProjectPath(const QString& path);
    void adopt(std::shared_ptr<Core::Models::Project> project);
    void markModified();
    bool writeProject(const QString& path);
    void makeSettingsFolder() const;

    QString m_settingsPath;
    std::shared_ptr<Core::Models::Project> m_project;
    QString m_currentPath;
    bool m_modified = false;
    QStringList m_recentProjects;
    QString m_lastOpenProjectPath;
    OpenFailure m_openFailure = OpenFailure::None;
    QString m_writeError;
};

} // namespace Core::Managers
