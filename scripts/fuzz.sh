#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# them.
#
#   scripts/fuzz.sh [--seconds N] [--runs R] [--jobs J] [--work DIR] [--build-dir DIR] [--smoke]
#                   [--no-build | --build-only] [--tests] [TARGET...]
#
# TARGET is a name such as fuzz_dbc or dbc; none means every target. Each target first replays its
# committed regression inputs (fuzz/regressions/<name>/), then fuzzes for N seconds (default 1800)
# or R executions (default 10,000,000), whichever comes first, with J targets at a time (default
# 1), at the lowest priority. The build folder defaults to build-fuzz. The corpus of each target grows in
# DIR/<target>/corpus (default build-fuzz/fuzz-work) and is kept for the next run; it is seeded at
# run time from tests/fixtures/, ../shared/samples/ and fuzz/seeds/. Inputs that found something
# are kept in DIR/<target>/findings/. --smoke is the CI run: the targets share 240 s of fuzzing
# from a fresh corpus (at least 5 s each; --seconds N gives each N instead), as many targets at a
# time as there are cores unless --jobs says otherwise; its folder is temporary, so each finding
# is printed as hex and copied to build-fuzz/fuzz-findings/<target>/.
# --tests also builds the tests labelled "asan" in the same folder (the test command runs them
# there: the fuzz build already carries AddressSanitizer and UndefinedBehaviorSanitizer).
#
# Exit status 1 when a regression input fails or a run found anything.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=""
runs=10000000
jobs=""
builddir=$root/build-fuzz
work=""
smoke=0
build=1
build_only=0
tests=OFF
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build-dir) builddir=$(realpath "$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --no-build) build=0; shift ;;
    --build-only) build_only=1; shift ;;
    --tests) tests=ON; shift ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ $smoke -eq 1 ]; then
  runs=-1
  jobs=${jobs:-$(nproc)}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
jobs=${jobs:-1}
work=${work:-$builddir/fuzz-work}
mkdir -p "$work"
samples=$root/../shared/samples

if [ $build -eq 1 ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  cmake -S "$root" -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVO_FUZZ=ON \
    -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_TESTS=$tests -DTARVO_BUILD_BENCH=OFF >/dev/null
  if [ $tests = ON ]; then
    cmake --build "$builddir" -j "$(nproc)"
  else
    cmake --build "$builddir" -j "$(nproc)" --target tarvo_fuzzers
  fi
fi
[ $build_only -eq 0 ] || exit 0

# The short name of a target: fuzz_dbc -> dbc.
short() { local n; n=$(basename "$1"); echo "${n#fuzz_}"; }

# Targets of one format share a dictionary and committed seeds: asc_file and asc_line are "asc".
family() {
  case $1 in
    asc_*) echo asc ;;
    blf_*) echo blf ;;
    trc_*) echo trc ;;
    *) echo "$1" ;;
  esac
}

# The dictionary of a target, when it has one.
dictionary() {
  local file
  file=$root/fuzz/dictionaries/$(family "$1").dict
  [ -f "$file" ] && echo "$file"
  return 0
}

# Largest input: files big enough that a cost growing with the square of a line shows.
max_len() {
  case $1 in
    can_error|signal_codec) echo 128 ;;
    filter_expression|j1939|uds|rx_filter_ids|replay_id_filter|seed_key_headers) echo 8192 ;;
    *) echo 65536 ;;
  esac
}

