/*
 * Exports chosen signals to MDF 4 through exportSignalsMf4 and runSignalExport, then reads each
 * file back with the separate checker. The tests compare values against a CSV export of the same
 * signals and check the group order, the split of records into data blocks, the start time and the
 * history comment. They also check the behaviour on cancel, write failure and a missing folder.
 * exportAndCheck is the common path: it writes the file, loads it, and requires every block to be
 * linked whenever groups exist. The expected counts depend on the fixture log and databases from
 * ExportFixture.
 */
#include "core/export/Mf4Writer.h"

#include "ExportFixture.h"
#include "Mf4FileChecker.h"
#include "core/export/SignalCsvExport.h"
#include "core/export/SignalExportJob.h"
#include "core/logfiles/LogTime.h"
#include "drivers/interface/CANMessage.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>

using namespace Core::Services;
using TestSupport::engineFrames;
using TestSupport::ExportFixture;
using TestSupport::Mf4FileChecker;

namespace {

// Splits on every comma with no quote handling. A line without a comma gives one cell, and a
// trailing comma gives an empty last cell.
std::vector<std::string> splitCsv(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            return cells;
        start = comma + 1;
    }
}

// Formats with 10 significant digits in general notation so the text can be compared with the CSV
// cell. Non-finite values map to an empty cell.
std::string g10(double value)
{
    if (!std::isfinite(value))
        return std::string();
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 10);
    return std::string(text, r.ptr);
}

// Writes the file and loads it back through the checker.
Mf4FileChecker exportAndCheck(const std::string& path, const std::vector<ReplayFrame>& frames,
                              const std::vector<ExportableSignal>& chosen, SignalExportDecoder& decoder,
                              int64_t startTimeNs, int* records = nullptr)
{
    std::string error;
    // The two null arguments after the start time are progress and cancel, in the order the cancel
    // test passes them.
    EXPECT_TRUE(exportSignalsMf4(path, frames, chosen, decoder, startTimeNs, nullptr, nullptr, records, &error)) << error;
    Mf4FileChecker file;
    EXPECT_TRUE(file.load(path)) << file.problem();
    // Checked only when groups exist, because a file without groups still holds the master name
    // and unit texts, which nothing links.
    if (!file.groups().empty()) {
        EXPECT_TRUE(file.unlinkedBlocks().empty()) << file.unlinkedBlocks().front();
    }
    return file;
}

