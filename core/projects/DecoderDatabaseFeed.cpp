/*
 * Rebuilds the published snapshot from whichever project the manager has open, once at
 * construction and again on each of the manager's three signals, so receive threads never keep
 * decoding with a stale database list.
 */
#include "core/projects/DecoderDatabaseFeed.h"

namespace Core::Managers {

DecoderDatabaseFeed::DecoderDatabaseFeed(ProjectManager& projects, QObject* parent)
    : QObject(parent), m_projects(projects)
{
    connect(&projects, &ProjectManager::projectOpened, this, &DecoderDatabaseFeed::refresh);
    connect(&projects, &ProjectManager::projectClosed, this, &DecoderDatabaseFeed::refresh);
    connect(&projects, &ProjectManager::databasesChanged, this, &DecoderDatabaseFeed::refresh);
    refresh();
}

void DecoderDatabaseFeed::refresh()
{
    const Core::Models::Project* project = m_projects.currentProject();
    m_store.publish(project != nullptr ? project->dbcSnapshot() : nullptr);
}

} // namespace Core::Managers
