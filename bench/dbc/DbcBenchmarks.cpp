// Load time of DBC files and signal decode throughput.
// With TARVO_BENCH_COMPARE=1 the same work is also timed with Debian's canmatrix afterwards.
#include "TarvoPaths.h"
#include "bench/support/Samples.h"
#include "bench/support/SmokeRun.h"
#include "core/databases/DbcActiveSignals.h"
#include "core/databases/DbcParser.h"
#include "core/databases/SignalCodec.h"
#include "core/databases/SignalDecodeStep.h"
#include "infrastructure/logging/LogLevel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Core::Services;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string largestSample() { return BenchSupport::largestSample("dbc"); }

// A database shaped like a large vehicle file: 3,000 messages, about 40,000 signals of both byte
// orders, with comments, attributes and value descriptions; about 5 MB.
const std::string& generatedDbc() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string t = "VERSION \"generated\"\n\nNS_ :\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\nBS_:\n\nBU_: ECU1 ECU2 ECU3 Gateway\n\n";
        std::string tail;
        int signalTotal = 0;
        uint32_t nextStandard = 0;
        for (int m = 0; m < 3000; ++m) {
            const bool extended = m % 3 == 0;  // 1,000 extended and 2,000 distinct 11-bit identifiers
            const uint32_t id = extended ? (0x80000000u | (0x18F00000u + uint32_t(m))) : nextStandard++;
            const int signals = signalTotal + 14 <= 40000 * (m + 1) / 3000 ? 14 : 13;
            t += "BO_ " + std::to_string(id) + " Message_" + std::to_string(m) + ": 8 ECU" + std::to_string(1 + m % 3) + "\n";
            for (int s = 0; s < signals; ++s) {
                const bool intel = (s + m) % 2 == 0;
                const int length = 1 + int(rng() % 4);
                const int start = intel ? (s * 4) : (s * 4 / 8) * 8 + 7 - (s * 4) % 8;
                const std::string name = "Signal_" + std::to_string(m) + "_" + std::to_string(s);
                t += " SG_ " + name + " : " + std::to_string(start) + "|" + std::to_string(length) + "@" +
                     (intel ? "1" : "0") + (s % 3 ? "+" : "-") + " (0.125,-40) [-40|1000] \"km/h\" ECU2,Gateway\n";
                if (s % 4 == 0) {
                    tail += "CM_ SG_ " + std::to_string(id) + " " + name + " \"Comment of signal " + name + "\";\n";
                    tail += "BA_ \"GenSigStartValue\" SG_ " + std::to_string(id) + " " + name + " 3;\n";
                }
                if (s % 3 == 0) {
                    tail += "VAL_ " + std::to_string(id) + " " + name + " 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\n";
                }
            }
            signalTotal += signals;
            t += "\n";
            tail += "BA_ \"GenMsgCycleTime\" BO_ " + std::to_string(id) + " 100;\n";
        }
        t += tail;
        return t;
    }();
    return text;
}

