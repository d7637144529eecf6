// Crashes a helper program in every way the handler catches and reads what it left behind.
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::TemporaryFolder;

namespace {

// Outcome of one helper run: the raw waitpid status and everything the helper wrote to stdout.
struct HelperRun {
    int status = 0;
    std::string output;
};

// Runs the helper with its stdout in a pipe; a helper still running after 20 s is killed,
// which shows as a signal the expectations do not allow.
HelperRun runHelper(const std::string& folder, const std::string& version, const std::string& mode)
{
    HelperRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    // The child sends stdout into the pipe and runs the helper with folder, version and mode; exit
    // code 127 means execv failed.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        const char* argv[] = {TARVO_CRASH_HELPER, folder.c_str(), version.c_str(), mode.c_str(), nullptr};
        ::execv(TARVO_CRASH_HELPER, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The deadline bounds only the reading loop; polling every 100 ms lets it be checked even
    // while the helper is silent.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd readable{pipeEnds[0], POLLIN, 0};
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        // read returns 0 once every writer has closed the pipe, normally when the helper has
        // ended, and that ends the loop.
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    // A helper that has not yet ended is killed and then waited for, so the status describes a
    // finished process.
    if (::waitpid(child, &run.status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &run.status, 0);
    }
    return run;
}

// Turns a status into readable text for failure messages, such as "exit code 3".
std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Fields parsed out of the report's JSON line by the regex in onlyReport.
struct Report {
    std::string line;
    std::string id;
    std::string version;
    std::string code;
    std::string module;
    std::string offset;
    std::string occurredAt;
};

// The one report a crash leaves: "<id>.json" and "<id>.dmp", the line holding exactly the six
// members in their order.
std::optional<Report> onlyReport(const TemporaryFolder& folder)
{
    // The entries are expected with the dump listed before the metadata file.
    const std::vector<std::string> entries = folder.entries();
    EXPECT_EQ(entries.size(), 2u);
    if (entries.size() != 2)
        return std::nullopt;
    // The id is everything before the first dot of the first entry.
    const std::string id = entries[0].substr(0, entries[0].find('.'));
    EXPECT_EQ(entries[0], id + ".dmp");
    EXPECT_EQ(entries[1], id + ".json");
    Report report;
    report.line = TestSupport::readFile(folder.file(id + ".json"));
    // The id is 32 lowercase hex digits, the text fields hold no quote or backslash, the offset is
    // lowercase hex without leading zeros, and occurredAt is UTC with milliseconds; the line ends
    // with one newline.
    static const std::regex shape(
        R"re(\{"reportId":"([0-9a-f]{32})","appVersion":"([^"\\]*)","exceptionCode":"([^"\\]*)",)re"
        R"re("faultModule":"([^"\\]*)","faultOffset":"(0x(?:0|[1-9a-f][0-9a-f]*))",)re"
        R"re("occurredAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"\}\n)re");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(report.line, match, shape)) << report.line;
    // A failed match leaves match empty; the failed expectation above already shows the line.
    if (match.empty())
        return std::nullopt;
    report.id = match[1];
    report.version = match[2];
    report.code = match[3];
    report.module = match[4];
    report.offset = match[5];
    report.occurredAt = match[6];
    EXPECT_EQ(report.id, id);
    // The whole line, newline included, must fit in 767 bytes.
    EXPECT_LE(report.line.size(), 767u);
    return report;
}

unsigned long long offsetValue(const std::string& text)
{
    // Base 16 lets stoull accept the leading 0x, so "0x1a" gives 26.
    return std::stoull(text, nullptr, 16);
}

} // namespace

// Signal crashes must end the process by that same signal and the others with exit code 3; each
// leaves exactly one report and one dump.
TEST(CrashHandler, EachCrashLeavesOneReportAndEndsTheProcessAsItShould)
{
    const std::string helper = std::filesystem::path(TARVO_CRASH_HELPER).filename().string();
    const std::string version40(40, '7');
    struct Case {
        const char* mode;
        std::string version;
        int signal;                // 0: exit code 3
        const char* code;
        std::string module;        // "unknown" for the reason texts
    };
    const Case cases[] = {
        {"segv", "1.7.0", SIGSEGV, "C0000005", helper},
        {"segv-library", "1.7.0", SIGSEGV, "C0000005", "libc.so.6"},
        {"stack-overflow", "1.7.0", SIGSEGV, "C0000005", helper},
        {"stack-overflow-thread", "1.7.0", SIGSEGV, "C0000005", helper},
        {"fpe", "1.7.0", SIGFPE, "C0000094", helper},
        {"ill", "1.7.0", SIGILL, "C000001D", helper},
        {"bus", "1.7.0", SIGBUS, "C0000006", helper},
        {"terminate", "1.7.0", 0, "TERMINATE", "unknown"},
        {"uncaught", "1.7.0", 0, "TERMINATE", "unknown"},
        {"abort", "1.7.0", 0, "ABORT", "unknown"},
        {"purecall", "1.7.0", 0, "PURECALL", "unknown"},
        {"terminate", version40, 0, "TERMINATE", "unknown"},
        {"terminate", "v\"2\\beta", 0, "TERMINATE", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.version);
        TemporaryFolder folder;
        // One millisecond of slack on each side, since occurredAt is cut to milliseconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const HelperRun run = runHelper(folder.path(), c.version, c.mode);
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << describe(run.status);
        } else {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) << describe(run.status);
        }

