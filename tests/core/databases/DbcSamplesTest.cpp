/*
 * Loads every DBC file found under the samples directory and checks that it parses with no
 * unexpected log lines, that each BO_ line becomes one message, and that each signal decodes and
 * re-encodes over random data. A second test loads three Windows-1252 sample files and checks that
 * non-ASCII text in units, comments and value descriptions arrives as the expected Unicode
 * characters. Both tests skip when the sample files are absent.
 */
#include "TarvoPaths.h"
#include "core/databases/DbcParser.h"
#include "core/databases/SignalCodec.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <random>

using namespace Core::Services;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Returns an empty list when the sample directory does not exist, so the caller can skip instead
// of failing.
std::vector<std::filesystem::path> sampleDbcFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = std::filesystem::path(TARVO_SAMPLES_DIR) / "dbc";
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        // The extension is lowercased so that files ending in ".DBC" are picked up as well.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file() && ext == ".dbc") files.push_back(entry.path());
    }
    // Sorting fixes the order of the files, so the shared random generator hands each file the
    // same bytes on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Counts lines whose first non-blank text starts with prefix. With prefix "BO_ ", a line "  BO_
// 100 X: 8 N" counts, but "BO_TX_BU_ ..." does not, because of the trailing space.
size_t countLines(const std::filesystem::path& path, const std::string& prefix) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

}  // namespace

// Every real-world file loads, and every statement in it is read: the only warnings left are
// about what the files themselves lack (a value description for a signal no message has, a file
// without messages). Any other warning or error is listed and fails the test.
TEST(DbcSamples, EveryFileLoads) {
    const auto files = sampleDbcFiles();
    if (files.empty()) GTEST_SKIP() << "no sample DBC files";
    // A fixed seed keeps the random frame data repeatable across runs.
    std::mt19937 rng(7);
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        LogCapture log;
        DbcParser parser;
        ASSERT_TRUE(parser.parseFile(path.string())) << parser.lastError();
        const DbcDatabase& db = parser.database();

        // Each BO_ statement should yield exactly one message, which the count below compares
        // against.
        const size_t messageLines = countLines(path, "BO_ ");
        std::vector<std::string> unexpected = log.texts(Level::Error);
        for (const std::string& line : log.texts(Level::Warning)) {
            // Only these two warnings are tolerated; rfind at position 0 tests for the prefix.
            if (line.rfind("DbcParser: VAL_ referenced unknown signal ", 0) == 0) continue;
            if (line == "DbcParser: No messages found in DBC content") continue;
            unexpected.push_back(line);
        }
        for (const std::string& line : unexpected) std::cout << path.filename().string() << ": " << line << "\n";
        EXPECT_TRUE(unexpected.empty());
        EXPECT_EQ(db.messages.size(), messageLines);

        // Decode and encode every signal over random data of the message's length and of 64 bytes.
        for (const DbcMessage& m : db.messages) {
            for (size_t size : {size_t(m.dlc), size_t(64)}) {
                std::vector<uint8_t> data(size);
                for (auto& b : data) b = uint8_t(rng());
                for (const DbcSignal& s : m.signals) {
                    const double v = decodeSignal(s, data);
                    std::vector<uint8_t> copy = data;
                    encodeSignal(s, v, copy);
                    // The exact byte round trip is checked only for signals of at most 53 bits
                    // with valueType 0, factor 1 and offset 0, because a double holds integers up
                    // to 2^53 exactly. Other signals are still decoded and encoded, so a crash
                    // would show up, but their bytes are not compared.
                    if (s.bitLength <= 53 && s.valueType == 0 && s.factor != 0 && (s.factor == 1 && s.offset == 0)) {
                        EXPECT_EQ(copy, data) << m.name << "." << s.name;
                    }
                }
            }
            if (m.isPlaceholder) continue;
            // Placeholder messages are skipped. Only the id is compared, because a duplicated id
            // may resolve to another message with the same id.
            const DbcMessage* found = db.findMessage(m.id, m.isExtended);
            ASSERT_NE(found, nullptr) << m.name;
            EXPECT_EQ(found->id, m.id);
        }
    }
}

// Files saved as Windows-1252 keep their degree signs and umlauts.
TEST(DbcSamples, WindowsCodePageText) {
    const std::filesystem::path root = std::filesystem::path(TARVO_SAMPLES_DIR) / "dbc" / "cantools";
    if (!std::filesystem::exists(root / "vehicle.dbc")) GTEST_SKIP() << "no sample DBC files";
    // The database is returned by value because the parser it belongs to goes out of scope.
    const auto load = [&](const char* name) {
        DbcParser parser;
        EXPECT_TRUE(parser.parseFile((root / name).string()));
        return parser.database();
    };
    const DbcDatabase abs = load("abs.dbc");
    const DbcSignal* yaw = nullptr;
    for (const DbcMessage& m : abs.messages) {
        for (const DbcSignal& s : m.signals) {
            if (s.name == "Yaw_Rate") yaw = &s;
        }
    }
    ASSERT_NE(yaw, nullptr);
    EXPECT_EQ(yaw->unit, "\u00b0/s");

    const DbcDatabase vehicle = load("vehicle.dbc");
    EXPECT_EQ(std::count_if(vehicle.messages.begin(), vehicle.messages.end(),
                            [](const DbcMessage& m) { return m.isExtended; }),
              217);
    // The mask keeps the low 29 bits, the width of an extended CAN identifier, which drops the
    // flag bit the DBC stores on extended ids.
    const DbcMessage* ins = vehicle.findMessage(2304278818u & 0x1FFFFFFFu, true);
    ASSERT_NE(ins, nullptr);
    bool found = false;
    for (const DbcSignal& s : ins->signals) {
        // If several signals share this name, the last one decides the result.
        if (s.name == "INS_Heading_2") found = s.comment.find("0 - 360\u00b0, the direction") != std::string::npos;
    }
    EXPECT_TRUE(found);

    const DbcDatabase choices = load("choices.dbc");
    ASSERT_EQ(choices.valueTables.count("Bar"), 1u);
    EXPECT_EQ(choices.valueTables.at("Bar").at(5).description, "#%=*\u00e4'");
    EXPECT_EQ(choices.valueTables.at("Bar").at(7).value, -5);
}
