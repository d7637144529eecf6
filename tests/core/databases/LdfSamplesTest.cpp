#include "TarvoPaths.h"
#include "core/databases/LdfFrameSummary.h"
#include "core/databases/LdfParser.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

using namespace Core::Services;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

struct Declared {
    const char* file;
    size_t frames;
    size_t signals;
    size_t scheduleTables;
    size_t scheduleEntries;
    size_t eventTriggeredFrames;
    size_t sporadicFrames;
    uint32_t speedBps;
};

// What each file declares, counted by hand: unconditional frames, signals of "Signals" (the
// diagnostic ones live in sections the model does not keep), schedule tables and their slots.
const Declared kSamples[] = {
    {"iso17987.ldf", 8, 10, 5, 16, 2, 0, 19200},
    {"j2602_1.ldf", 2, 2, 1, 2, 0, 0, 19200},
    {"j2602_1_no_values.ldf", 2, 2, 1, 2, 0, 0, 10417},
    {"ldf_with_sporadic_frames.ldf", 1, 3, 1, 1, 0, 1, 19200},
    {"lin13.ldf", 7, 49, 2, 13, 0, 0, 19200},
    {"lin20.ldf", 2, 2, 1, 2, 0, 0, 19200},
    {"lin21.ldf", 5, 6, 5, 23, 1, 0, 19200},
    {"lin22.ldf", 5, 6, 5, 24, 1, 0, 19200},
    {"lin_diagnostics.ldf", 5, 6, 5, 24, 1, 0, 19200},
    {"lin_encoders.ldf", 1, 2, 3, 3, 0, 0, 19200},
    {"lin_schedules.ldf", 6, 6, 6, 24, 1, 0, 19200},
    {"no_signal_subscribers.ldf", 1, 1, 1, 1, 0, 0, 19200},
};

std::filesystem::path sampleFolder() { return std::filesystem::path(TARVO_SAMPLES_DIR) / "ldf" / "ldfparser"; }

}  // namespace

TEST(LdfSamples, EveryFileLoadsWithWhatItDeclares) {
    if (!std::filesystem::is_directory(sampleFolder())) GTEST_SKIP() << "no sample LDF files";
    // Every file of the folder is in the table, so a new sample cannot go unchecked.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sampleFolder())) {
        files += entry.path().extension() == ".ldf";
    }
    EXPECT_EQ(files, std::size(kSamples));

    std::mt19937 rng(15);
    for (const Declared& d : kSamples) {
        SCOPED_TRACE(d.file);
        LogCapture log;
        LdfDatabase db;
        std::string error;
        ASSERT_TRUE(LdfParser::parseFile((sampleFolder() / d.file).string(), db, error)) << error;
        EXPECT_EQ(db.frames.size(), d.frames);
        EXPECT_EQ(db.signals.size(), d.signals);
        EXPECT_EQ(db.scheduleTables.size(), d.scheduleTables);
        size_t entries = 0;
        for (const LdfScheduleTable& table : db.scheduleTables) {
            entries += table.entries.size();
            for (const LdfScheduleEntry& entry : table.entries) EXPECT_GT(entry.delayMs, 0.0) << entry.name;
        }
        EXPECT_EQ(entries, d.scheduleEntries);
        EXPECT_EQ(db.eventTriggeredFrames.size(), d.eventTriggeredFrames);
        EXPECT_EQ(db.sporadicFrames.size(), d.sporadicFrames);
        EXPECT_EQ(db.speedBps, d.speedBps);
        EXPECT_EQ(db.frameIndexByName.size(), db.frames.size());
        // Skipped event-triggered frames would be a loss; the only warnings are skipped sections.
        for (const std::string& line : log.texts(Level::Warning)) {
            EXPECT_EQ(line.rfind("LDF parser: skipping unknown/v1.x section '", 0), 0u) << line;
        }

        // Every placed signal decodes from random data of the frame's length.
        for (const LdfFrame& frame : db.frames) {
            std::vector<uint8_t> data(frame.length);
            for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
            for (const LdfSignalPlacement& placement : frame.signals) {
                const LdfSignal* signal = db.signalByName(placement.signalName);
                ASSERT_NE(signal, nullptr) << placement.signalName;
                LdfSignalValue value;
                EXPECT_TRUE(db.decodeSignal(frame, *signal, data, value)) << frame.name << "." << signal->name;
            }
            if (frame.signals.size() <= 3) {
                EXPECT_FALSE(ldfSignalSummary(&frame, &db, data, 3).contains(QChar(0x2026))) << frame.name;
            }
        }
    }
}

