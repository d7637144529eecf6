// Export time of 1,000,000 frames with 20 chosen signals (four messages of five signals, frames
// cycling through them with random bytes) to MF4 and to CSV, each with a fresh decoder and into a
// fresh file, as the export dialog runs it. A smoke run exports 50,000 frames.

#include "bench/support/SmokeRun.h"
#include "core/databases/DbcParser.h"
#include "core/export/Mf4Writer.h"
#include "core/export/SignalCsvExport.h"
#include "drivers/interface/CANMessage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

using namespace Core::Services;

namespace {

// Read only when inputs() first builds Inputs, so the smoke setup in main must change it before
// the first benchmark runs.
std::size_t g_frames = 1000000;

// Holds everything both exports share: the parsed database, the frames, the signals to export and
// a scratch folder, all built once.
struct Inputs {
    DbcDatabase dbc;
    std::vector<ReplayFrame> frames;
    std::vector<ExportableSignal> chosen;
    std::string folder;

    Inputs()
    {
        std::string text = "VERSION \"\"\n\nBU_: A B\n\n";
        // Builds four messages, ids 0x100 to 0x103, each with five 12-bit unsigned signals at bit
        // offsets s*12 (0, 12, 24, 36, 48), so the last one ends at bit 59 of the 8 bytes.
        for (int m = 0; m < 4; ++m) {
            text += "BO_ " + std::to_string(0x100 + m) + " Msg" + std::to_string(m) + ": 8 A\n";
            for (int s = 0; s < 5; ++s) {
                text += " SG_ Sig" + std::to_string(s) + " : " + std::to_string(s * 12) + "|12@1+ (0.1,-40) [0|0] \"u\" B\n";
            }
            text += "\n";
        }
        DbcParser parser;
        parser.parseContent(text);
        dbc = parser.database();
        // A fixed seed gives every run the same payload bytes.
        std::mt19937 random(1);
        frames.reserve(g_frames);
        for (std::size_t i = 0; i < g_frames; ++i) {
            std::vector<uint8_t> data(8);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(random());
            // Frame i is stamped i*0.0001 s with id 0x100 + i%4, so frame 5 becomes 0x101 at
            // 0.0005 s and the ids cycle through all four messages.
            frames.push_back(ReplayFrame {static_cast<double>(i) * 0.0001,
                                          std::make_shared<Drivers::CANMessage>(0x100 + (i % 4), 0, data, false)});
        }
        SignalExportDecoder decoder({{&dbc, {}}}, {});
        // With every message present this should yield 4 × 5 = 20 signals, the count runExport
        // checks.
        chosen = listExportableSignals(frames, decoder);
        // mkdtemp rewrites the XXXXXX in place; on failure folder stays empty and runExport skips.
        char pattern[] = "/tmp/tarvo_export_bench_XXXXXX";
        if (::mkdtemp(pattern))
            folder = pattern;
    }
    ~Inputs()
    {
        // The files go first because rmdir only removes an empty folder.
        std::remove((folder + "/bench.mf4").c_str());
        std::remove((folder + "/bench.csv").c_str());
        ::rmdir(folder.c_str());
    }
};

Inputs& inputs()
{
    static Inputs in;
    return in;
}

template <typename Export>
void runExport(benchmark::State& state, Export exportFile)
{
    Inputs& in = inputs();
    if (in.chosen.size() != 20 || in.folder.empty()) {
        state.SkipWithError("inputs not built");
        return;
    }
    for (auto _ : state) {
        // A fresh decoder per iteration keeps no decoding state from an earlier export.
        SignalExportDecoder decoder({{&in.dbc, {}}}, {});
        std::string error;
        int rows = 0;
        if (!exportFile(in, decoder, &rows, &error))
            state.SkipWithError(error.c_str());
        state.counters["rows"] = rows;
    }
    state.counters["frames"] = static_cast<double>(in.frames.size());
    state.counters["signals"] = static_cast<double>(in.chosen.size());
}

void BM_ExportMf4(benchmark::State& state)
{
    runExport(state, [](Inputs& in, SignalExportDecoder& decoder, int* rows, std::string* error) {
        return exportSignalsMf4(in.folder + "/bench.mf4", in.frames, in.chosen, decoder, 0, nullptr, nullptr, rows, error);
    });
}
// One iteration of wall-clock time, since each export writes a whole file.
BENCHMARK(BM_ExportMf4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsv(benchmark::State& state)
{
    runExport(state, [](Inputs& in, SignalExportDecoder& decoder, int* rows, std::string* error) {
        return exportSignalsCsv(in.folder + "/bench.csv", in.frames, in.chosen, decoder, nullptr, nullptr, rows, error);
    });
}
BENCHMARK(BM_ExportCsv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The smoke setup shrinks the frame list to 50,000.
    return BenchSupport::runBenchmarks(argc, argv, [] { g_frames = 50000; });
}
