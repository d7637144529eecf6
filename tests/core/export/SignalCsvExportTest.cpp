/*
 * Checks the signal CSV export from end to end: column headers and cell quoting, database names
 * that look like formulas, an empty log, progress and cancel reporting, and failed writes. Each
 * export test builds its chosen signals and a decoder from ExportFixture, writes into a
 * TemporaryFolder, and then compares the file text or the folder entries. The folder checks show
 * that a finished export leaves only its target file. They also show that a cancelled or failed
 * export leaves no new file and keeps any earlier file at the same path unchanged.
 */
#include "core/export/SignalCsvExport.h"

#include "ExportFixture.h"
#include "drivers/interface/CANMessage.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace Core::Services;
using TestSupport::engineFrames;
using TestSupport::ExportFixture;

namespace {

TEST(SignalCsvExportTest, FixtureLogMatchesItsGoldenFile)
{
    TestSupport::startLogInTemporaryFolder();
    ExportFixture fixture;
    TestSupport::TemporaryFolder dir;
    const std::string path = dir.file("signals.csv");
    // Starting at -1 proves the export wrote a value; after a full run it equals the number of
    // frames in the log.
    std::atomic<int> progress {-1};
    int rows = -1;
    std::string error;
    // Every signal the fixture offers is chosen, and no cancel flag is passed.
    ASSERT_TRUE(exportSignalsCsv(path, fixture.log.frames, fixture.chosen(ExportFixture::everyChosenSignal()),
                                 *fixture.decoder(), &progress, nullptr, &rows, &error))
        << error;
    EXPECT_EQ(TestSupport::readFile(TestSupport::exportFixture("export_golden.csv")), TestSupport::readFile(path));
    EXPECT_EQ(static_cast<int>(fixture.log.frames.size()), progress.load());
    // The row count leaves out the header line, as the empty-log test shows with a count of 0.
    EXPECT_EQ(13, rows);
    // No temporary or side file remains after a successful export.
    EXPECT_EQ(std::vector<std::string> {"signals.csv"}, dir.entries());
}

TEST(SignalCsvExportTest, HeadersAndQuoting)
{
    // Builds a signal with a frame count of 1. Only the channel, message, name and unit affect the
    // header text.
    auto signal = [](std::string channel, std::string message, std::string name, std::string unit) {
        return ExportableSignal {std::move(channel), std::move(message), std::move(name), std::move(unit), 1};
    };
    // When every chosen signal is on one channel, the channel is left out, and an empty unit drops
    // the bracketed part.
    EXPECT_EQ((std::vector<std::string> {"Engine.Speed [rpm]", "Engine.Mode"}),
              csvColumnHeaders({signal("CAN1", "Engine", "Speed", "rpm"), signal("CAN1", "Engine", "Mode", "")}));
    // The same message and signal on two channels would give identical headers, so both columns
    // carry their channel.
    EXPECT_EQ((std::vector<std::string> {"CAN1:Engine.Speed [rpm]", "CAN2:Engine.Speed [rpm]"}),
              csvColumnHeaders({signal("CAN1", "Engine", "Speed", "rpm"), signal("CAN2", "Engine", "Speed", "rpm")}));
    EXPECT_TRUE(csvColumnHeaders({}).empty());

    // Fields are quoted only when they hold a comma, a double quote, CR or LF. Inner quotes are
    // doubled, so say "hi" becomes "say ""hi""" inside the outer quotes.
    const std::vector<std::pair<std::string, std::string>> quoting = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nend", "\"line\nend\""},
        {"=1+2", "=1+2"}, // an ordinary field stays as it is
    };
    for (const auto& [text, quoted] : quoting)
        EXPECT_EQ(quoted, csvQuote(text)) << text;

    // A header cell starting with =, +, - or @ gets a leading apostrophe so that a spreadsheet
    // keeps it as text. The apostrophe is added before quoting, so =a,b.x becomes "'=a,b.x". A
    // channel prefix puts a letter first, which is why CAN1:=x.y is left unchanged.
    const std::vector<std::pair<std::string, std::string>> headerCells = {
        {"Engine.Speed [rpm]", "Engine.Speed [rpm]"},
        {"=SUM(A1).x", "'=SUM(A1).x"},
        {"+cmd.x", "'+cmd.x"},
        {"-2.x", "'-2.x"},
        {"@A1.x", "'@A1.x"},
        {"=a,b.x", "\"'=a,b.x\""},
        {"CAN1:=x.y", "CAN1:=x.y"},
        {"", ""},
    };
    for (const auto& [header, cell] : headerCells)
        EXPECT_EQ(cell, csvHeaderCell(header)) << header;
}

