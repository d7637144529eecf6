/*
 * Runs a Python comparison script over every DBC fixture and sample file, handing it the dump
 * tool's path and a payload count, and fails when the script exits non-zero. The helpers run shell
 * commands through popen, single-quote their arguments, find an interpreter that can import
 * canmatrix and collect the .dbc files. The test is skipped when no such interpreter exists.
 */
#include "TarvoPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Collects all of the command's standard output; returns its exit code, or -1 when popen fails or
// the child did not exit normally.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single-quotes s for the shell; an embedded quote becomes '\'' (close, escaped quote, reopen), so
// a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Debian's python3-canmatrix lives in the system interpreter; another python3 may come first on PATH.
std::string findInterpreter() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        std::string out;
        if (run(std::string(candidate) + " -c 'import canmatrix.formats' 2>/dev/null", out) == 0) return candidate;
    }
    return {};
}

// A missing root adds nothing; the extension is lowercased first, so .DBC files count too.
void addDbcFiles(const std::filesystem::path& root, std::vector<std::string>& files) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file() && ext == ".dbc") files.push_back(entry.path().string());
    }
}

}  // namespace

// Message and signal definitions, and 1,000 random payloads per message, agree with canmatrix
// for every hand-made fixture and every sample file that canmatrix can load.
TEST(DbcInterop, AgreesWithCanmatrix) {
    const std::string python = findInterpreter();
    if (python.empty()) GTEST_SKIP() << "no Python interpreter with canmatrix";
    std::vector<std::string> files;
    addDbcFiles(std::filesystem::path(TARVO_FIXTURES_DIR) / "dbc", files);
    addDbcFiles(std::filesystem::path(TARVO_SAMPLES_DIR) / "dbc", files);
    // Sorting hands the script the same file order on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    std::string command = python + " " + quote(std::string(TARVO_SOURCE_DIR) + "/tests/core/databases/dbc_interop_compare.py") +
                          " " + quote(DBC_INTEROP_DUMP) + " 1000";
    for (const std::string& f : files) command += " " + quote(f);
    // Script errors are merged into the captured output, so they appear in the printed report.
    command += " 2>&1";
    std::string output;
    const int status = run(command, output);
    std::cout << output;
    EXPECT_EQ(status, 0) << "differences found; see the report above";
}
