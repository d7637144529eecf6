/*
 * Tests the process-wide LogManager through what it leaves behind: lines in
 * tarvo_bus_analyzer.log, standard output and error, and a message callback. The singleton carries
 * its state from test to test, so the fixture shuts it down, resets the level to Info and starts
 * it in a fresh folder before each test, and afterwards switches publishing off, removes the
 * callback and resets the level. Tests that need a log that has never been started run in a
 * separate process.
 */
#include "infrastructure/logging/LogManager.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using Infrastructure::Logging::LogLevel;
namespace fs = std::filesystem;
using TestSupport::readFile;

namespace {

// Splits at newlines and keeps each line containing needle; an empty needle matches every line.
std::vector<std::string> linesContaining(const std::string& text, const std::string& needle)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) {
            result.push_back(line);
        }
    }
    return result;
}

// Each test starts the log afresh in a folder of its own.
class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shut down first, because a start on a running log does no work and would keep the
        // previous test's folder.
        LogManager::getInstance().shutdown();
        LogManager::getInstance().setLevel(LogLevel::Info);
        ASSERT_TRUE(LogManager::getInstance().initialize(folder.path()));
    }

    void TearDown() override
    {
        LogManager::getInstance().publishEvents = false;
        LogManager::getInstance().setLogCallback(nullptr);
        LogManager::getInstance().setLevel(LogLevel::Info);
    }

    // Only the folder comes from initialize; the file name is fixed.
    std::string logFile() const { return folder.path() + "/tarvo_bus_analyzer.log"; }
    std::string logText() const { return readFile(logFile()); }

    TestSupport::TemporaryFolder folder;
};

TEST_F(LogManagerTest, StartWritesItsOwnLineToTheFileButNotToTheCallback)
{
    const std::string text = logText();
    // SetUp's start writes exactly one line, naming the full file path.
    EXPECT_EQ(linesContaining(text, "LogManager initialized successfully. Log file: " + logFile()).size(), 1u) << text;

    // A second start does no work, whatever folder it names.
    TestSupport::TemporaryFolder other;
    EXPECT_TRUE(LogManager::getInstance().initialize(other.path()));
    // The running log keeps its first folder, so the other folder gets no file.
    EXPECT_FALSE(fs::exists(other.path() + "/tarvo_bus_analyzer.log"));

    LogManager::getInstance().shutdown();
    std::vector<std::string> seen;
    LogManager::getInstance().setLogCallback([&](LogLevel, const std::string& m) { seen.push_back(m); });
    LogManager::getInstance().publishEvents = true;
    // The start line is written while a callback is installed and publishing is on, yet the
    // callback receives nothing.
    ASSERT_TRUE(LogManager::getInstance().initialize(folder.path()));
    EXPECT_TRUE(seen.empty());
}

TEST_F(LogManagerTest, LinesFollowThePatternAndKeepBracesAsWritten)
{
    // The braces must appear literally, not be read as format fields.
    LogManager::getInstance().info("value {} and {0} and {:x}");
    const auto lines = linesContaining(logText(), "value {");
    ASSERT_EQ(lines.size(), 1u);
    // "[date time.ms] [info] [thread] [:] message": no source location, so only the colon.
    const std::string& line = lines.front();
    ASSERT_GE(line.size(), 26u);
    EXPECT_EQ(line[0], '[');
    // '[' at 0, ten date characters at 1 to 10, a space at 11 and eight time characters at 12 to
    // 19 put the milliseconds dot at index 20.
    EXPECT_EQ(line[20], '.');
    EXPECT_NE(line.find("] [info] ["), std::string::npos) << line;
    EXPECT_NE(line.find("] [:] value {} and {0} and {:x}"), std::string::npos) << line;
}