TEST(Mf4WriterTest, EveryValueReadsBackAsTheCsvShowsIt)
{
    TestSupport::startLogInTemporaryFolder();
    // The version contains &, < and >, so the history comment must show them escaped.
    QCoreApplication::setApplicationVersion("1.7.0 R&D <lab>");
    ExportFixture fixture;
    const auto chosen = fixture.chosen(ExportFixture::everyChosenSignal());
    TestSupport::TemporaryFolder dir;
    int records = -1;
    const Mf4FileChecker file = exportAndCheck(dir.file("s.mf4"), fixture.log.frames, chosen, *fixture.decoder(),
                                               fixture.log.startTimeNs, &records);
    ASSERT_TRUE(exportSignalsCsv(dir.file("s.csv"), fixture.log.frames, chosen, *fixture.decoder(), nullptr, nullptr,
                                 nullptr, nullptr));

    // CSV rows by their time text.
    std::map<std::string, std::vector<std::string>> rows;
    std::string csv = TestSupport::readFile(dir.file("s.csv"));
    // Starts after the first CRLF to skip the header line, and keys each row by its first cell,
    // the time text.
    for (std::size_t start = csv.find("\r\n") + 2; start < csv.size();) {
        const std::size_t end = csv.find("\r\n", start);
        std::vector<std::string> cells = splitCsv(csv.substr(start, end - start));
        rows[cells[0]] = cells;
        start = end + 2;
    }
    // CSV times are relative to the first frame, so master values are shifted by this amount
    // before the lookup.
    const double firstTime = fixture.log.frames.front().timeS;

    // Groups in the order of their first chosen signal; one record per occurrence of the message.
    std::vector<std::string> groups;
    for (const auto& g : file.groups())
        groups.push_back(g.sourceName + ":" + g.acquisitionName + " x" + std::to_string(g.cycleCount));
    // Groups follow the order of each message's first chosen signal, and the xN part is the record
    // count.
    EXPECT_EQ((std::vector<std::string> {"CAN1:Engine x2", "CAN1:Muxed x2", "CAN1:Float x2", "CAN2:Engine x1",
                                         "LIN1:DoorStatus x2", "LIN1:SeatStatus x1", "CAN1:TPDT x3", "CAN1:DM1Long x1"}),
              groups);
    // 14 is the sum of the cycle counts above: 2+2+2+1+2+1+3+1.
    EXPECT_EQ(14, records);

    std::size_t compared = 0;
    std::size_t invalid = 0;
    for (const auto& g : file.groups()) {
        SCOPED_TRACE(g.acquisitionName);
        EXPECT_EQ(2u, g.sourceType);
        // LIN groups expect bus type 3 and all others expect 2.
        EXPECT_EQ(g.sourceName.rfind("LIN", 0) == 0 ? 3u : 2u, g.busType);
        ASSERT_GE(g.channels.size(), 2u);
        // Every channel, master included, takes 8 bytes. Value channels need one invalidation bit
        // each, so 3 value channels give one byte.
        EXPECT_EQ(8u * g.channels.size(), g.dataBytes);
        EXPECT_EQ((g.channels.size() - 1 + 7) / 8, g.invalBytes);
        const auto& master = g.channels[0];
        EXPECT_EQ("time", master.name);
        EXPECT_EQ("s", master.unit);
        EXPECT_EQ(2u, master.type);
        EXPECT_EQ(1u, master.syncType);
        for (std::size_t c = 1; c < g.channels.size(); ++c) {
            EXPECT_EQ(0u, g.channels[c].type);
            EXPECT_EQ(4u, g.channels[c].dataType);
            EXPECT_EQ(64u, g.channels[c].bitCount);
            EXPECT_EQ(2u, g.channels[c].flags) << "every value channel has its invalidation bit";
        }
        for (std::size_t r = 0; r < g.cycleCount; ++r) {
            char time[32];
            // Uses the CSV time column's fixed 6-decimal format; 0.0015 s after the first frame
            // reads "0.001500".
            const auto t = std::to_chars(time, time + sizeof time, g.value(r, 0) - firstTime, std::chars_format::fixed, 6);
            const auto row = rows.find(std::string(time, t.ptr));
            ASSERT_NE(rows.end(), row) << std::string(time, t.ptr);
            for (std::size_t c = 1; c < g.channels.size(); ++c) {
                // An invalid value must be stored as zero and is not compared with the CSV.
                if (g.invalid(r, c)) {
                    ++invalid;
                    EXPECT_EQ(0.0, g.value(r, c));
                    continue;
                }
                std::size_t column = 0;
                // The column is k+1 because CSV column 0 is time. A column left at 0 means the
                // channel matches no chosen signal.
                for (std::size_t k = 0; k < chosen.size(); ++k) {
                    if (chosen[k].channel == g.sourceName && chosen[k].messageName == g.acquisitionName
                        && chosen[k].signalName == g.channels[c].name)
                        column = k + 1;
                }
                ASSERT_NE(0u, column) << g.channels[c].name;
                EXPECT_EQ(row->second[column], g10(g.value(r, c))) << g.channels[c].name << " at " << row->first;
                ++compared;
            }
        }
    }
    // The 18 compared values plus the 4 invalid ones make the 22 value cells of the 14 records.
    EXPECT_EQ(18u, compared);
    // Temp and Torque of the short Engine frame, PageB and PageA of the two Muxed pages.
    EXPECT_EQ(4u, invalid);

    EXPECT_EQ(static_cast<uint64_t>(fixture.log.startTimeNs), file.startTimeNs());
    EXPECT_GT(fixture.log.startTimeNs, 0);
    // Checks that &, < and > in the tool version are escaped, that the comment begins with the XML
    // header lines, and that it has no trailing newline.
    EXPECT_NE(std::string::npos, file.historyComment().find("<tool_version>1.7.0 R&amp;D &lt;lab&gt;</tool_version>"));
    EXPECT_EQ(0u, file.historyComment().find("<FHcomment>\n<TX>Signal export</TX>\n<tool_id>TarvoStudio</tool_id>\n"));
    EXPECT_NE('\n', file.historyComment().back());

    // A text block is not padded inside: "time" and its zero byte make 29 bytes.
    std::size_t timeBlocks = 0;
    // Only one "time" text block exists even though every group has a "time" master, so all groups
    // share it. Its length is 24 header bytes plus 5 text bytes, which gives 29, with the padding
    // after it not counted.
    for (const auto& [address, block] : file.blocks()) {
        if (block.id == "TX" && block.data == std::string("time", 5)) {
            EXPECT_EQ(29u, block.length);
            ++timeBlocks;
        }
    }
    EXPECT_EQ(1u, timeBlocks);
}

