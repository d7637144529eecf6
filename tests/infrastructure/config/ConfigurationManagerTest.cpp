#include "infrastructure/config/ConfigurationManager.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using Infrastructure::Config::ConfigurationManager;
using Level = Infrastructure::Logging::LogLevel;
using TestSupport::readFile;
using TestSupport::writeFile;

TEST(ConfigurationFile, ParsesLines)
{
    using Map = std::unordered_map<std::string, std::string>;
    struct Case {
        const char* what;
        const char* text;
        Map expected;
    };
    const Case cases[] = {
        {"section and trimmed entry", "[Bus]\n  bitrate = 500000 \n", {{"Bus:bitrate", "500000"}}},
        {"value keeps later equals and hashes", "name=a=b # c\n", {{"name", "a=b # c"}}},
        {"comments and lines without equals", "  # word\n; note\nkey;value\n", {}},
        {"bracket without closing bracket is an entry", "[Bus=x\n", {{"[Bus", "x"}}},
        {"empty header resets section", "[S]\na=1\n[]\nb=2\n", {{"S:a", "1"}, {"b", "2"}}},
        {"carriage returns and tabs", "[S]\r\n\tk\t=\tv\t\r\n", {{"S:k", "v"}}},
        {"section name untrimmed", "[ S ]\nk=v\n", {{" S :k", "v"}}},
        {"later entry replaces earlier", "k=1\nk=2\n", {{"k", "2"}}},
        {"keys are case-sensitive", "K=1\nk=2\n", {{"K", "1"}, {"k", "2"}}},
        {"empty value", "k=\n", {{"k", ""}}},
        {"last line without line end", "[S]\nk=v", {{"S:k", "v"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConfigurationManager::parse(c.text), c.expected);
    }
}

TEST(ConfigurationFile, WritesSortedSections)
{
    const std::unordered_map<std::string, std::string> values{
        {"Z:b", "2"}, {"Z:a", "1"}, {"k", "v"}, {"a:b", "x"}, {"Z:B", "3"}};
    EXPECT_EQ(ConfigurationManager::serialize(values), "k=v\n\n[Z]\nB=3\na=1\nb=2\n\n[a]\nb=x\n\n");
    EXPECT_EQ(ConfigurationManager::serialize({}), "");
    // What is written reads back the same.
    EXPECT_EQ(ConfigurationManager::parse(ConfigurationManager::serialize(values)), values);

    // Stored keys of every shape the reader can produce survive a write and a second read.
    const char* const texts[] = {
        ":k=1\nk=2\n",                // a bare key beginning with a colon beside the plain one
        "=e\n[S]\n=v\n",             // empty keys, bare and in a section
        "a:b=1\n[a]\nc=2\n",         // a bare key with a colon joins the section it names
        "[x:y]\nk=v\n[ S ]\nk=w\n", // colons and blanks in section names
        "[a]=x\n",                     // a bracketed key that is not a header
        "[a:b=c]\nk=v\n",             // split at its first colon the key would hold "="
        "[a:;b]\nk=v\n[a:#b]\nk=w\n", // ... or begin a comment
        "[a:[b]\nc=d]\n",             // ... or make the line a header
        "x:[y=z]\n",                   // a bare key that only reads back before any section
        "[s]\nk\r=\rv\n",             // carriage returns inside the line
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto read = ConfigurationManager::parse(text);
        std::vector<std::string> unwritable;
        EXPECT_EQ(ConfigurationManager::parse(ConfigurationManager::serialize(read, &unwritable)), read);
        EXPECT_TRUE(unwritable.empty());
    }
    EXPECT_EQ(ConfigurationManager::serialize(ConfigurationManager::parse("[a:b=c]\nk=v\n")), "[a:b=c]\nk=v\n\n");
}

TEST(ConfigurationFile, OrdinaryFilesAreWrittenBackByteForByte)
{
    const std::string text = "k=v\nname=a=b # c\n\n[Bus]\nbitrate=500000\nmode=fd\n\n[UI]\ntheme=dark\n\n[a]\nb=x\n\n";
    EXPECT_EQ(ConfigurationManager::serialize(ConfigurationManager::parse(text)), text);
}

// Random files over the characters that matter to the grammar: whatever is read is written so
// that it reads back the same.
TEST(ConfigurationFile, AnyFileReadsBackAsWritten)
{
    static constexpr char kAlphabet[] = {'a', 'b', ':', '=', '[', ']', '#', ';', ' ', '\t', '\r', '\n', '\n'};
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
    std::uniform_int_distribution<int> size(0, 60);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = size(random); i > 0; --i)
            text += kAlphabet[pick(random)];
        const auto read = ConfigurationManager::parse(text);
        std::vector<std::string> unwritable;
        const std::string written = ConfigurationManager::serialize(read, &unwritable);
        ASSERT_EQ(ConfigurationManager::parse(written), read) << "file: " << ::testing::PrintToString(text)
                                                              << "\nwritten: " << ::testing::PrintToString(written);
        ASSERT_TRUE(unwritable.empty()) << ::testing::PrintToString(text);
    }
}

