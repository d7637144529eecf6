#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace Core::LogFiles {

// True when the path ends in `extension` (given in lower case), whatever the case of the path.
inline bool hasExtension(const std::string& path, const char* extension)
{
    const std::size_t n = std::strlen(extension);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    }
    return true;
}

} // namespace Core::LogFiles
