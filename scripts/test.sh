#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build: all tests, then a short smoke run of every benchmark;
#   2. a ThreadSanitizer build of the tests labelled "tsan" (built during the benchmarks' run);
#   3. one clang build with AddressSanitizer + UndefinedBehaviorSanitizer of the fuzz targets and
#      the tests labelled "asan": those tests;
#   4. the fuzz targets: their committed regression inputs, then a short run of each from a fresh
#      corpus, 240 s of fuzzing shared by all of them (scripts/fuzz.sh --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Every phase's wall time and processor time (user and system, of all the processes it waited
# for), printed as a table when the command ends, whether it passed or not.
# shellcheck source=scripts/phases.sh
source scripts/phases.sh
scratch=""
# A benchmark run that is still going when a build fails is waited for before its folder goes.
trap 'wait; phases_report; [ -z "$scratch" ] || rm -rf "$scratch"' EXIT

phase_begin "install"
bash scripts/install-deps.sh
phase_end

jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own folders.
scratch=$(mktemp -d)
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset APPDATA

# Line tables only (-g1): enough for the sanitizers' and a crash's stack traces, and it keeps
# the builds' objects and the test executables, each of which links the libraries again, to a
# fraction of the disk that full debug information takes.
configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    "$@" >/dev/null
}

status=0

echo "== normal build"
phase_begin "normal build"
configure build
cmake --build build -j "$jobs"
phase_begin "normal tests"
# Many tests spend their time waiting (the program on a virtual screen, time-outs, peers): twice
# as many at once as there are cores keeps the cores busy, and at least eight (on two cores, four
# at once left a core idle a third of the time). The few that measure time run after them, with
# the machine to themselves.
waiting_jobs=$((jobs * 2 > 8 ? jobs * 2 : 8))
(cd build && ctest -j "$waiting_jobs" --output-on-failure --timeout 600 -LE timing) || status=1
(cd build && ctest -j "$jobs" --output-on-failure --timeout 600 -L timing) || status=1

echo "== benchmark smoke run, beside the ThreadSanitizer build"
# The smoke run checks that every benchmark runs, not how fast: its benchmarks mostly wait
# (pacing, timers, the window's event loop) and use about half a core, so the ThreadSanitizer
# build runs at the same time. Its output comes after the build's.
phase_begin "benchmark smoke run and ThreadSanitizer build"
bench_log=$scratch/benchmarks.log
bench_smoke() {
  local bench result=0
  [ -f build/benchmarks.txt ] || return 0
  while read -r bench; do
    [ -n "$bench" ] || continue
    echo "-- $(basename "$bench")"
    "$bench" --benchmark_min_time=0.01 || result=1
  done < build/benchmarks.txt
  return $result
}
bench_smoke >"$bench_log" 2>&1 &
bench_pid=$!
configure build-tsan -DTARVO_SANITIZE=thread -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
echo "== benchmark smoke run"
wait "$bench_pid" || status=1
cat "$bench_log"
phase_begin "ThreadSanitizer tests"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -j "$jobs" --output-on-failure --timeout 600 -L tsan --no-tests=ignore) || status=1

echo "== AddressSanitizer build (with the fuzz targets)"
# The fuzz targets' clang build instruments every library with AddressSanitizer and
# UndefinedBehaviorSanitizer: the tests labelled "asan" are built in it too, so the libraries
# compile once for both runs.
phase_begin "AddressSanitizer and fuzz build"
bash scripts/fuzz.sh --build-only --tests
phase_begin "AddressSanitizer tests"
(cd build-fuzz && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest -j "$jobs" --output-on-failure --timeout 900 -L asan --no-tests=ignore) || status=1

echo "== fuzz smoke run"
phase_begin "fuzz smoke run"
bash scripts/fuzz.sh --smoke --no-build || status=1

phase_end
if [ $status -ne 0 ]; then
  echo "FAILED: see the output above"
fi
exit $status
