#pragma once

#include "bench/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace BenchSupport {

// True when the benchmark runs as the test command's smoke run (a minimum time below one second):
// benchmarks whose one iteration takes a fixed real time then run a small case.
inline bool isSmokeRun(int argc, char** argv)
{
    static const char kFlag[] = "--benchmark_min_time=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            return std::strtod(argv[i] + sizeof kFlag - 1, nullptr) < 1.0;
    }
    return false;
}

// The main of a benchmark, in a scratch folder of its own: `onSmokeRun` picks the small case
// before the benchmarks run.
template <typename OnSmokeRun>
int runBenchmarks(int argc, char** argv, OnSmokeRun onSmokeRun)
{
    if (!useScratchFolder())
        return 1;
    if (isSmokeRun(argc, argv))
        onSmokeRun();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main of a benchmark with no smaller case for a smoke run.
inline int runBenchmarks(int argc, char** argv)
{
    return runBenchmarks(argc, argv, [] {});
}

} // namespace BenchSupport