        const std::optional<Report> report = onlyReport(folder);
        if (!report)
            continue;
        // The version is cut to 32 characters, so forty 7s become thirty-two, and each quote and
        // backslash is written as an underscore: v"2\beta becomes v_2_beta.
        const std::string expectedVersion = c.version == version40 ? std::string(32, '7')
            : c.version == "1.7.0"                                  ? c.version
                                                                    : "v_2_beta";
        EXPECT_EQ(report->version, expectedVersion);
        EXPECT_EQ(report->code, c.code);
        EXPECT_EQ(report->module, c.module);
        // Only signal crashes have a fault address; the reason texts report 0x0.
        if (c.signal != 0)
            EXPECT_NE(offsetValue(report->offset), 0u) << report->line;
        else
            EXPECT_EQ(report->offset, "0x0");
        const QDateTime occurredAt = QDateTime::fromString(QString::fromStdString(report->occurredAt), Qt::ISODateWithMs);
        EXPECT_TRUE(occurredAt.isValid() && occurredAt >= before && occurredAt <= after) << report->occurredAt;

        // The dump must hold a backtrace with at least one frame in the helper, and a module list.
        const std::string dump = TestSupport::readFile(folder.file(report->id + ".dmp"));
        EXPECT_NE(dump.find("Backtrace:\n"), std::string::npos);
        EXPECT_NE(dump.find("\nModules:\n"), std::string::npos);
        EXPECT_NE(dump.find(helper + "("), std::string::npos) << "no frame of the helper in the backtrace";
    }
}

TEST(CrashHandler, FaultOffsetPointsIntoTheFaultingFunction)
{
    TemporaryFolder folder;
    const HelperRun run = runHelper(folder.path(), "1.7.0", "segv");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << describe(run.status);
    // The helper prints where its faulting function starts, as hex that is compared directly with
    // the report's offset.
    static const std::regex printed(R"(function-offset ([0-9a-f]+)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.output, match, printed)) << run.output;
    const unsigned long long functionStart = std::stoull(match[1], nullptr, 16);
    const std::optional<Report> report = onlyReport(folder);
    ASSERT_TRUE(report);
    const unsigned long long offset = offsetValue(report->offset);
    // The fault must lie within the first 64 bytes of that function.
    EXPECT_GE(offset, functionStart);
    EXPECT_LT(offset, functionStart + 64) << report->offset;
}

TEST(CrashHandler, TwoThreadsCrashingAtOnceLeaveOneReport)
{
    // Repeated five times because the two crashes need not meet the same way on every run.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        TemporaryFolder folder;
        const auto start = std::chrono::steady_clock::now();
        const HelperRun run = runHelper(folder.path(), "1.7.0", "two-threads");
        // The writer ends the process; the second thread's wait does not hold it up.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << describe(run.status);
        const std::optional<Report> report = onlyReport(folder);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->code, "C0000005");
    }
}

TEST(CrashHandler, ReportIdsDifferFromRunToRun)
{
    TemporaryFolder first;
    TemporaryFolder second;
    // Same mode and version in separate folders, so only the id can tell the two reports apart.
    runHelper(first.path(), "1.7.0", "abort");
    runHelper(second.path(), "1.7.0", "abort");
    const std::optional<Report> a = onlyReport(first);
    const std::optional<Report> b = onlyReport(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
}

namespace {

// A folder path of exactly length characters below root, made of names the system accepts.
std::string pathOfLength(const std::string& root, std::size_t length)
{
    // Each round adds "/" and a run of d's; no name is longer than 200 characters.
    std::string path = root;
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;
        // Never leave a single character for the next round: it would have to be a bare "/".
        const std::size_t part = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
        path += "/" + std::string(part, 'd');
    }
    return path;
}

} // namespace

TEST(CrashHandler, Installation)
{
    TemporaryFolder root;
    TestSupport::writeFile(root.file("file"), "x");
    // Folder, "/", the 32-digit id and 6 more characters must stay below PATH_MAX.
    const std::size_t longest = PATH_MAX - 1 - 1 - 32 - 6;
    struct Case {
        const char* what;
        std::string folder;
        bool installed;
    };
    // With Linux's PATH_MAX of 4096, longest is 4056, and the helper must build exactly that
    // length.
    ASSERT_EQ(pathOfLength(root.path(), longest).size(), longest);
    // The install mode exits 0 when the handler was installed and 1 when it was refused; the empty
    // name and the path one character too long are refused.
    const Case cases[] = {
        {"missing parents are made", root.file("a/b/crashes"), true},
        {"a file stands in the way", root.file("file/crashes"), false},
        {"longest folder path", pathOfLength(root.path(), longest), true},
        {"one character more", pathOfLength(root.path(), longest + 1), false},
        {"empty folder name", "", false},
    };
    for (const Case& c : cases) {
        const HelperRun run = runHelper(c.folder, "1.7.0", "install");
        ASSERT_TRUE(WIFEXITED(run.status)) << c.what << ": " << describe(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), c.installed ? 0 : 1) << c.what;
        if (c.installed) {
            // An installed handler creates the folder but writes nothing into it until a crash.
            EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.what;
            EXPECT_TRUE(std::filesystem::is_empty(c.folder)) << c.what << ": files written without a crash";
        }
    }
    // The file standing in the way is left as it was.
    EXPECT_EQ(TestSupport::readFile(root.file("file")), "x");
}