TEST(Mf4WriterTest, StartTimeWhenKnownAndZeroOtherwise)
{
    ExportFixture fixture;
    const auto chosen = fixture.chosen({"CAN1:Engine.Speed"});
    TestSupport::TemporaryFolder dir;
    // Zero stays zero, a negative start is written as 0, and a large positive value is written
    // unchanged.
    for (int64_t start : {int64_t(0), int64_t(-5), int64_t(1709643600123456789)}) {
        SCOPED_TRACE(start);
        const Mf4FileChecker file = exportAndCheck(dir.file("t.mf4"), engineFrames(3), chosen, *fixture.decoder(), start);
        EXPECT_EQ(static_cast<uint64_t>(std::max<int64_t>(start, 0)), file.startTimeNs());
    }
}

TEST(Mf4WriterTest, FilesWithoutRecords)
{
    ExportFixture fixture;
    TestSupport::TemporaryFolder dir;
    {
        SCOPED_TRACE("no chosen signal decodes");
        int records = -1;
        // Channel CAN3 yields no decoded value, so no group is written and the record count is 0.
        const Mf4FileChecker file = exportAndCheck(dir.file("none.mf4"), fixture.log.frames,
                                                   {ExportableSignal {"CAN3", "Engine", "Speed", "rpm", 1}},
                                                   *fixture.decoder(), 0, &records);
        EXPECT_EQ(0, records);
        EXPECT_TRUE(file.groups().empty());
        std::vector<std::string> ids;
        for (const auto& [address, block] : file.blocks())
            ids.push_back(block.id);
        // Without a group, the file holds only the header, two texts, the comment and the history
        // block, in address order.
        EXPECT_EQ((std::vector<std::string> {"HD", "TX", "TX", "MD", "FH"}), ids);
        EXPECT_EQ((std::vector<std::string> {"TX", "TX"}), file.unlinkedBlocks()); // "time" and "s", for no group
    }
    {
        SCOPED_TRACE("a signal that is never active");
        std::vector<ReplayFrame> frames;
        // Frames with ID 0x300 and all-zero data never activate PageB, so its group is written
        // with zero records and no data block.
        for (int i = 0; i < 3; ++i)
            frames.push_back(ReplayFrame {0.1 * i, std::make_shared<Drivers::CANMessage>(0x300, 0, std::vector<uint8_t>(8, 0), false)});
        int records = -1;
        const Mf4FileChecker file = exportAndCheck(dir.file("never.mf4"), frames, fixture.chosen({"CAN1:Muxed.PageB"}),
                                                   *fixture.decoder(), 0, &records);
        EXPECT_EQ(0, records);
        ASSERT_EQ(1u, file.groups().size());
        EXPECT_EQ(0u, file.groups()[0].cycleCount);
        EXPECT_EQ(0u, file.groups()[0].dataBlockCount);
        EXPECT_EQ(2u, file.groups()[0].channels.size());
    }
}

