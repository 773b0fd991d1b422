#!/usr/bin/env bash
# Pictures of the editor as a VST3 host shows it, at the host scales 1 and 2, while audio runs:
#   scripts/editor-screenshots.sh [output folder]   (default: ./screenshots)
# Builds the plug-in and the host test if needed and draws on a private Xvfb display large enough
# for the scaled editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshots}")
build="${FATHOMRIG_BUILD_DIR:-$root/build}"
mkdir -p "$out"

[ -d "$build" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target vst3_host_test

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
for n in $(seq 130 160); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[ -n "$xvfb_pid" ] || { echo "no free X display number" >&2; exit 1; }
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

LIBGL_ALWAYS_SOFTWARE=1 FATHOMRIG_SCREENSHOT_DIR="$out" \
  "$build/tests/host/vst3_host_test_artefacts/Release/vst3_host_test" --gtest_filter='Vst3HostEditor.Screenshots'
ls -l "$out"/editor-*.png
