// Write and read throughput of the ASC, BLF and TRC log files on a mixed list of frames, and the
// cost of one live logMessage on the caller's thread.
//
//   TARVO_BENCH_FRAMES   frames per list (default 100000; the figures of record use 1000000)
//   TARVO_BENCH_COMPARE  1: also compare with python-can and print the ratios ("write": the
//                        exports only, each fresh process's pair printed too). Exports and
//                        imports are timed as a user meets them: the first one in a fresh process
//                        (this program started again with --export or --first-import), against
//                        python-can's writer or reader in a fresh interpreter, each the median of
//                        TARVO_BENCH_RUNS runs (default 3). Every import first waits
//                        TARVO_BENCH_IDLE_MS (default 3000) so that it meets cold memory (see
//                        waitForColdMemory), and the TRC rows end with the time a fresh process
//                        takes to fill as much fresh memory as that import's messages hold.
//
//   logfiles_bench --export KIND PATH        writes the benchmark's file of KIND (asc, blf, trc),
//                                            the export timed
//   logfiles_bench --first-import KIND PATH  one import in this fresh process, timed
//   logfiles_bench --touch BYTES             first touch of BYTES of fresh memory on as many
//                                            threads as the process may use cores, timed

#include "TarvoPaths.h"
#include "bench/support/ScratchFolder.h"
#include "core/logfiles/AscReader.h"
#include "core/logfiles/AscWriter.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/TrcReader.h"
#include "core/logfiles/TrcWriter.h"
#include "core/logfiles/UsableCores.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <thread>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using namespace Core::LogFiles;