# Copies the seed files of a target into DIR (fixtures and samples are read, never committed).
seed() {
  local name=$1 dir=$2
  mkdir -p "$dir"
  local -a patterns=()
  case $name in
    dbc) patterns=("*.dbc" "*.DBC") ;;
    ldf) patterns=("*.ldf" "*.LDF") ;;
    asc_file|asc_line) patterns=("*.asc") ;;
    blf_file) patterns=("*.blf") ;;
    trc_file) patterns=("*.trc") ;;
    project_file) patterns=("*.tws") ;;
  esac
  local p src
  for src in "$root/tests/fixtures" "$samples"; do
    [ -d "$src" ] || continue
    for p in "${patterns[@]}"; do
      find "$src" -type f -name "$p" -size -1024k -exec cp -n {} "$dir/" \; 2>/dev/null || true
    done
  done
  if [ "$name" = project_package ]; then
    find "$root/tests/fixtures/projects" -type f -name "*.tws" -print0 \
      | xargs -0 -r python3 "$root/fuzz/tools/project_package_seeds.py" "$dir" "$root/tests/fixtures/dbc/comments.dbc"
  fi
  if [ "$name" = blf_stream ] && [ -d "$samples" ]; then
    find "$samples" -type f -name "*.blf" -size -1024k -print0 \
      | xargs -0 -r python3 "$root/fuzz/tools/blf_stream_seeds.py" "$dir"
  fi
  local committed
  committed=$root/fuzz/seeds/$(family "$name")
  if [ -d "$committed" ]; then
    cp -n "$committed"/* "$dir/" 2>/dev/null || true
  fi
}

# Wall-clock limits are generous: on a busy machine a target at the lowest priority may wait long
# for a core. A cost that grows faster than the input is what the targets' own processor-time
# budgets catch.
common_options() {
  local name=$1 dict
  echo "-timeout=120 -report_slow_units=120 -rss_limit_mb=2048 -malloc_limit_mb=128 -max_len=$(max_len "$name")"
  dict=$(dictionary "$name")
  [ -n "$dict" ] && echo "-dict=$dict"
  return 0
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A smoke run's folder is deleted on exit: each finding's input is printed as hex (it is small),
# so the run's output keeps the reproducer, and copied under the build folder.
report_findings() {
  local name=$1 findings=$2 f
  [ $smoke -eq 1 ] || return 0
  mkdir -p "$builddir/fuzz-findings/$name"
  for f in "$findings"/*; do
    [ -f "$f" ] || continue
    cp "$f" "$builddir/fuzz-findings/$name/"
    echo "finding $name/$(basename "$f") ($(stat -c %s "$f") bytes, kept in $builddir/fuzz-findings/$name/):"
    head -c 65536 "$f" | od -An -v -tx1 | tr -d ' \n' | fold -w 128
    echo
  done
}

# Runs one target: the regression inputs, then the fuzzing run. Writes DIR/<name>/result.
run_target() {
  local bin=$1 name dir status=0
  name=$(short "$bin")
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  local -a options
  read -r -a options <<<"$(common_options "$name" | tr '\n' ' ')"

  # Qt 5.15's JSON parser leaks on some malformed documents (inside QJsonDocument::fromJson), so
  # the targets that read JSON through it run without leak detection.
  local asan=$ASAN_OPTIONS
  case $name in
    project_*|script_link|flash_sequence|cloud) asan="$asan:detect_leaks=0" ;;
  esac

  local regressions=$root/fuzz/regressions/$name
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! ASAN_OPTIONS=$asan "$bin" "${options[@]}" "$regressions"/* >"$dir/regressions.log" 2>&1; then
      echo "FAIL $name: a regression input fails again (see $dir/regressions.log)"
      status=1
    fi
  fi

  seed "$name" "$dir/seeds"
  ASAN_OPTIONS=$asan nice -n 19 "$bin" "${options[@]}" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "$dir/seeds" >"$dir/fuzz.log" 2>&1 || status=1
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/fuzz.log" | tail -1 | awk '{print $2}')
  local found
  found=$(find "$dir/findings" -type f | wc -l)
  [ "$found" -eq 0 ] || status=1
  echo "$name executions=${runs:-0} seconds=$seconds findings=$found status=$status" >"$dir/result"
  if [ $status -ne 0 ]; then
    echo "FAIL $name: see $dir/fuzz.log and $dir/findings/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|==fuzz==|.*runtime error)' "$dir/fuzz.log" | head -5 || true
    report_findings "$name" "$dir/findings"
  fi
  cat "$dir/result"
  return $status
}

mapfile -t all < "$builddir/fuzzers.txt"
selected=()
for bin in "${all[@]}"; do
  [ -n "$bin" ] || continue
  if [ ${#targets[@]} -eq 0 ]; then
    selected+=("$bin")
    continue
  fi
  for t in "${targets[@]}"; do
    if [ "$(short "$bin")" = "${t#fuzz_}" ]; then
      selected+=("$bin")
    fi
  done
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "no such fuzz target: ${targets[*]}" >&2
  exit 2
fi
# A smoke run is a check that the targets still run and find nothing quickly, not a search: its
# fuzzing time is a fixed total shared by the targets, so adding a target does not lengthen CI.
if [ -z "$seconds" ]; then
  if [ $smoke -eq 1 ]; then
    seconds=$(( 240 / ${#selected[@]} ))
    [ "$seconds" -ge 5 ] || seconds=5
  else
    seconds=1800
  fi
fi

status=0
running=0
for bin in "${selected[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$bin" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

echo "== fuzzing summary"
for bin in "${selected[@]}"; do
  cat "$work/$(short "$bin")/result" 2>/dev/null || echo "$(short "$bin") no result"
done
exit $status
