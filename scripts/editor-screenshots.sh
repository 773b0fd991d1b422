#!/usr/bin/env bash
# Pictures of the editor as a VST3 host shows it, at the host scales 1 and 2, while audio runs: the
# editor, the editor with the main menu open and with the preset list open:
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

# Room for the editor at twice its size.
source "$root/scripts/xvfb.sh"
start_xvfb 2560x1440

LIBGL_ALWAYS_SOFTWARE=1 FATHOMRIG_SCREENSHOT_DIR="$out" \
  "$(find "$build/tests/host" -type f -name vst3_host_test -perm -u+x | head -1)" \
  --gtest_filter='Vst3HostEditor.Screenshots'
ls -l "$out"/editor-*.png