TEST_F(LogManagerTest, LevelsMapToTheLoggerLevels)
{
    struct Case {
        LogLevel level;
        spdlog::level::level_enum mapped;
        const char* written;
    };
    // Values outside the enum, here 7 and -1, map to info and are written as [info].
    const std::vector<Case> cases = {
        {LogLevel::Debug, spdlog::level::debug, "[debug]"},
        {LogLevel::Info, spdlog::level::info, "[info]"},
        {LogLevel::Warning, spdlog::level::warn, "[warning]"},
        {LogLevel::Error, spdlog::level::err, "[error]"},
        {LogLevel::Critical, spdlog::level::critical, "[critical]"},
        {static_cast<LogLevel>(7), spdlog::level::info, "[info]"},
        {static_cast<LogLevel>(-1), spdlog::level::info, "[info]"},
    };
    // A Debug threshold lets every case, including debug, reach the file.
    LogManager::getInstance().setLevel(LogLevel::Debug);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.written);
        EXPECT_EQ(LogManager::toSpdlogLevel(c.level), c.mapped);
        // The index makes each message unique, so the search finds only this case's line in a file
        // that keeps the earlier ones.
        const std::string message = "level case " + std::to_string(i);
        LogManager::getInstance().log(c.level, message);
        const auto lines = linesContaining(logText(), message);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines.front().find(c.written), std::string::npos) << lines.front();
    }
}

TEST_F(LogManagerTest, CallbackSeesMessagesTheLevelDropsOnlyWhileSwitchedOn)
{
    std::vector<std::pair<LogLevel, std::string>> seen;
    LogManager::getInstance().setLogCallback([&](LogLevel level, const std::string& m) { seen.emplace_back(level, m); });

    // A callback is installed but publishEvents is still false, so nothing is delivered.
    LogManager::getInstance().debug("before switch");
    EXPECT_TRUE(seen.empty());

    LogManager::getInstance().publishEvents = true;
    // With publishing on, the callback also receives messages below the Info threshold, while the
    // file gets only those at or above it.
    LogManager::getInstance().debug("dropped debug");
    LogManager::getInstance().warning("kept warning");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(LogLevel::Debug, std::string("dropped debug")));
    EXPECT_EQ(seen[1], std::make_pair(LogLevel::Warning, std::string("kept warning")));
    EXPECT_TRUE(linesContaining(logText(), "dropped debug").empty());
    EXPECT_EQ(linesContaining(logText(), "kept warning").size(), 1u);

    // setLevel takes effect on a running logger at once.
    LogManager::getInstance().setLevel(LogLevel::Debug);
    LogManager::getInstance().debug("now written");
    EXPECT_EQ(linesContaining(logText(), "now written").size(), 1u);

    // An empty callback removes it.
    LogManager::getInstance().setLogCallback(nullptr);
    LogManager::getInstance().error("after removal");
    // seen stays at 3: the two earlier messages plus "now written"; the error after removal adds
    // none.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(LogManagerTest, ThrowingCallbackIsReportedAfterTheMessageWasWritten)
{
    LogManager::getInstance().setLogCallback([](LogLevel, const std::string&) { throw std::runtime_error("sink full"); });
    LogManager::getInstance().publishEvents = true;
    ::testing::internal::CaptureStderr();
    // The callback's exception must not escape: it is printed to standard error with its what()
    // text, and the line still reaches the file.
    EXPECT_NO_THROW(LogManager::getInstance().error("still written"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error publishing log event: sink full\n"), std::string::npos) << err;
    EXPECT_EQ(linesContaining(logText(), "still written").size(), 1u);
}

TEST_F(LogManagerTest, AfterShutdownMessagesGoToStandardOutputWithThePrefix)
{
    // Shutdown writes its own line to the file before closing it.
    LogManager::getInstance().shutdown();
    const std::string afterShutdown = logText();
    EXPECT_EQ(linesContaining(afterShutdown, "LogManager shutting down...").size(), 1u);

    int callbackCalls = 0;
    LogManager::getInstance().setLogCallback([&](LogLevel, const std::string&) { ++callbackCalls; });
    LogManager::getInstance().publishEvents = true;

    ::testing::internal::CaptureStdout();
    // After shutdown a message goes only to standard output, prefixed with "[LogManager] ", and
    // not to the file or the callback, even with publishing on.
    LogManager::getInstance().info("x");
    LogManager::getInstance().shutdown();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[LogManager] x\n");
    EXPECT_EQ(callbackCalls, 0);
    // No automatic restart, and the second shutdown wrote nothing.
    EXPECT_EQ(logText(), afterShutdown);

    // An explicit start works again.
    ASSERT_TRUE(LogManager::getInstance().initialize(folder.path()));
    LogManager::getInstance().info("back again");
    EXPECT_EQ(linesContaining(logText(), "back again").size(), 1u);
}

TEST_F(LogManagerTest, FolderThatCannotBeCreatedFailsTheStart)
{
    // A regular file in the path makes creating any folder below it fail.
    const std::string blocker = folder.path() + "/plain_file";
    std::ofstream(blocker) << "not a folder";
    const std::string wanted = blocker + "/logs";

    LogManager::getInstance().shutdown();
    ::testing::internal::CaptureStderr();
    // The start returns false and prints both the creation error and the path that failed.
    EXPECT_FALSE(LogManager::getInstance().initialize(wanted));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error creating log directory: "), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to create log directory: " + wanted + "\n"), std::string::npos) << err;
    // An empty path counts as a failure too.
    EXPECT_FALSE(LogManager::createLogDirectory(""));
}

