#pragma once

#include <QString>

namespace Core::Models {

// Files a project refers to are stored relative to the project file's folder when they lie in it
// or below, so a project folder can be moved or packed as a whole. Both take the path of the
// project file itself, not its folder.

// The form to store: relative when inside the project folder, else absolute and cleaned; the path
// unchanged when either argument is empty (an unsaved project).
QString toProjectRelativePath(const QString& path, const QString& projectFile);

// An absolute, cleaned path; empty for an empty stored path.
QString resolveProjectPath(const QString& storedPath, const QString& projectFile);

} // namespace Core::Models