TEST(LdfSamples, ByteArraysAndEncodingsFromTheField) {
    const std::filesystem::path iso = sampleFolder() / "iso17987.ldf";
    if (!std::filesystem::exists(iso)) GTEST_SKIP() << "no sample LDF files";
    LdfDatabase db;
    std::string error;
    ASSERT_TRUE(LdfParser::parseFile(iso.string(), db, error)) << error;
    EXPECT_EQ(db.signalByName("sig_MotorQuery1")->initValue, (std::vector<uint8_t>{5, 4, 3, 2, 1}));
    const LdfFrame* state = db.frameByName("MotorState_Cycl");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ldfSignalSummary(state, &db, {0, 120, 0, 0, 0, 1}, 3), QStringLiteral("MotorTemp=40 Degree; MotorLinError=Response Error"));

    ASSERT_TRUE(LdfParser::parseFile((sampleFolder() / "lin13.ldf").string(), db, error)) << error;
    // Temperature: 0..250 scaled, 251..253 "undefined" as a second range, 254 and 255 as texts.
    const LdfFrame* cpm = db.frameByName("VL1_CPM_Frm1");
    ASSERT_NE(cpm, nullptr);
    const LdfSignal* water = db.signalByName("WaterTempLow");
    ASSERT_NE(water, nullptr);
    const auto placement = std::find_if(cpm->signals.begin(), cpm->signals.end(),
                                        [](const LdfSignalPlacement& p) { return p.signalName == "WaterTempLow"; });
    ASSERT_NE(placement, cpm->signals.end());
    const struct {
        uint8_t raw;
        LdfSignalValue value;
    } temperatures[] = {{100, 10.0}, {252, 252.0}, {254, std::string("out of range")}, {255, std::string("error")}};
    for (const auto& t : temperatures) {
        std::vector<uint8_t> data(cpm->length, 0);
        data[placement->startBit / 8] = t.raw;
        LdfSignalValue value;
        ASSERT_TRUE(db.decodeSignal(*cpm, *water, data, value));
        EXPECT_EQ(value, t.value) << int(t.raw);
    }
}

// A download cut inside a section the parser skips: refused, not loaded without the frames and
// schedule tables that follow.
TEST(LdfSamples, FileCutInsideASkippedSectionIsRefused) {
    const std::filesystem::path path = sampleFolder() / "lin_diagnostics.ldf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample LDF files";
    std::string content, error;
    ASSERT_TRUE(LdfParser::readFile(path.string(), content, error));
    const size_t section = content.find("Diagnostic_signals");
    ASSERT_NE(section, std::string::npos);
    const size_t inside = content.find(';', section);
    ASSERT_NE(inside, std::string::npos);
    LdfDatabase db;
    EXPECT_FALSE(LdfParser::parse(content.substr(0, inside + 1), db, error));
    EXPECT_NE(error.find("section 'Diagnostic_signals' is not closed before the end of the file"), std::string::npos)
        << error;
}

// A file cut anywhere or with bytes overwritten either loads or fails with a message; it never
// reads outside the text (this test also runs under AddressSanitizer).
TEST(LdfSamples, CutAndDamagedFilesFailCleanly) {
    if (!std::filesystem::is_directory(sampleFolder())) GTEST_SKIP() << "no sample LDF files";
    // Thousands of parses: their success and skipped-section lines stay out of the test's output.
    LogManager::getInstance().setLevel(Level::Error);
    std::mt19937 rng(1505);
    for (const Declared& d : kSamples) {
        SCOPED_TRACE(d.file);
        std::string content, error;
        ASSERT_TRUE(LdfParser::readFile((sampleFolder() / d.file).string(), content, error));
        for (size_t cut = 0; cut < content.size(); cut += 5) {
            LdfDatabase db;
            error.clear();
            const std::string prefix = content.substr(0, cut);
            const bool loaded = LdfParser::parse(prefix, db, error);
            EXPECT_TRUE(loaded || !error.empty()) << cut;
            // A cut inside a section, a skipped block or a block comment is a truncated file.
            int32_t unclosedComment = 0;
            const std::string clean = LdfParser::stripComments(prefix, unclosedComment);
            const auto depth = std::count(clean.begin(), clean.end(), '{') - std::count(clean.begin(), clean.end(), '}');
            if (depth > 0 || unclosedComment > 0) {
                EXPECT_FALSE(loaded) << cut;
            }
        }
        for (int round = 0; round < 200; ++round) {
            std::string damaged = content;
            for (int k = 0; k < 4; ++k) damaged[rng() % damaged.size()] = static_cast<char>("{};,:\"/*-0x\n\xFF"[rng() % 13]);
            LdfDatabase db;
            error.clear();
            const bool loaded = LdfParser::parse(damaged, db, error);
            EXPECT_TRUE(loaded || !error.empty());
            for (const LdfFrame& frame : db.frames) {
                std::vector<uint8_t> data(frame.length, 0xA5);
                ldfSignalSummary(&frame, &db, data, 8);
            }
        }
    }
    LogManager::getInstance().setLevel(Level::Info);
}
