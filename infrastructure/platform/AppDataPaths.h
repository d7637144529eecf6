#pragma once

#include <string>

namespace Infrastructure::Platform {

// The one folder every store of the application writes below: "$APPDATA/TarvoStudio" when
// APPDATA is set and not empty (lets tests redirect everything), else
// "$XDG_DATA_HOME/TarvoStudio", else "~/.local/share/TarvoStudio". Missing folders are created
// with mode 0700. Never the working folder: when no absolute home folder can be found the result
// is an empty string. A folder that cannot be created is still returned; writing below it fails.
std::string applicationDataDirectory();

} // namespace Infrastructure::Platform
