/*
 * Tests how applicationDataDirectory chooses and creates the program's data folder from APPDATA,
 * XDG_DATA_HOME and HOME. Each case sets the three variables under an EnvironmentGuard, which
 * restores their earlier values or absence when it goes out of scope, and points them into a fresh
 * scratch folder. The tests check the returned path, owner-only permissions on the folders it
 * creates, that nothing appears in the working folder, and that an existing or uncreatable folder
 * is named without being changed.
 */
#include "infrastructure/platform/AppDataPaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Infrastructure::Platform::applicationDataDirectory;

namespace {

// Sets the folder variables for one test and puts the originals back afterwards.
class EnvironmentGuard {
public:
    // An unset variable is stored as nullopt, so the destructor unsets it again rather than
    // setting it to an empty value.
    EnvironmentGuard()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : m_saved) {
            set(name, value);
        }
    }

    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    static constexpr const char* kNames[] = {"APPDATA", "XDG_DATA_HOME", "HOME"};

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

mode_t permissionsOf(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // Keeps only the permission bits, including setuid, setgid and sticky, so an owner-only folder
    // compares equal to 0700; a failed stat gives 0.
    return info.st_mode & 07777;
}

TEST(AppDataPathsTest, FolderFollowsTheEnvironmentAndIsCreatedOwnerOnly)
{
    struct Case {
        const char* name;
        std::optional<std::string> appData;     // relative to the scratch folder when not absolute
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        std::string expected;                   // below the scratch folder
        std::vector<std::string> createdOwnerOnly;
    };
    const std::vector<Case> cases = {
        {"APPDATA wins", "appdata", "xdg", "home", "appdata/TarvoStudio", {"appdata/TarvoStudio"}},
        {"APPDATA with trailing slash", "appdata/", std::nullopt, "home", "appdata/TarvoStudio", {}},
        {"APPDATA with missing parents", "deep/er/appdata", std::nullopt, "home", "deep/er/appdata/TarvoStudio",
         {"deep", "deep/er", "deep/er/appdata", "deep/er/appdata/TarvoStudio"}},
        {"empty APPDATA falls through to XDG", "", "xdg", "home", "xdg/TarvoStudio", {"xdg/TarvoStudio"}},
        {"XDG_DATA_HOME", std::nullopt, "xdg", "home", "xdg/TarvoStudio", {}},
        {"HOME", std::nullopt, std::nullopt, "home", "home/.local/share/TarvoStudio",
         {"home/.local", "home/.local/share", "home/.local/share/TarvoStudio"}},
        {"empty XDG_DATA_HOME uses HOME", std::nullopt, "", "home", "home/.local/share/TarvoStudio", {}},
        {"relative XDG_DATA_HOME is ignored", std::nullopt, "relative-xdg", "home", "home/.local/share/TarvoStudio", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentGuard guard;
        TestSupport::TemporaryFolder scratch;
        const std::string root = scratch.path() + "/";
        auto resolve = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            // Unset, empty, absolute and "relative"-prefixed values pass through unchanged. Any
            // other value goes below the scratch folder, so "appdata" becomes <scratch>/appdata
            // while "relative-xdg" stays relative.
            if (!value || value->empty() || (*value)[0] == '/' || value->rfind("relative", 0) == 0) {
                return value;
            }
            return root + *value;
        };
        EnvironmentGuard::set("APPDATA", resolve(c.appData));
        EnvironmentGuard::set("XDG_DATA_HOME", resolve(c.xdgDataHome));
        EnvironmentGuard::set("HOME", resolve(c.home));

        // Work inside the scratch folder so that anything created relative to the working
        // folder would show up there.
        const fs::path previous = fs::current_path();
        // A separate work folder inside scratch catches anything created relative to the working
        // folder.
        const std::string work = root + "work";
        fs::create_directory(work);
        fs::current_path(work);
        const std::string folder = applicationDataDirectory();
        // Restored before any expectation, so later cases and tests run from the original folder;
        // the scratch folder is removed at the end of the iteration.
        fs::current_path(previous);

        EXPECT_EQ(folder, root + c.expected);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(work)) << "nothing may be created in the working folder";
        for (const auto& created : c.createdOwnerOnly) {
            // 0700 means read, write and search for the owner only.
            EXPECT_EQ(permissionsOf(root + created), 0700u) << created;
        }
        // Asking again finds the same folder.
        EXPECT_EQ(applicationDataDirectory(), folder);
    }
}

TEST(AppDataPathsTest, ExistingFolderIsKeptWithItsContent)
{
    EnvironmentGuard guard;
    TestSupport::TemporaryFolder scratch;
    ::setenv("APPDATA", scratch.path().c_str(), 1);
    // The folder already exists with a file in it, and the call must return it without emptying
    // it.
    fs::create_directory(scratch.path() + "/TarvoStudio");
    std::ofstream(scratch.path() + "/TarvoStudio/config.ini") << "a=b\n";
    EXPECT_EQ(applicationDataDirectory(), scratch.path() + "/TarvoStudio");
    EXPECT_TRUE(fs::exists(scratch.path() + "/TarvoStudio/config.ini"));
}

TEST(AppDataPathsTest, FolderThatCannotBeCreatedIsStillNamedSoWritesBelowItFail)
{
    EnvironmentGuard guard;
    TestSupport::TemporaryFolder scratch;
    // A plain file where a folder is needed makes creation below it fail, yet the function still
    // returns that path, so later writes below it fail instead of landing elsewhere.
    const std::string blocker = scratch.path() + "/plain_file";
    std::ofstream(blocker) << "x";
    ::setenv("APPDATA", blocker.c_str(), 1);
    const std::string folder = applicationDataDirectory();
    EXPECT_EQ(folder, blocker + "/TarvoStudio");
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
