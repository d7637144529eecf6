#pragma once

#include "core/projects/ProjectManager.h"

#include <QObject>

#include <memory>

namespace Core::Managers {

// Hands the open project's DBC databases to the signal decoder on the receive threads. The
// project's maps belong to the GUI thread; this keeps an immutable snapshot of them that it
// renews whenever a project is opened or closed and whenever a database is loaded, removed or
// given other channels, so a database that is gone stops decoding at once.
//
// Threads: renewing runs on the manager's (GUI) thread; `current` may be called from any thread
// and returns the snapshot that was current at that moment (the store's one mutex is held only to
// swap or copy the pointer).
class DecoderDatabaseFeed : public QObject {
    Q_OBJECT

public:
    explicit DecoderDatabaseFeed(ProjectManager& projects, QObject* parent = nullptr);

    // Never null; empty while no project is open.
    std::shared_ptr<const Core::Services::DatabaseSnapshot> current() const { return m_store.current(); }

    // Builds and publishes a snapshot of the current project's DBC databases.
    void refresh();

private:
    ProjectManager& m_projects;
    Core::Services::DatabaseSnapshotStore m_store;
};

} // namespace Core::Managers