void reportLoad(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB"] = double(bytes) / 1e6;
    // Time per megabyte (printed in seconds with an SI prefix: 2m is 2 ms per MB).
    state.counters["s_per_MB"] = benchmark::Counter(double(bytes) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Load time is the time from the file's text to a ready database; freeing the database
// afterwards is not part of it (an application loads once and keeps it).
void releaseUntimed(benchmark::State& state, std::unique_ptr<DbcParser>& parser) {
    state.PauseTiming();
    parser.reset();
    state.ResumeTiming();
}

void timeLoads(benchmark::State& state, const std::string& content) {
    for (auto _ : state) {
        auto parser = std::make_unique<DbcParser>();
        parser->parseContent(content);
        benchmark::DoNotOptimize(parser->database().messages.data());
        releaseUntimed(state, parser);
    }
    reportLoad(state, content.size());
}

void BM_LoadLargestSample(benchmark::State& state) {
    const std::string path = largestSample();
    if (path.empty()) {
        state.SkipWithError("no sample DBC files");
        return;
    }
    state.SetLabel(std::filesystem::path(path).filename().string());
    timeLoads(state, readFile(path));
}
BENCHMARK(BM_LoadLargestSample)->Unit(benchmark::kMillisecond);

void BM_LoadGenerated5MB(benchmark::State& state) {
    const std::string& content = generatedDbc();
    size_t signals = 0;
    for (auto _ : state) {
        auto parser = std::make_unique<DbcParser>();
        parser->parseContent(content);
        signals = 0;
        for (const auto& m : parser->database().messages) signals += m.signals.size();
        benchmark::DoNotOptimize(signals);
        releaseUntimed(state, parser);
    }
    state.counters["signals"] = double(signals);
    reportLoad(state, content.size());
}
BENCHMARK(BM_LoadGenerated5MB)->Unit(benchmark::kMillisecond);

// What the loaded database alone costs to build, with no text read: copying one allocates and
// fills the same strings, vectors, maps and index a load makes (each at its final size, so a
// little less than a load pays). A load cannot take less than this plus finding its lines
// (BM_FindLines); 0 is the largest sample, 1 the generated file.
const std::string& floorContent(int which) {
    static const std::string largest = [] {
        const std::string path = largestSample();
        return path.empty() ? std::string() : readFile(path);
    }();
    return which == 0 ? largest : generatedDbc();
}

void BM_CopyLoadedDatabase(benchmark::State& state) {
    const std::string& content = floorContent(static_cast<int>(state.range(0)));
    if (content.empty()) {
        state.SkipWithError("no sample DBC files");
        return;
    }
    DbcParser parser;
    parser.parseContent(content);
    for (auto _ : state) {
        auto copy = std::make_unique<DbcDatabase>(parser.database());
        benchmark::DoNotOptimize(copy->messages.data());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "largest sample" : "generated");
    reportLoad(state, content.size());
}
BENCHMARK(BM_CopyLoadedDatabase)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Every line's end found once, the least any reading of the text does.
void BM_FindLines(benchmark::State& state) {
    const std::string& content = floorContent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t lines = 0;
        const char* p = content.data();
        const char* const end = p + content.size();
        while (const void* newline = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            p = static_cast<const char*>(newline) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetLabel(state.range(0) == 0 ? "largest sample" : "generated");
    reportLoad(state, content.size());
}
BENCHMARK(BM_FindLines)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The load a user meets: the first one in a fresh process, with cold code and memory the process
// never used. Each run starts this program anew (see main) and takes the time the new process
// reports; 0 is the largest sample, 1 the generated file.
constexpr const char* kFirstLoadOption = "--first-load=";

std::string firstLoadContent(std::string_view which) {
    if (which == "generated") return generatedDbc();
    const std::string path = largestSample();
    return path.empty() ? std::string() : readFile(path);
}

// In the new process: one load, its time in nanoseconds and the page faults it took on the
// standard output. The log runs, as in the application, started before the load (main starts it in
// the process's scratch folder).
int runFirstLoad(std::string_view which) {
    const std::string content = firstLoadContent(which);
    if (content.empty()) return 1;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    DbcParser parser;
    parser.parseContent(content);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    benchmark::DoNotOptimize(parser.database().messages.data());
    std::printf("%lld %ld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                after.ru_minflt - before.ru_minflt);
    return 0;
}

struct FirstLoad {
    double seconds = -1;  // negative on failure
    double pageFaults = 0;
};

// Starts this program for one first load and reads what it reports.
FirstLoad firstLoadInNewProcess(const char* which) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const std::string option = std::string(kFirstLoadOption) + which;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {};
    }
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "dbc_benchmarks", option.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string reply;
    char buffer[64];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty()) return {};
    char* rest = nullptr;
    FirstLoad load;
    load.seconds = std::strtod(reply.c_str(), &rest) / 1e9;
    load.pageFaults = std::strtod(rest, nullptr);
    return load;
}

void BM_FirstLoadInNewProcess(benchmark::State& state) {
    const bool generated = state.range(0) == 1;
    const std::string content = firstLoadContent(generated ? "generated" : "largest");
    if (content.empty()) {
        state.SkipWithError("no sample DBC files");
        return;
    }
    double pageFaults = 0;
    for (auto _ : state) {
        const FirstLoad load = firstLoadInNewProcess(generated ? "generated" : "largest");
        if (load.seconds < 0) {
            state.SkipWithError("the new process did not report a load");
            return;
        }
        state.SetIterationTime(load.seconds);
        pageFaults = load.pageFaults;
    }
    // Fresh memory is most of a first load where a page fault is dear (about 12 us each in some
    // virtual machines, a fraction of that on bare hardware): the count tells the two costs apart.
    state.counters["page_faults"] = pageFaults;
    state.SetLabel(generated ? "generated" : std::filesystem::path(largestSample()).filename().string());
    reportLoad(state, content.size());
}
// One load per repetition: the median of nine first loads.
BENCHMARK(BM_FirstLoadInNewProcess)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Lines that make the signal and attribute patterns retry at every occurrence of their keyword
// (each retry once looked to the line's end): 4 MB each, in time per megabyte.
const std::pair<const char*, std::string>& hostileLine(int which) {
    static const std::vector<std::pair<const char*, std::string>> lines = [] {
        const auto repeated = [](const std::string& piece) {
            std::string text = "BO_ 1 M: 8 X\n ";
            while (text.size() < (4u << 20)) text += piece;
            return text + "\n";
        };
        return std::vector<std::pair<const char*, std::string>>{
            {"signal fragments without a comma", repeated("SG_ S : 0|8@1+ (1")},
            {"signal fragments without a parenthesis", repeated("SG_ S : 0|8@1+ (1,")},
            {"attribute fragments without a semicolon", repeated("BA_ \"x\" ")},
            {"start values without a semicolon", repeated("BA_ \"GenSigStartValue\" SG_ 1 S 1 ")},
        };
    }();
    return lines.at(static_cast<size_t>(which));
}

void BM_LoadLongHostileLine(benchmark::State& state) {
    const auto& [label, content] = hostileLine(static_cast<int>(state.range(0)));
    state.SetLabel(label);
    timeLoads(state, content);
}
BENCHMARK(BM_LoadLongHostileLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Eight signals per frame, both byte orders, signed and unsigned, of typical lengths.
DbcMessage decodeMessage() {
    DbcMessage m;
    m.name = "Bench";
    m.dlc = 8;
    const struct { uint16_t start, length; bool intel, isSigned; } layout[] = {
        {0, 16, true, false}, {16, 8, true, true},  {24, 12, true, false}, {36, 4, true, false},
        {47, 12, false, false}, {51, 4, false, true}, {55, 8, false, false}, {63, 1, true, false}};
    for (const auto& l : layout) {
        DbcSignal s;
        s.name = "S";
        s.startBit = l.start;
        s.bitLength = l.length;
        s.isLittleEndian = l.intel;
        s.isSigned = l.isSigned;
        s.factor = 0.25;
        s.offset = -10;
        m.signals.push_back(s);
    }
    return m;
}

void BM_DecodeFrames(benchmark::State& state) {
    const DbcMessage message = decodeMessage();
    std::vector<std::vector<uint8_t>> frames(256, std::vector<uint8_t>(8));
    std::mt19937 rng(1);
    for (auto& f : frames) for (auto& b : f) b = uint8_t(rng());
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& data = frames[i++ & 255];
        double sum = 0;
        for (const DbcSignal& s : message.signals) sum += decodeSignal(s, data);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["signals_per_frame"] = double(message.signals.size());
}
BENCHMARK(BM_DecodeFrames);

// The receive path as the signal decoder walks it: find the message of the frame, then decode
// each of its signals (13 or 14 here) with the steps the database made at load time.
void BM_LookupAndDecodeFrames(benchmark::State& state) {
    DbcParser parser;
    parser.parseContent(generatedDbc());
    const DbcDatabase& db = parser.database();
    std::vector<std::pair<uint32_t, bool>> ids;
    for (size_t k = 0; k < db.messages.size(); k += 7) ids.emplace_back(db.messages[k].id, db.messages[k].isExtended);
    std::vector<uint8_t> data(8, 0x5A);
    size_t i = 0;
    size_t signals = 0;
    for (auto _ : state) {
        // Wrapped without a division, which would cost as much as the lookup being measured.
        const auto& [id, extended] = ids[i];
        if (++i == ids.size()) i = 0;
        const DbcMessage* m = db.findMessageForFrame(id, extended);
        size_t count = 0;
        const SignalDecodeStep* steps = db.decodeSteps(*m, count);
        double sum = 0;
        for (size_t k = 0; k < count; ++k) sum += decodeStep(steps[k], m->signals[k], data.data(), data.size());
        benchmark::DoNotOptimize(sum);
        signals += count;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["signals_per_frame"] = double(signals) / double(std::max<size_t>(1, state.iterations()));
}
BENCHMARK(BM_LookupAndDecodeFrames);

// Which signals a frame carries, then decoding those: a plain message (every signal present) and
// a multiplexed one (a multiplexor and eight pages of seven signals, 57 signals).
void BM_ActiveSignalsAndDecode(benchmark::State& state) {
    DbcMessage message = decodeMessage();
    if (state.range(0) == 1) {
        const DbcMessage page = decodeMessage();
        message.signals.clear();
        DbcSignal mux = page.signals[0];
        mux.startBit = 0;
        mux.bitLength = 8;
        mux.multiplexer = "M";
        message.signals.push_back(mux);
        for (int k = 0; k < 8; ++k) {
            for (size_t i = 1; i < page.signals.size(); ++i) {
                DbcSignal s = page.signals[i];
                s.multiplexer = "m" + std::to_string(k);
                message.signals.push_back(s);
            }
        }
    }
    std::vector<std::vector<uint8_t>> frames(256, std::vector<uint8_t>(8));
    std::mt19937 rng(1);
    for (auto& f : frames) {
        for (auto& b : f) b = uint8_t(rng());
        f[0] &= 7;
    }
    std::vector<uint8_t> active;
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& data = frames[i++ & 255];
        activeSignals(message.signals, data, active);
        double sum = 0;
        for (size_t k = 0; k < message.signals.size(); ++k) {
            if (active[k]) sum += decodeSignal(message.signals[k], data);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(state.range(0) == 1 ? "multiplexed, 57 signals" : "plain, 8 signals");
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActiveSignalsAndDecode)->DenseRange(0, 1);

// canmatrix doing the same work, for the figures side by side.
void compareWithCanmatrix() {
    const std::filesystem::path generated = std::filesystem::path(BenchSupport::scratchFolder()) / "generated.dbc";
    {
        std::ofstream out(generated, std::ios::binary);
        out << generatedDbc();
    }
    const std::string script = std::string(TARVO_SOURCE_DIR) + "/bench/dbc/canmatrix_bench.py";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + largestSample() + "' '" + generated.string() + "'";
    std::cout << "\ncanmatrix doing the same work:\n" << std::flush;
    const int status = std::system(command.c_str());
    if (status != 0) std::cout << "canmatrix comparison failed (status " << status << ")\n";
    std::filesystem::remove(generated);
}

}  // namespace

int main(int argc, char** argv) {
    // Parse warnings of real files would flood the console between the figures, and a first
    // load's child reports its time alone on the standard output.
    if (!BenchSupport::useScratchFolder(Infrastructure::Logging::LogLevel::Error)) return 1;
    if (argc == 2 && std::string_view(argv[1]).rfind(kFirstLoadOption, 0) == 0) {
        return runFirstLoad(std::string_view(argv[1]).substr(std::strlen(kFirstLoadOption)));
    }
    const int status = BenchSupport::runBenchmarks(argc, argv);
    if (status != 0) return status;
    const char* compare = std::getenv("TARVO_BENCH_COMPARE");
    if (compare && std::string(compare) == "1") compareWithCanmatrix();
    return 0;
}