namespace {

std::size_t frameCount()
{
    const char* text = std::getenv("TARVO_BENCH_FRAMES");
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? static_cast<std::size_t>(value) : 100000;
}

using BenchSupport::scratchFolder;

// The mix of pycan_bench.py: classic, 29-bit, remote, CAN FD and error frames.
const std::vector<Message>& mixedFrames()
{
    static const std::vector<Message> frames = [] {
        const std::size_t count = frameCount();
        std::vector<Message> list;
        list.reserve(count);
        const int64_t start = Message::currentTimestamp();
        for (std::size_t n = 0; n < count; ++n) {
            const uint32_t i = static_cast<uint32_t>(n);
            const int64_t t = start + static_cast<int64_t>(n) * 1000;
            const uint32_t kind = i % 20;
            auto fill = [i](Message& m, uint32_t salt) {
                std::vector<uint8_t> d(m.length());
                for (std::size_t b = 0; b < d.size(); ++b)
                    d[b] = static_cast<uint8_t>(i * salt + b);
                m.setData(d);
            };
            if (kind < 10) {
                Message m(FrameId(i & 0x7FF, false), "m", 8, Protocol::CAN);
                fill(m, 1);
                m.channel = static_cast<uint8_t>(i % 4);
                m.direction = i % 3 != 0 ? 0 : 1;
                m.timestamp = t;
                list.push_back(std::move(m));
            } else if (kind < 13) {
                Message m(FrameId(0x18FE0000 | (i & 0xFFFF), true), "m", static_cast<uint16_t>(i % 9), Protocol::CAN);
                fill(m, 3);
                m.channel = static_cast<uint8_t>(i % 4);
                m.timestamp = t;
                list.push_back(std::move(m));
            } else if (kind < 15) {
                Message m(FrameId(i & 0x7FF, false), "m", static_cast<uint16_t>(i % 9), Protocol::CAN);
                m.remote = true;
                m.channel = static_cast<uint8_t>(i % 4);
                m.timestamp = t;
                list.push_back(std::move(m));
            } else if (kind < 19) {
                static const uint16_t kLengths[] = {12, 16, 32, 64};
                Message m(FrameId(i & 0x7FF, false), "m", kLengths[i % 4], Protocol::CAN);
                fill(m, 1);
                m.fd = true;
                m.brs = true;
                m.esi = i % 7 == 0;
                m.channel = static_cast<uint8_t>(i % 4);
                m.timestamp = t;
                list.push_back(std::move(m));
            } else {
                Message m(FrameId(0, false), "ErrorFrame", 0, Protocol::CAN);
                m.frameKind = Message::kFrameCanError;
                m.timestamp = t;
                list.push_back(std::move(m));
            }
        }
        return list;
    }();
    return frames;
}

// The classic data frames of the mix (11- and 29-bit): what python-can's TRC classes know.
const std::vector<Message>& classicFrames()
{
    static const std::vector<Message> frames = [] {
        std::vector<Message> list;
        for (const Message& m : mixedFrames()) {
            if (!m.remote && !m.fd && m.frameKind != Message::kFrameCanError)
                list.push_back(m);
        }
        return list;
    }();
    return frames;
}

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Our measured rates, frames/s, for the comparison printed at the end.
std::map<std::string, double>& ourRates()
{
    static std::map<std::string, double> rates;
    return rates;
}

template <typename Work>
void measure(benchmark::State& state, const std::string& key, const std::string& path, Work work,
    std::size_t frames = mixedFrames().size())
{
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto result = work();
        const auto end = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(end - begin).count();
        // Freeing what was read is not part of reading it (python-can keeps nothing either).
        state.PauseTiming();
        result = decltype(result)();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * iterations, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(fileSize(path)) * iterations / 1e6,
        benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
    if (seconds > 0)
        ourRates()[key] = static_cast<double>(frames) * iterations / seconds;
}

void BM_AscWrite(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.asc";
    const auto& frames = mixedFrames();
    measure(state, "asc_write", path, [&] {
        if (!AscLogger::exportToFile(path, frames))
            state.SkipWithError("export failed");
        return 0;
    });
}

void BM_AscRead(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.asc";
    AscLogger::exportToFile(path, mixedFrames());
    measure(state, "asc_read", path, [&] {
        auto messages = AscLogger::importFromFile(path);
        if (messages.size() != mixedFrames().size())
            state.SkipWithError("wrong frame count");
        return messages;
    });
}

void BM_BlfWrite(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.blf";
    const auto& frames = mixedFrames();
    measure(state, "blf_write", path, [&] {
        if (!BlfLogger::exportToFile(path, frames))
            state.SkipWithError("export failed");
        return 0;
    });
}

void BM_BlfRead(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.blf";
    BlfLogger::exportToFile(path, mixedFrames());
    measure(state, "blf_read", path, [&] {
        auto messages = BlfLogger::importFromFile(path);
        if (messages.size() != mixedFrames().size())
            state.SkipWithError("wrong frame count");
        return messages;
    });
}

// Reading record by record, as the replay and python-can's reader do, without building messages.
void BM_BlfReadRecords(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.blf";
    BlfLogger::exportToFile(path, mixedFrames());
    measure(state, "blf_read_records", path, [&] {
        BlfRecordReader reader;
        ParsedLogFrame frame;
        std::size_t count = 0;
        if (reader.open(path)) {
            while (reader.next(frame))
                ++count;
        }
        if (count != mixedFrames().size())
            state.SkipWithError("wrong frame count");
        return count;
    });
}

void BM_TrcWrite(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.trc";
    const auto& frames = mixedFrames();
    measure(state, "trc_write", path, [&] {
        if (!TrcLogger::exportToFile(path, frames))
            state.SkipWithError("export failed");
        return 0;
    });
}

void BM_TrcRead(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/bench.trc";
    TrcLogger::exportToFile(path, mixedFrames());
    measure(state, "trc_read", path, [&] {
        auto messages = TrcLogger::importFromFile(path);
        if (messages.size() != mixedFrames().size())
            state.SkipWithError("wrong frame count");
        return messages;
    });
}

// Live logging runs on the GUI thread: the time logMessage takes there, compression included
// (BLF compresses on a worker thread, so only serialisation and the hand-over remain).
template <typename Logger>
void liveLogMessage(benchmark::State& state, const char* name)
{
    const std::string path = scratchFolder() + "/live." + name;
    const auto& frames = mixedFrames();
    Logger logger;
    logger.startLogging(path, frames.front().timestamp);
    std::size_t i = 0;
    for (auto _ : state) {
        logger.logMessage(frames[i]);
        if (++i == frames.size())
            i = 0;
    }
    logger.stopLogging();
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AscLiveLogMessage(benchmark::State& state)
{
    liveLogMessage<AscLogger>(state, "asc");
}

void BM_BlfLiveLogMessage(benchmark::State& state)
{
    liveLogMessage<BlfLogger>(state, "blf");
}

void BM_TrcLiveLogMessage(benchmark::State& state)
{
    liveLogMessage<TrcLogger>(state, "trc");
}

// The recorder on the GUI thread at 100,000 frames/s: bursts of 1,000 frames every 10 ms, the
// time inside logMessage counted per frame (compression included: BLF hands it to a worker).
// "waiting" is a triggered run that keeps a 1 s window of copies before its trigger.
void recorderAtBusLoad(benchmark::State& state, const std::string& extension, bool waiting)
{
    using Core::Services::LogRecorder;
    const std::string path = scratchFolder() + "/recorder" + extension;
    const auto& frames = mixedFrames();
    LogRecorder recorder;
    if (waiting) {
        Core::Services::LogTriggerConfig config;
        config.condition.kind = 7; // never fires
        config.preTriggerSeconds = 1.0;
        recorder.startTriggeredLogging(path, config);
    } else {
        recorder.startLogging(path);
    }
    constexpr int kBurst = 1000;
    std::size_t i = 0;
    double inside = 0;
    int64_t count = 0;
    auto slot = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int k = 0; k < kBurst; ++k) {
            recorder.logMessage(frames[i]);
            i = i + 1 == frames.size() ? 0 : i + 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        inside += seconds;
        count += kBurst;
        slot += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(slot);
    }
    recorder.stopLogging();
    state.counters["ns/frame"] = count > 0 ? inside * 1e9 / static_cast<double>(count) : 0.0;
}

BENCHMARK_CAPTURE(recorderAtBusLoad, asc, std::string(".asc"), false)->UseManualTime()->Iterations(50);
BENCHMARK_CAPTURE(recorderAtBusLoad, blf, std::string(".blf"), false)->UseManualTime()->Iterations(50);
BENCHMARK_CAPTURE(recorderAtBusLoad, trc, std::string(".trc"), false)->UseManualTime()->Iterations(50);
BENCHMARK_CAPTURE(recorderAtBusLoad, waiting, std::string(".blf"), true)->UseManualTime()->Iterations(50);

BENCHMARK(BM_AscWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AscRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfReadRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrcWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrcRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AscLiveLogMessage)->UseRealTime();
BENCHMARK(BM_BlfLiveLogMessage)->UseRealTime();
BENCHMARK(BM_TrcLiveLogMessage)->UseRealTime();

std::string pythonWithCan()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (std::system((std::string(candidate) + " -c 'import can' >/dev/null 2>&1").c_str()) == 0)
            return candidate;
    }
    return {};
}