TEST(Mf4WriterTest, LargeGroupsGoInSeveralDataBlocks)
{
    ExportFixture fixture;
    TestSupport::TemporaryFolder dir;
    // 40000 records of 33 bytes make 1,320,000 bytes, which is more than 1 MiB (1,048,576), so the
    // data needs two DT blocks.
    const std::size_t count = 40000; // 33-byte records: more than one 1 MiB block
    const auto frames = engineFrames(count);
    int records = -1;
    const Mf4FileChecker file = exportAndCheck(dir.file("big.mf4"), frames,
                                               fixture.chosen({"CAN1:Engine.Torque", "CAN1:Engine.Speed", "CAN1:Engine.Temp"}),
                                               *fixture.decoder(), 0, &records);
    EXPECT_EQ(static_cast<int>(count), records);
    ASSERT_EQ(1u, file.groups().size());
    const auto& g = file.groups()[0];
    EXPECT_EQ(2u, g.dataBlockCount);
    ASSERT_EQ(count, g.cycleCount);
    // Channels in the order of their columns: Torque, Speed, Temp.
    ASSERT_EQ(4u, g.channels.size());
    EXPECT_EQ("Torque", g.channels[1].name);
    EXPECT_EQ("Speed", g.channels[2].name);
    EXPECT_EQ("rpm", g.channels[2].unit);
    // Record 31775 starts at byte 31775 x 33 = 1,048,575, one byte short of 1 MiB; the other two
    // samples are the first and last records.
    for (std::size_t r : {std::size_t(0), std::size_t(31775), count - 1}) {
        EXPECT_DOUBLE_EQ(frames[r].timeS, g.value(r, 0));
        // Speed follows the low byte of the frame index because engineFrames wraps it.
        EXPECT_DOUBLE_EQ(((r & 0xFF) + 256) * 0.25, g.value(r, 2));
        EXPECT_DOUBLE_EQ(10.0, g.value(r, 3));
        EXPECT_FALSE(g.invalid(r, 1));
    }
}

TEST(Mf4WriterTest, GroupsFollowTheOrderOfTheChosenSignals)
{
    ExportFixture fixture;
    std::vector<ReplayFrame> frames = engineFrames(2);
    // The Muxed frame comes last in time, yet its group comes first because its signal is chosen
    // first.
    frames.push_back(ReplayFrame {0.5, std::make_shared<Drivers::CANMessage>(0x300, 0, std::vector<uint8_t>(8, 0), false)});
    TestSupport::TemporaryFolder dir;
    const Mf4FileChecker file = exportAndCheck(dir.file("o.mf4"), frames,
                                               fixture.chosen({"CAN1:Muxed.Always", "CAN1:Engine.Speed"}),
                                               *fixture.decoder(), 0);
    ASSERT_EQ(2u, file.groups().size());
    EXPECT_EQ("Muxed", file.groups()[0].acquisitionName);
    EXPECT_EQ("Engine", file.groups()[1].acquisitionName);
}

