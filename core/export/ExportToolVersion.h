#pragma once

#include <string>

namespace Core::Services {

// The application's version text, as the files an export writes name their tool. Kept apart
// from the writers: Qt's application header defines keywords that clash with member names.
std::string exportToolVersion();

} // namespace Core::Services
