#include "infrastructure/platform/AppDataPaths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Infrastructure::Platform {

namespace {

const char* const kApplicationFolder = "TarvoStudio";

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

std::string homeDirectory()
{
    std::string home = environmentValue("HOME");
    if (isAbsolute(home)) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        isAbsolute(found->pw_dir ? found->pw_dir : "")) {
        return found->pw_dir;
    }
    return {};
}

bool isDirectory(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and every missing parent, each owner-only. Another thread or process may
// create the same folder at the same time, so "already there" counts as success.
bool createPrivateDirectories(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    for (size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (!part.empty() && part.back() != '/' && !isDirectory(part)) {
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    return isDirectory(path);
}

std::string stripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string applicationDataDirectory()
{
    std::string base = environmentValue("APPDATA");
    if (base.empty()) {
        // Per the XDG rules a relative XDG_DATA_HOME is invalid and is ignored.
        base = environmentValue("XDG_DATA_HOME");
        if (!isAbsolute(base)) {
            const std::string home = homeDirectory();
            if (home.empty()) {
                return {};
            }
            base = stripTrailingSlashes(home) + "/.local/share";
        }
    }
    const std::string folder = stripTrailingSlashes(base) + "/" + kApplicationFolder;
    // A folder that cannot be created is still returned: writing below it fails and the writer
    // reports that, whereas an empty result appended to would point at the root folder.
    createPrivateDirectories(folder);
    return folder;
}

} // namespace Infrastructure::Platform
