#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build: all tests, then a short smoke run of every benchmark;
#   2. a ThreadSanitizer build of the tests labelled "tsan";
#   3. an AddressSanitizer + UndefinedBehaviorSanitizer build of the tests labelled "asan";
#   4. the fuzz targets (clang): their committed regression inputs, then 30 s of each from a fresh
#      corpus (scripts/fuzz.sh --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own folders.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset APPDATA

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

status=0

echo "== normal build"
configure build
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1

echo "== benchmark smoke run"
if [ -f build/benchmarks.txt ]; then
  while read -r bench; do
    [ -n "$bench" ] || continue
    echo "-- $(basename "$bench")"
    "$bench" --benchmark_min_time=0.01 || status=1
  done < build/benchmarks.txt
fi

echo "== ThreadSanitizer build"
configure build-tsan -DTARVO_SANITIZE=thread -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -j "$jobs" --output-on-failure --timeout 600 -L tsan --no-tests=ignore) || status=1

echo "== AddressSanitizer build"
configure build-asan -DTARVO_SANITIZE=address -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest -j "$jobs" --output-on-failure --timeout 900 -L asan --no-tests=ignore) || status=1

echo "== fuzz smoke run"
bash scripts/fuzz.sh --smoke || status=1

if [ $status -ne 0 ]; then
  echo "FAILED: see the output above"
fi
exit $status
