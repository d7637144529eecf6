// Write and read throughput of the ASC and BLF log files on a mixed list of frames, and the cost
// of one live BLF logMessage on the caller's thread.
//
//   TARVO_BENCH_FRAMES   frames per list (default 100000; the figures of record use 1000000)
//   TARVO_BENCH_COMPARE  1: also run python-can on the same work and print the ratios

#include "core/logfiles/AscReader.h"
#include "core/logfiles/AscWriter.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/BlfWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

std::string scratchFolder()
{
    static std::string folder = [] {
        const char* root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/tarvo-logbench-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        return std::string(::mkdtemp(buf.data()) ? buf.data() : "/tmp");
    }();
    return folder;
}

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
void measure(benchmark::State& state, const std::string& key, const std::string& path, Work work)
{
    const std::size_t frames = mixedFrames().size();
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

// Live logging runs on the GUI thread: the time logMessage takes there, compression included
// (it happens on a worker thread, so only serialisation and the hand-over remain).
void BM_BlfLiveLogMessage(benchmark::State& state)
{
    const std::string path = scratchFolder() + "/live.blf";
    const auto& frames = mixedFrames();
    BlfLogger logger;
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

BENCHMARK(BM_AscWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AscRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfReadRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlfLiveLogMessage)->UseRealTime();

std::string pythonWithCan()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (std::system((std::string(candidate) + " -c 'import can' >/dev/null 2>&1").c_str()) == 0)
            return candidate;
    }
    return {};
}

void compareWithPythonCan()
{
    const std::string python = pythonWithCan();
    if (python.empty()) {
        std::printf("python-can comparison skipped: no interpreter with python-can\n");
        return;
    }
    const std::string command = python + " " + TARVO_SOURCE_DIR + "/bench/logfiles/pycan_bench.py "
        + std::to_string(frameCount()) + " " + scratchFolder();
    FILE* pipe = ::popen(command.c_str(), "r");
    double theirs[4] = {0, 0, 0, 0};
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf %lf", &theirs[0], &theirs[1], &theirs[2], &theirs[3]) != 4) {
        if (pipe)
            ::pclose(pipe);
        std::printf("python-can comparison failed\n");
        return;
    }
    ::pclose(pipe);
    struct Row {
        const char* ours;
        int theirs;
        double target;
    };
    const Row rows[] = {{"asc_write", 0, 20}, {"asc_read", 1, 20}, {"blf_write", 2, 4}, {"blf_read", 3, 10},
        {"blf_read_records", 3, 10}};
    std::printf("\n%zu mixed frames       ours frames/s   python-can frames/s   ratio   target\n", frameCount());
    for (const Row& row : rows) {
        const double ours = ourRates()[row.ours];
        const double other = theirs[row.theirs];
        std::printf("%-20s %15.0f %21.0f %7.1fx %7.0fx\n", row.ours, ours, other, other > 0 ? ours / other : 0.0,
            row.target);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* compare = std::getenv("TARVO_BENCH_COMPARE");
    if (compare && std::string(compare) == "1")
        compareWithPythonCan();
    const int rc = std::system(("rm -rf '" + scratchFolder() + "'").c_str());
    (void)rc;
    return 0;
}
