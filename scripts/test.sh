#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (editor and OpenGL tests under
# Xvfb when no display is set), then the fuzzing harnesses for a fixed number of inputs, then the
# stress tests under ThreadSanitizer and AddressSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

jobs=$(nproc)
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi
export LIBGL_ALWAYS_SOFTWARE=1

# Each test program makes its own scratch home (tests/TestMain.cpp), so tests never touch the
# user's settings or presets.
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --label-exclude stress)

# Every reader of outside data under libFuzzer, a fixed number of inputs each from the committed
# corpus, so that this step does the same work every time (scripts/fuzz.sh runs them for longer).
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" bash "$root/scripts/fuzz.sh" --runs 20000

for sanitizer in thread address; do
  sbuild="$root/build-$sanitizer"
  cmake -S "$root" -B "$sbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFATHOMRIG_SANITIZER=$sanitizer -DFATHOMRIG_BUILD_BENCHMARKS=OFF
  cmake --build "$sbuild" --parallel "$jobs" --target stress_tests
  (cd "$sbuild" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
     ASAN_OPTIONS="detect_leaks=0" ctest --output-on-failure --label-regex stress)
done
