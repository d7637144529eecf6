#pragma once

#include "infrastructure/logging/LogLevel.h"
#include "infrastructure/logging/LogManager.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace BenchSupport {

// A temporary folder of this process's own, made on first use and removed when the process ends.
// It goes after the program's singletons, which are made later and so destroyed first: some of
// them save their state on the way out, and would otherwise bring the folder back. Empty when no
// folder could be made.
inline const std::string& scratchFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::error_code error;
            const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
            std::string pattern = ((error ? std::filesystem::path("/tmp") : temp) / "tarvo_bench_XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr)
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Keeps a benchmark out of the user's folders: the application-data folder (the log and every
// store below it) and Qt's settings move into the scratch folder, and the log starts there at
// `level` before anything is timed (a level above Info also keeps the log's own first line off
// the standard output, which a child run may report its figure on). Children the benchmark starts
// inherit the redirection. False when there is no scratch folder or the log cannot start in it:
// the benchmark then stops rather than write anywhere else.
inline bool useScratchFolder(Infrastructure::Logging::LogLevel level = Infrastructure::Logging::LogLevel::Info)
{
    const std::string& folder = scratchFolder();
    if (folder.empty())
        return false;
    const std::string data = folder + "/data";
    const std::string config = folder + "/config";
    ::setenv("APPDATA", data.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    LogManager& log = LogManager::getInstance();
    log.setLevel(level);
    return log.initialize();
}

// Ends the process at once, running no destructor (a child run that need not free what it
// built), after removing the scratch folder as they would have.
[[noreturn]] inline void exitLeavingNoScratch(int status)
{
    std::error_code ignored;
    if (!scratchFolder().empty())
        std::filesystem::remove_all(scratchFolder(), ignored);
    std::_Exit(status);
}

} // namespace BenchSupport
