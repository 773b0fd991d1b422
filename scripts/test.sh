#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (editor and OpenGL tests under
# Xvfb when no display is set), then the launchers' tests built by clang, then the fuzzing harnesses
# for a fixed number of inputs, then the stress tests under ThreadSanitizer and AddressSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

jobs=$(nproc)
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

source "$root/scripts/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb 1920x1080
export LIBGL_ALWAYS_SOFTWARE=1

# Each test program makes its own scratch home (tests/TestMain.cpp), so tests never touch the
# user's settings or presets.
log="$build/ctest-output.log"
# In CI every test must have run: a test skipped there lacked something it needs (a display, jackd,
# jwm, root) that this script should have provided.
fail_on_skips() {
  if [ -n "${CI:-}" ] && grep -q '(Skipped)' "$log"; then
    echo "Tests were skipped in CI:" >&2
    grep '(Skipped)' "$log" >&2
    exit 1
  fi
}

(cd "$build" && ctest --output-on-failure --parallel "$jobs" --label-exclude stress) | tee "$log"
fail_on_skips

# The launchers and their tests once more, built by clang: code that runs before main in an order
# each compiler chooses for itself, and the like, fails under one compiler and not the other. Only
# the launchers, which compile their few JUCE modules on their own (about 5 minutes on 2 cores).
cbuild="$root/build-clang"
cmake -S "$root" -B "$cbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFATHOMRIG_BUILD_BENCHMARKS=OFF
cmake --build "$cbuild" --parallel "$jobs" --target launcher_tests
(cd "$cbuild" && ctest --output-on-failure --parallel "$jobs" --label-regex launcher) | tee "$log"
fail_on_skips

# Every reader of outside data under libFuzzer, a fixed number of inputs each from the committed
# corpus, so that this step does the same work every time (scripts/fuzz.sh runs them for longer).
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" bash "$root/scripts/fuzz.sh" --runs 20000

for sanitizer in thread address; do
  sbuild="$root/build-$sanitizer"
  cmake -S "$root" -B "$sbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFATHOMRIG_SANITIZER=$sanitizer -DFATHOMRIG_BUILD_BENCHMARKS=OFF
  cmake --build "$sbuild" --parallel "$jobs" --target stress_tests
  (cd "$sbuild" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
     ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp print_suppressions=0" \
     ctest --output-on-failure --label-regex stress) | tee "$log"
  fail_on_skips
done