TEST_F(LogManagerTest, FolderIsCreatedWithItsParents)
{
    const std::string nested = folder.path() + "/a/b/c";
    LogManager::getInstance().shutdown();
    // The missing parents a and a/b are created along with c.
    ASSERT_TRUE(LogManager::getInstance().initialize(nested));
    LogManager::getInstance().info("nested line");
    EXPECT_EQ(linesContaining(readFile(nested + "/tarvo_bus_analyzer.log"), "nested line").size(), 1u);
}

TEST_F(LogManagerTest, ExistingFileIsContinuedAndRotatesAtFiveMebibytesKeepingThree)
{
    LogManager::getInstance().info("first run line");
    LogManager::getInstance().shutdown();
    // The restart appends to the existing file, so the first run's line is still there.
    ASSERT_TRUE(LogManager::getInstance().initialize(folder.path()));
    EXPECT_EQ(linesContaining(logText(), "first run line").size(), 1u);

    // Keep the console copy of 20 MiB out of the test output.
    fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    const std::string filler(1000, 'r');
    // 21000 lines of about 1000 characters each, some 21 million bytes before prefixes, exceed
    // four files of 5242880 bytes (20971520 bytes), so the test expects the current file plus
    // three numbered backups, with the oldest data dropped.
    for (int i = 0; i < 21000; ++i) {
        LogManager::getInstance().info(filler);
    }
    fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(devNull);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        files.push_back(entry.path().filename().string());
        EXPECT_LE(fs::file_size(entry.path()), 5242880u) << entry.path();
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"tarvo_bus_analyzer.1.log", "tarvo_bus_analyzer.2.log",
                                               "tarvo_bus_analyzer.3.log", "tarvo_bus_analyzer.log"}));
}

TEST_F(LogManagerTest, IsEnabledFollowsLevelRunningStateAndListeningCallback)
{
    struct Case {
        const char* name;
        LogLevel threshold;
        bool running;
        bool callback;
        bool publish;
        LogLevel asked;
        bool expected;
    };
    // A level outside the enum counts as Info: 9 fails a Warning threshold and -3 passes an Info
    // one. A listening callback, meaning one that is installed with publishing on, enables any
    // level, and after shutdown every level is enabled because messages go to standard output.
    const std::vector<Case> cases = {
        {"below the level", LogLevel::Info, true, false, false, LogLevel::Debug, false},
        {"at the level", LogLevel::Info, true, false, false, LogLevel::Info, true},
        {"above the level", LogLevel::Warning, true, false, false, LogLevel::Critical, true},
        {"error level drops warnings", LogLevel::Error, true, false, false, LogLevel::Warning, false},
        {"unknown level counts as info", LogLevel::Warning, true, false, false, static_cast<LogLevel>(9), false},
        {"unknown level passes info", LogLevel::Info, true, false, false, static_cast<LogLevel>(-3), true},
        {"callback listening", LogLevel::Critical, true, true, true, LogLevel::Debug, true},
        {"callback switched off", LogLevel::Critical, true, true, false, LogLevel::Debug, false},
        {"switched on without callback", LogLevel::Critical, true, false, true, LogLevel::Debug, false},
        {"shut down: standard output", LogLevel::Critical, false, false, false, LogLevel::Debug, true},
    };
    LogManager& log = LogManager::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.setLevel(c.threshold);
        if (c.running) {
            ASSERT_TRUE(log.initialize(folder.path()));
        } else {
            log.shutdown();
        }
        if (c.callback) {
            log.setLogCallback([](LogLevel, const std::string&) {});
        } else {
            log.setLogCallback(nullptr);
        }
        log.publishEvents = c.publish;
        EXPECT_EQ(log.isEnabled(c.asked), c.expected);
    }
    // The last case shut the log down, so it is started again for TearDown and the next test.
    ASSERT_TRUE(log.initialize(folder.path()));
}

