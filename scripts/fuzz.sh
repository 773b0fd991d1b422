#!/usr/bin/env bash
# Builds the fuzzing harnesses (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer,
# in build-fuzz) and runs each over its seed corpus in fuzz/corpus/<harness>.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [HARNESS...]   each harness for SECONDS (default 600)
#                                                         with JOBS processes (default 1)
#   scripts/fuzz.sh --runs N [HARNESS...]                 each harness for N inputs from seed 1:
#                                                         the same work every time (CI)
#
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs (default: every core).
#
# Inputs that reach new code go to build-fuzz/corpus/<harness> and are kept for the next run; the
# committed seeds stay as they are. Findings go to build-fuzz/findings/<harness>: once fixed, copy
# each into fuzz/corpus/<harness> so that every later run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

seconds=600
jobs=1
runs=""
harnesses=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) harnesses+=("$1"); shift ;;
  esac
done
if [ ${#harnesses[@]} -eq 0 ]; then
  for corpus in "$root"/fuzz/corpus/*/; do harnesses+=("$(basename "$corpus")"); done
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFATHOMRIG_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${harnesses[@]}"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for harness in "${harnesses[@]}"; do
  seeds="$root/fuzz/corpus/$harness"
  findings="$build/findings/$harness"
  mkdir -p "$findings"
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1)
  if [ -n "$runs" ]; then
    # A fresh scratch corpus each time, so that every run starts from the committed seeds alone.
    corpus="$build/ci-corpus/$harness"
    rm -rf "$corpus"
    options+=(-runs="$runs" -seed=1)
  else
    corpus="$build/corpus/$harness"
    options+=(-max_total_time="$seconds")
    [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  fi
  mkdir -p "$corpus"
  echo "== $harness"
  # libFuzzer leaves the logs of forked jobs in the working folder.
  if ! (cd "$findings" && "$build/fuzz/$harness" "${options[@]}" "$corpus" "$seeds"); then
    failed+=("$harness")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings)" >&2
  exit 1
fi
