#!/usr/bin/env bash
# Pictures for a person to look at, at the scales 1 and 2: the editor as a VST3 host shows it while
# audio runs (with the main menu and the preset list open), the preset combo and dialogs, the promo
# bar, the control panel's picture and the icons:
#   scripts/editor-screenshots.sh [output folder]   (default: ./screenshots)
# These are the test programs' *.Screenshots tools, which ctest never runs. Builds what is needed
# and draws on a private Xvfb display large enough for the scaled editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshots}")
build="${FATHOMRIG_BUILD_DIR:-$root/build}"
mkdir -p "$out"

[ -d "$build" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
programs=(vst3_host_test presets_tests online_tests editor_tests)
cmake --build "$build" --target "${programs[@]}"

# Room for the editor at twice its size.
source "$root/scripts/xvfb.sh"
start_xvfb 2560x1440

for program in "${programs[@]}"; do
  LIBGL_ALWAYS_SOFTWARE=1 FATHOMRIG_SHOTS_DIR="$out" \
    "$(find "$build/tests" -type f -name "$program" -perm -u+x | head -1)" --gtest_filter='*.Screenshots'
done
ls -l "$out"