TEST(SignalCsvExportTest, DatabaseNamesThatLookLikeFormulasAreNotRun)
{
    // The message name starts with = and holds a comma and quotes, so its header cell needs both
    // the apostrophe and quoting.
    DbcDatabase db;
    DbcMessage message;
    message.id = 0x10;
    message.name = "=HYPERLINK(\"x\",y)";
    DbcSignal value;
    value.name = "v";
    value.bitLength = 8;
    message.signals.push_back(value);
    db.messages.push_back(message);
    db.rebuildIndex();
    const std::vector<ReplayFrame> frames = {
        ReplayFrame {0.0, std::make_shared<Drivers::CANMessage>(0x10, 0, std::vector<uint8_t> {7}, false)}};
    // An empty channel list lets the database decode frames on every channel.
    SignalExportDecoder lister({{&db, {}}}, {});
    const auto chosen = listExportableSignals(frames, lister);
    ASSERT_EQ(1u, chosen.size());
    TestSupport::TemporaryFolder dir;
    SignalExportDecoder decoder({{&db, {}}}, {});
    ASSERT_TRUE(exportSignalsCsv(dir.file("f.csv"), frames, chosen, decoder, nullptr, nullptr, nullptr, nullptr));
    // The expected text is the three-byte prefix, the Time [s] column, the guarded and quoted
    // header, and then one row with the time to six decimals and the value 7. Each line ends with
    // CRLF.
    EXPECT_EQ("\xEF\xBB\xBFTime [s],\"'=HYPERLINK(\"\"x\"\",y).v\"\r\n0.000000,7\r\n", TestSupport::readFile(dir.file("f.csv")));
}

TEST(SignalCsvExportTest, EmptyFrameListGivesTheHeaderOnly)
{
    ExportFixture fixture;
    TestSupport::TemporaryFolder dir;
    int rows = -1;
    ASSERT_TRUE(exportSignalsCsv(dir.file("e.csv"), {}, fixture.chosen({"CAN1:Engine.Speed"}), *fixture.decoder(),
                                 nullptr, nullptr, &rows, nullptr));
    EXPECT_EQ("\xEF\xBB\xBFTime [s],Engine.Speed [rpm]\r\n", TestSupport::readFile(dir.file("e.csv")));
    EXPECT_EQ(0, rows);
}

TEST(SignalCsvExportTest, ProgressAndCancelEvery1024Frames)
{
    ExportFixture fixture;
    const auto chosen = fixture.chosen({"CAN1:Engine.Speed"});
    TestSupport::TemporaryFolder dir;
    const std::string path = dir.file("c.csv");
    // The flag is already set when each export starts, so the first cancel check stops the run.
    std::atomic<bool> cancel {true};
    {
        SCOPED_TRACE("a cancel is seen at frame 1024");
        std::atomic<int> progress {0};
        std::string error;
        int rows = -1;
        // Progress stops at 1024, the first check point. The row count stays 0 and no partial file
        // is left behind.
        EXPECT_FALSE(exportSignalsCsv(path, engineFrames(3000), chosen, *fixture.decoder(), &progress, &cancel, &rows, &error));
        EXPECT_EQ("cancelled", error);
        EXPECT_EQ(1024, progress.load());
        EXPECT_EQ(0, rows);
        EXPECT_TRUE(dir.entries().empty());
    }
    {
        SCOPED_TRACE("a list shorter than 1024 frames is never cancelled");
        std::atomic<int> progress {0};
        int rows = -1;
        // An export of 1023 frames finishes before any check, so the set flag is never seen and
        // every frame yields a row.
        EXPECT_TRUE(exportSignalsCsv(path, engineFrames(1023), chosen, *fixture.decoder(), &progress, &cancel, &rows, nullptr));
        EXPECT_EQ(1023, progress.load());
        EXPECT_EQ(1023, rows);
    }
    {
        SCOPED_TRACE("a cancelled export leaves the older file alone");
        // The file at this path still holds the 1023-row export from the previous block.
        const std::string before = TestSupport::readFile(path);
        // An export of 2048 frames reaches the check at frame 1024, so this run is cancelled as
        // well.
        EXPECT_FALSE(exportSignalsCsv(path, engineFrames(2048), chosen, *fixture.decoder(), nullptr, &cancel, nullptr, nullptr));
        EXPECT_EQ(before, TestSupport::readFile(path));
        EXPECT_EQ(std::vector<std::string> {"c.csv"}, dir.entries());
    }
}

TEST(SignalCsvExportTest, FailedWriteLeavesNoFile)
{
    TestSupport::startLogInTemporaryFolder();
    ExportFixture fixture;
    const auto chosen = fixture.chosen({"CAN1:Engine.Speed", "CAN1:Engine.Temp"});
    const auto frames = engineFrames(200000);
    TestSupport::TemporaryFolder dir;
    std::string error;
    {
        // The size limit lasts only for this block, so the later missing-folder export runs
        // without it. 200000 two-signal rows cannot fit in 64 KiB.
        TestSupport::FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(exportSignalsCsv(dir.file("full.csv"), frames, chosen, *fixture.decoder(), nullptr, nullptr,
                                      nullptr, &error));
    }
    EXPECT_NE(std::string::npos, error.find("write failed")) << error;
    // The partial output is removed, so the folder is left empty.
    EXPECT_TRUE(dir.entries().empty());

    error.clear();
    // A path inside a folder that does not exist must fail and report some error text.
    EXPECT_FALSE(exportSignalsCsv(dir.file("missing/folder.csv"), frames, chosen, *fixture.decoder(), nullptr, nullptr,
                                  nullptr, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