TEST(ConfigurationFile, EntriesTheFileCannotHoldAreNamed)
{
    const std::unordered_map<std::string, std::string> values{{"a\nb", "1"}, {"S:k", " padded"}, {"fine", "1"}};
    std::vector<std::string> unwritable;
    EXPECT_EQ(ConfigurationManager::serialize(values, &unwritable), "fine=1\n\n");
    std::sort(unwritable.begin(), unwritable.end());
    EXPECT_EQ(unwritable, (std::vector<std::string>{"S:k", "a\nb"}));
}

TEST(ConfigurationFile, LoadOnceAndWriteBackAtDestruction)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/config.ini";
    writeFile(path, "# hand written\n[Z]\nb=2\na=1\n\nk=v\n");
    TestSupport::LogCapture log;
    {
        ConfigurationManager store;
        ASSERT_TRUE(store.load(path));
        EXPECT_TRUE(log.contains(Level::Info, "Configuration loaded from: " + path));
        EXPECT_EQ(store.value("Z:a"), std::optional<std::string>("1"));
        EXPECT_EQ(store.value("Z:k"), std::optional<std::string>("v"));
        // A second load is answered from memory.
        writeFile(path, "other=1\n");
        EXPECT_TRUE(store.load(path));
        EXPECT_FALSE(store.value("other").has_value());
    }
    EXPECT_EQ(readFile(path), "[Z]\na=1\nb=2\nk=v\n\n");
    EXPECT_TRUE(log.contains(Level::Info, "Configuration saved to: " + path));
}

TEST(ConfigurationFile, MissingFileIsCreatedEmptyInNewFolder)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/nested/deeper/config.ini";
    TestSupport::LogCapture log;
    {
        ConfigurationManager store;
        EXPECT_TRUE(store.load(path));
        EXPECT_TRUE(log.contains(Level::Info, "Configuration file not found, will create: " + path));
        EXPECT_TRUE(std::filesystem::is_directory(dir.path().toStdString() + "/nested/deeper"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // No temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString() + "/nested/deeper"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(ConfigurationFile, FailedLoadSavesNothing)
{
    QTemporaryDir dir;
    const std::string blocker = dir.path().toStdString() + "/file";
    writeFile(blocker, "x");
    const std::string path = blocker + "/config.ini"; // parent is a file
    TestSupport::LogCapture log;
    {
        ConfigurationManager store;
        EXPECT_FALSE(store.load(path));
        EXPECT_FALSE(store.isLoaded());
        bool reported = false;
        for (const auto& [level, line] : log.lines())
            reported |= level == Level::Error && line.rfind("Failed to initialize ConfigurationManager: ", 0) == 0;
        EXPECT_TRUE(reported);
    }
    EXPECT_EQ(readFile(blocker), "x");

    // A folder where the file should be cannot be opened for reading.
    const std::string folderPath = dir.path().toStdString() + "/config_dir";
    std::filesystem::create_directory(folderPath);
    log.reset();
    ConfigurationManager store;
    EXPECT_FALSE(store.load(folderPath));
    EXPECT_TRUE(log.contains(Level::Error, "Failed to open config file: " + folderPath));
}

TEST(ConfigurationFile, FailedSaveLeavesOldFileWhole)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/config.ini";
    std::string original = "[Big]\n";
    for (int i = 0; i < 200; ++i)
        original += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    writeFile(path, original);

    // The child loads the file and saves it under a file-size limit far below its size, so
    // the write fails part-way (the limit also holds for the superuser).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LogManager::getInstance().shutdown(); // keep the log file out of the size limit
        ConfigurationManager store;
        if (!store.load(path))
            _exit(2);
        TestSupport::FileSizeLimit limit(100);
        store.save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), original);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "temporary file left behind";
}

TEST(ConfigurationFile, ChangeCallbackTokens)
{
    ConfigurationManager store;
    int firstCalls = 0;
    const auto first = store.setChangeCallback([&](const auto&) { ++firstCalls; });
    const auto second = store.setChangeCallback([](const auto&) {});
    EXPECT_NE(first, second);
    // The first owner may not withdraw the callback that replaced its own.
    EXPECT_FALSE(store.clearChangeCallback(first));
    EXPECT_TRUE(store.clearChangeCallback(second));
    EXPECT_FALSE(store.clearChangeCallback(second));
    EXPECT_EQ(firstCalls, 0);
}

TEST(ConfigurationFile, DefaultPathIsInApplicationDataFolder)
{
    const std::string path = ConfigurationManager::defaultPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/TarvoStudio/config.ini"), std::string::npos);
}