TEST(Mf4WriterTest, CancelAndFailureLeaveNoFile)
{
    TestSupport::startLogInTemporaryFolder();
    ExportFixture fixture;
    const auto chosen = fixture.chosen({"CAN1:Engine.Speed", "CAN1:Engine.Temp"});
    TestSupport::TemporaryFolder dir;
    {
        SCOPED_TRACE("cancel");
        // Cancel is set before the call, so the export fails with "cancelled" and no file remains
        // in the folder.
        std::atomic<bool> cancel {true};
        std::atomic<int> progress {0};
        std::string error;
        EXPECT_FALSE(exportSignalsMf4(dir.file("c.mf4"), engineFrames(5000), chosen, *fixture.decoder(), 0, &progress,
                                      &cancel, nullptr, &error));
        EXPECT_EQ("cancelled", error);
        EXPECT_EQ(1024, progress.load());
        EXPECT_TRUE(dir.entries().empty());
    }
    {
        SCOPED_TRACE("disk full");
        // Two signals give records of 3 x 8 + 1 = 25 bytes, about 5,000,000 bytes for 200000
        // frames. That is far beyond the 64 KiB limit, so a write fails part way.
        const auto frames = engineFrames(200000);
        std::string error;
        int records = -1;
        {
            TestSupport::FileSizeLimit limit(64 * 1024);
            EXPECT_FALSE(exportSignalsMf4(dir.file("f.mf4"), frames, chosen, *fixture.decoder(), 0, nullptr, nullptr,
                                          &records, &error));
        }
        EXPECT_NE(std::string::npos, error.find("write failed")) << error;
        // After the failure the record count reads 0 and the partial file has been removed.
        EXPECT_EQ(0, records);
        EXPECT_TRUE(dir.entries().empty());
    }
    {
        SCOPED_TRACE("folder missing");
        std::string error;
        // The parent folder does not exist, so the export fails and sets an error text.
        EXPECT_FALSE(exportSignalsMf4(dir.file("no/such.mf4"), engineFrames(1), chosen, *fixture.decoder(), 0, nullptr,
                                      nullptr, nullptr, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Mf4WriterTest, ExportJobStatesTheLogsOwnStartTime)
{
    TestSupport::startLogInTemporaryFolder();
    ExportFixture fixture;
    TestSupport::TemporaryFolder dir;
    const std::vector<DbcDatabaseChannels> dbc = {{&fixture.dbc, {}}};
    const std::vector<LdfDatabaseChannels> ldf = {{&fixture.ldf, {}}};
    const auto chosen = fixture.chosen({"CAN1:Engine.Speed"});
    int64_t dateSeconds = 0;
    // Seconds for the local time stated in the export log's date line; the job must write this
    // value in nanoseconds.
    ASSERT_TRUE(Core::LogFiles::localTimeToSeconds({2024, 3, 5, 13, 0, 0}, dateSeconds));

    // A single ASC line with no date header, so the log has no start time and the job writes 0.
    TestSupport::writeFile(dir.file("undated.asc"), "0.5 1 100 Rx d 2 10 00\n");
    const ReplayLog undated = loadReplayLog(dir.file("undated.asc"));
    struct Case {
        const char* name;
        const ReplayLog& log;
        uint64_t startTimeNs;
    };
    // Each Case holds a reference to its log, and both logs outlive the loop.
    for (const Case& c : {Case {"date line", fixture.log, static_cast<uint64_t>(dateSeconds) * 1000000000u},
                          Case {"no date", undated, 0u}}) {
        SCOPED_TRACE(c.name);
        int records = -1;
        std::string error;
        ASSERT_TRUE(runSignalExport(SignalExportFormat::Mf4, dir.file("job.mf4"), c.log, chosen, dbc, ldf, nullptr,
                                    nullptr, &records, &error))
            << error;
        EXPECT_GT(records, 0);
        Mf4FileChecker file;
        ASSERT_TRUE(file.load(dir.file("job.mf4"))) << file.problem();
        EXPECT_EQ(c.startTimeNs, file.startTimeNs());
    }

    int rows = -1;
    // The same job in CSV format must reproduce the golden file byte for byte.
    ASSERT_TRUE(runSignalExport(SignalExportFormat::Csv, dir.file("job.csv"), fixture.log,
                                fixture.chosen(ExportFixture::everyChosenSignal()), dbc, ldf, nullptr, nullptr, &rows, nullptr));
    EXPECT_EQ(13, rows);
    EXPECT_EQ(TestSupport::readFile(TestSupport::exportFixture("export_golden.csv")), TestSupport::readFile(dir.file("job.csv")));

    std::string error;
    rows = -1;
    // A missing folder makes the job fail, report 0 rows and set an error.
    EXPECT_FALSE(runSignalExport(SignalExportFormat::Mf4, dir.file("missing/job.mf4"), fixture.log, chosen, dbc, ldf,
                                 nullptr, nullptr, &rows, &error));
    EXPECT_EQ(0, rows);
    EXPECT_FALSE(error.empty());
}

TEST(Mf4WriterTest, XmlEscape)
{
    // Only &, < and > change; quotes and apostrophes pass through unchanged.
    EXPECT_EQ("a &amp; b &lt;c&gt; \"d\" 'e'", xmlEscape("a & b <c> \"d\" 'e'"));
    EXPECT_EQ("", xmlEscape(""));
}

} // namespace
