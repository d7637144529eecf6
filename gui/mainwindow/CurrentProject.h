#pragma once

#include "core/projects/Project.h"
#include "core/projects/ProjectManager.h"

namespace GUI::MainWindow {

// The project the window works on: one manager for the whole program.
inline Core::Managers::ProjectManager& projects()
{
    return Core::Managers::ProjectManager::instance();
}

} // namespace GUI::MainWindow
