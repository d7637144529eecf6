/*
 * Supplies the shared inputs of the export tests: fixture file paths, a generator of synthetic
 * Engine frames, and a fixture object. The fixture parses the export DBC and LDF databases and
 * loads the export log. Tests build a decoder over both databases with decoder() and turn
 * qualified signal names into ExportableSignal values with chosen(). chosen() only finds signals
 * that the loaded log actually yields through that decoder.
 */
#pragma once

#include "TarvoPaths.h"
#include "core/databases/DbcParser.h"
#include "core/databases/LdfParser.h"
#include "core/export/SignalExportDecoder.h"
#include "core/replay/ReplayLog.h"
#include "drivers/interface/CANMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

inline std::string exportFixture(const std::string& name)
{
    // The fixtures directory comes from a compile-time definition.
    return std::string(TARVO_FIXTURES_DIR) + "/export/" + name;
}

// `count` Engine frames 1 ms apart: Speed (raw + 256) x 0.25 rpm, Temp 10 degC, Torque 0 Nm.
inline std::vector<Core::Services::ReplayFrame> engineFrames(std::size_t count)
{
    std::vector<Core::Services::ReplayFrame> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The frame index is cut to a byte, so Speed repeats every 256 frames. Frame 300 carries
        // raw 44 and reads (44 + 256) x 0.25 = 75 rpm.
        const auto raw = static_cast<uint8_t>(i);
        // Timestamps run in whole milliseconds from zero: frame i is at i / 1000 s.
        frames.push_back(Core::Services::ReplayFrame {
            0.001 * static_cast<double>(i),
            std::make_shared<Drivers::CANMessage>(0x100, 0, std::vector<uint8_t> {raw, 1, 50, 0, 0}, false)});
    }
    return frames;
}

// The export fixtures: a DBC and an LDF database and a log whose frames exercise them.
struct ExportFixture {
    Core::Services::DbcDatabase dbc;
    Core::Services::LdfDatabase ldf;
    Core::Services::ReplayLog log;

    ExportFixture()
    {
        Core::Services::DbcParser parser;
        // Parse failures are non-fatal expectations, so a test keeps running on a partly loaded
        // fixture and fails later on its own checks.
        EXPECT_TRUE(parser.parseFile(exportFixture("export.dbc")));
        dbc = parser.database();
        std::string error;
        EXPECT_TRUE(Core::Services::LdfParser::parseFile(exportFixture("export.ldf"), ldf, error)) << error;
        log = Core::Services::loadReplayLog(exportFixture("export_log.asc"));
        EXPECT_TRUE(log.ok) << log.error;
    }

    // The decoder holds pointers to this fixture's dbc and ldf, so it must not outlive the
    // fixture. Each call builds a fresh decoder.
    std::unique_ptr<Core::Services::SignalExportDecoder> decoder(std::vector<std::string> dbcChannels = {},
                                                                 std::vector<std::string> ldfChannels = {}) const
    {
        return std::make_unique<Core::Services::SignalExportDecoder>(
            std::vector<Core::Services::DbcDatabaseChannels> {{&dbc, std::move(dbcChannels)}},
            std::vector<Core::Services::LdfDatabaseChannels> {{&ldf, std::move(ldfChannels)}});
    }

    // Signals by "CAN1:Engine.Speed", in the order given.
    std::vector<Core::Services::ExportableSignal> chosen(const std::vector<std::string>& names) const
    {
        // Lists what the log's frames actually decode to, so a name only resolves when the log
        // contains that message on that channel.
        const auto all = Core::Services::listExportableSignals(log.frames, *decoder());
        std::vector<Core::Services::ExportableSignal> result;
        for (const std::string& name : names) {
            bool found = false;
            for (const auto& s : all) {
                // Every signal whose channel, message and signal name match is appended. A name
                // that matches nothing throws rather than being skipped, so a typo in a test fails
                // loudly.
                if (s.channel + ":" + s.messageName + "." + s.signalName == name) {
                    result.push_back(s);
                    found = true;
                }
            }
            if (!found)
                throw std::runtime_error("no exportable signal " + name);
        }
        return result;
    }

    // Covers CAN signals on two channels, multiplexed and float signals, LIN signals, and the TPDT
    // and DM1Long messages. The export tests' group and value counts depend on this exact list and
    // its order.
    static std::vector<std::string> everyChosenSignal()
    {
        return {"CAN1:Engine.Speed", "CAN1:Engine.Temp", "CAN1:Engine.Torque", "CAN1:Muxed.PageA",
                "CAN1:Muxed.PageB", "CAN1:Muxed.Always", "CAN1:Float.Ratio", "CAN2:Engine.Speed",
                "LIN1:DoorStatus.WindowPos", "LIN1:SeatStatus.SeatPos", "CAN1:TPDT.Seq", "CAN1:DM1Long.Tail"};
    }
};

} // namespace TestSupport