TEST_F(LogManagerTest, CallbackIsWithdrawnOnlyByTheTokenThatInstalledIt)
{
    LogManager& log = LogManager::getInstance();
    std::vector<std::string> first;
    std::vector<std::string> second;
    // Token 0 never matches, and installing an empty callback returns 0.
    EXPECT_FALSE(log.clearLogCallback(0)) << "nothing installed";
    EXPECT_EQ(log.installLogCallback(nullptr), 0u);

    // Each install replaces the current callback and returns a new nonzero token.
    const std::uint64_t firstToken = log.installLogCallback([&](LogLevel, const std::string& m) { first.push_back(m); });
    const std::uint64_t secondToken =
        log.installLogCallback([&](LogLevel, const std::string& m) { second.push_back(m); });
    ASSERT_NE(firstToken, 0u);
    ASSERT_NE(secondToken, 0u);
    ASSERT_NE(firstToken, secondToken);
    log.publishEvents = true;

    // The first owner has been replaced: its withdrawal leaves the second callback listening.
    EXPECT_FALSE(log.clearLogCallback(firstToken));
    EXPECT_TRUE(log.publishEvents.load());
    log.info("to the second");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"to the second"});

    // The current owner's withdrawal removes the callback and also switches publishEvents off.
    EXPECT_TRUE(log.clearLogCallback(secondToken));
    EXPECT_FALSE(log.publishEvents.load());
    EXPECT_FALSE(log.clearLogCallback(secondToken)) << "a second withdrawal finds nothing of its own";
    // With publishing on but no callback, nothing is delivered.
    log.publishEvents = true;
    log.warning("to nobody");
    EXPECT_EQ(second.size(), 1u);

    // setLogCallback takes the place of a token's callback too.
    const std::uint64_t third = log.installLogCallback([&](LogLevel, const std::string& m) { first.push_back(m); });
    // setLogCallback also makes the replaced callback's token stale.
    log.setLogCallback([&](LogLevel, const std::string& m) { second.push_back(m); });
    EXPECT_FALSE(log.clearLogCallback(third));
    log.error("after replacement");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.back(), "after replacement");

    // An empty install clears whatever was there; its token 0 owns nothing.
    EXPECT_EQ(log.installLogCallback(nullptr), 0u);
    EXPECT_FALSE(log.clearLogCallback(0));
    log.error("gone");
    EXPECT_EQ(second.back(), "after replacement");
}

// These run in a fresh process each: the start is retried only before any shutdown.
class LogManagerFreshProcessTest : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for each EXPECT_EXIT, so the block runs in a
    // process where the log has never been started or shut down.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LogManagerFreshProcessTest, EveryMessageRetriesAFailingStartThenFallsBackToStandardOutput)
{
    TestSupport::TemporaryFolder folder;
    const std::string blocker = folder.path() + "/plain_file";
    std::ofstream(blocker) << "not a folder";
    EXPECT_EXIT(
        {
            ::setenv("APPDATA", blocker.c_str(), 1);
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            LogManager::getInstance().info("one");
            LogManager::getInstance().info("two");
            const std::string err = ::testing::internal::GetCapturedStderr();
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string failed = "Failed to create log directory: " + blocker + "/TarvoStudio/logs\n";
            const bool retried = linesContaining(err, "Failed to create log directory: ").size() == 2 &&
                                 err.find(failed) != std::string::npos &&
                                 linesContaining(err, "Error creating log directory: ").size() == 2;
            std::fprintf(stderr, "%s|%s", err.c_str(), out.c_str());
            std::error_code ignored;
            fs::remove_all(folder.path(), ignored);
            std::_Exit(retried && out == "[LogManager] one\n[LogManager] two\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LogManagerFreshProcessTest, FirstMessageStartsTheLogInTheApplicationDataFolder)
{
    TestSupport::TemporaryFolder folder;
    // The first message, with no initialize before it, starts the log in TarvoStudio/logs below
    // APPDATA.
    EXPECT_EXIT(
        {
            ::setenv("APPDATA", folder.path().c_str(), 1);
            LogManager::getInstance().warning("started on first use");
            const std::string text = readFile(folder.path() + "/TarvoStudio/logs/tarvo_bus_analyzer.log");
            std::error_code ignored;
            fs::remove_all(folder.path(), ignored);
            std::_Exit(linesContaining(text, "started on first use").size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