std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runCount()
{
    const char* text = std::getenv("TARVO_BENCH_RUNS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 3;
}

// This program started again for one export or import (`mode` "--export" or "--first-import"):
// frames/s of that first run in a fresh process.
double freshProcessRate(const std::string& mode, const std::string& kind, const std::string& path,
    std::size_t expected)
{
    double rate = 0;
    std::size_t count = 0;
    const std::string out = runCommand(
        "/proc/" + std::to_string(::getpid()) + "/exe " + mode + " " + kind + " '" + path + "' 2>/dev/null");
    // The log's console lines come first.
    const std::size_t at = out.rfind("frames/s: ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "frames/s: %lf %zu", &rate, &count) != 2
        || count != expected)
        return 0;
    return rate;
}

// A first import in a fresh process meets memory nobody has used lately. Under a hypervisor that
// takes freed memory back (this machine's does, about two seconds after a process frees it),
// memory the run before freed is handed out again without a fault on the host for a while: each
// import waits until that is over, so no run gets a head start from the one before it, whoever
// ran it.
void waitForColdMemory()
{
    const char* text = std::getenv("TARVO_BENCH_IDLE_MS");
    const long millis = text ? std::atol(text) : 3000;
    if (millis > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

// Milliseconds a fresh process takes to touch `bytes` of fresh memory (the median of `runs`,
// each after waitForColdMemory): no import that holds that much can take less.
double freshMemoryMillis(std::size_t bytes, int runs)
{
    std::vector<double> millis;
    for (int i = 0; i < runs; ++i) {
        waitForColdMemory();
        double value = 0;
        const std::string out = runCommand(
            "/proc/" + std::to_string(::getpid()) + "/exe --touch " + std::to_string(bytes) + " 2>/dev/null");
        const std::size_t at = out.rfind("ms: ");
        if (at != std::string::npos && std::sscanf(out.c_str() + at, "ms: %lf", &value) == 1)
            millis.push_back(value);
    }
    return median(millis);
}

double pythonImportRate(const std::string& python, const std::string& kind, const std::string& path)
{
    double rate = 0;
    const std::string out = runCommand(
        python + " " + TARVO_SOURCE_DIR + "/bench/logfiles/pycan_bench.py read " + kind + " '" + path + "'");
    return std::sscanf(out.c_str(), "%lf", &rate) == 1 ? rate : 0;
}

double pythonWriteRate(const std::string& python, const std::string& kind)
{
    double rate = 0;
    const std::string out = runCommand(python + " " + TARVO_SOURCE_DIR + "/bench/logfiles/pycan_bench.py write " + kind
        + " " + std::to_string(frameCount()) + " '" + scratchFolder() + "/pycan." + kind + "'");
    return std::sscanf(out.c_str(), "%lf", &rate) == 1 ? rate : 0;
}

void compareWithPythonCan(bool writesOnly)
{
    const std::string python = pythonWithCan();
    if (python.empty()) {
        std::printf("python-can comparison skipped: no interpreter with python-can\n");
        return;
    }
    struct Row {
        std::string name;
        double ours;
        double theirs;
        double target;
    };
    std::vector<Row> rows;
    const int runs = runCount();
    struct Kind {
        std::string name;
        std::size_t frames; // what our side writes and reads
        double writeTarget; // 0: no target set
        double importTarget;
    };
    const std::vector<Kind> kinds = {{"asc", mixedFrames().size(), 30, 20}, {"blf", mixedFrames().size(), 15, 10},
        {"trc", classicFrames().size(), 0, 20}};
    std::vector<Row> imports;
    for (const Kind& kind : kinds) {
        // Our exports write the file that both sides then import.
        const std::string path = scratchFolder() + "/first." + kind.name;
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(freshProcessRate("--export", kind.name, path, kind.frames));
            theirs.push_back(pythonWriteRate(python, kind.name));
            if (writesOnly)
                std::printf("%s write, run %d: ours %.0f, python-can %.0f frames/s, %.1fx\n", kind.name.c_str(),
                    i + 1, ours.back(), theirs.back(), theirs.back() > 0 ? ours.back() / theirs.back() : 0.0);
        }
        rows.push_back({kind.name + " write", median(ours), median(theirs), kind.writeTarget});
        if (writesOnly)
            continue;
        // A user imports a file that is on disk already: the imports must not share the machine
        // with writing back what the exports just wrote.
        ::sync();
        ours.clear();
        theirs.clear();
        for (int i = 0; i < runs; ++i) {
            waitForColdMemory();
            ours.push_back(freshProcessRate("--first-import", kind.name, path, kind.frames));
            waitForColdMemory();
            theirs.push_back(pythonImportRate(python, kind.name, path));
        }
        imports.push_back({kind.name + " first import", median(ours), median(theirs), kind.importTarget});
    }
    rows.insert(rows.end(), imports.begin(), imports.end());
    for (const Row& row : std::vector<Row>(rows)) {
        if (row.name == "blf first import")
            rows.push_back({"blf records (warm)", ourRates()["blf_read_records"], row.theirs, 10});
    }

    std::printf("\n%zu frames (trc import: %zu classic data frames), medians of %d fresh processes\n", frameCount(),
        classicFrames().size(), runs);
    std::printf("%-20s %15s %21s %8s %8s\n", "", "ours frames/s", "python-can frames/s", "ratio", "target");
    for (const Row& row : rows) {
        const std::string target = row.target > 0 ? std::to_string(static_cast<int>(row.target)) + "x" : "-";
        std::printf("%-20s %15.0f %21.0f %7.1fx %8s\n", row.name.c_str(), row.ours, row.theirs,
            row.theirs > 0 ? row.ours / row.theirs : 0.0, target.c_str());
    }

    if (writesOnly)
        return;
    // What the TRC import's list must hold whatever the reader does: each message, and the 32
    // bytes the C library hands out for its 8 data bytes.
    const std::size_t trcBytes = classicFrames().size() * (sizeof(Message) + 32);
    const double floorMillis = freshMemoryMillis(trcBytes, runs);
    std::printf("fresh memory of the trc import's messages: %.1f MB touched in %.1f ms by a fresh process, "
                "so at most %.0f frames/s\n",
        static_cast<double>(trcBytes) / 1e6, floorMillis,
        floorMillis > 0 ? static_cast<double>(classicFrames().size()) / (floorMillis / 1000) : 0.0);
}

// The child that times fresh memory: `bytes` touched, one byte per page, by one thread per core
// the process may run on, in huge pages where the kernel gives them (as an import's list and
// heaps ask for).
int touchMemory(std::size_t bytes)
{
    constexpr std::size_t kHuge = 2u << 20;
    const std::size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
    void* mapped = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 1;
    auto* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(mapped) + kHuge - 1) & ~(kHuge - 1));
    ::madvise(base, size, MADV_HUGEPAGE);
    const std::size_t threads = usableCores();
    const std::size_t units = size / kHuge;
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> touching;
    for (std::size_t t = 0; t < threads; ++t) {
        touching.emplace_back([=] {
            for (std::size_t unit = t; unit < units; unit += threads) {
                for (std::size_t offset = 0; offset < kHuge; offset += 4096)
                    *reinterpret_cast<volatile char*>(base + unit * kHuge + offset) = 1;
            }
        });
    }
    for (std::thread& thread : touching)
        thread.join();
    std::printf("ms: %.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    return 0;
}

// What a child of the comparison prints: frames per second of its one timed run, and frames.
void printRate(double seconds, std::size_t frames)
{
    std::printf("frames/s: %.0f %zu\n", seconds > 0 ? static_cast<double>(frames) / seconds : 0.0, frames);
    std::fflush(stdout);
}

// The child of the comparison: one import, timed from the call to the returned list.
int firstImport(const std::string& kind, const std::string& path)
{
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<Message> messages = kind == "asc" ? AscLogger::importFromFile(path)
        : kind == "blf"                                 ? BlfLogger::importFromFile(path)
                                                        : TrcLogger::importFromFile(path);
    printRate(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), messages.size());
    // Leaving without freeing the list: freeing is not part of importing it.
    BenchSupport::exitLeavingNoScratch(0);
}

// Writes the benchmark's file of one kind, the export timed from the call to the closed file (the
// frames are made first, as a user's list already exists). Also for profiling an import on its own.
int exportFile(const std::string& kind, const std::string& path)
{
    const std::vector<Message>& frames = kind == "trc" ? classicFrames() : mixedFrames();
    const auto begin = std::chrono::steady_clock::now();
    const bool written = kind == "asc" ? AscLogger::exportToFile(path, frames)
        : kind == "blf"                ? BlfLogger::exportToFile(path, frames)
                                       : TrcLogger::exportToFile(path, frames);
    printRate(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
        written ? frames.size() : 0);
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The files, the log and every child run's log stay out of the user's folders.
    if (!BenchSupport::useScratchFolder())
        return 1;
    if (argc == 4 && std::strcmp(argv[1], "--first-import") == 0)
        return firstImport(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0)
        return exportFile(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--touch") == 0)
        return touchMemory(static_cast<std::size_t>(std::atoll(argv[2])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* compare = std::getenv("TARVO_BENCH_COMPARE");
    if (compare && (std::string(compare) == "1" || std::string(compare) == "write"))
        compareWithPythonCan(std::string(compare) == "write");
    return 0;
}
