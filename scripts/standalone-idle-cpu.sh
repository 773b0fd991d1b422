#!/usr/bin/env bash
# The CPU that the standalone program takes while it sits idle with its editor open: no audio
# device (no JACK server by its name, no sound card), no input, no one touching it.
#   scripts/standalone-idle-cpu.sh [seconds]   (default 20; measured after 5 s to settle)
# Runs on $DISPLAY, or on a private Xvfb display when none is set; settings of its own, with every
# online address on the loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-20}"
build="${FATHOMRIG_BUILD_DIR:-$root/build}"

[ -d "$build" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Fathomrig_Standalone >/dev/null
program="$build/Fathomrig_artefacts/Release/Standalone/Fathomrig"

source "$root/scripts/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb 1920x1080

scratch=$(mktemp -d)
mkdir -p "$scratch/config/Korvane" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cat > "$scratch/config/Korvane/Korvane-Fathomrig_online.cfg" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="probe_sites" val="http://127.0.0.1:9/"/>
  <VALUE name="update_root" val="http://127.0.0.1:9/updates/"/>
  <VALUE name="maker_site" val="http://127.0.0.1:9"/>
  <VALUE name="banner_links" val="http://127.0.0.1:9/1 http://127.0.0.1:9/2 http://127.0.0.1:9/3"/>
</PROPERTIES>
EOF

HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  JACK_DEFAULT_SERVER="fr-idle-none-$$" LIBGL_ALWAYS_SOFTWARE=1 \
  "$program" >"$scratch/program.log" 2>&1 </dev/null &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# utime + stime of the whole process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

sleep 5
kill -0 "$pid" 2>/dev/null || { echo "the program stopped:" >&2; cat "$scratch/program.log" >&2; exit 1; }
start=$(ticks)
start_time=$(date +%s.%N)
sleep "$seconds"
end=$(ticks)
end_time=$(date +%s.%N)
awk -v t="$((end - start))" -v hz="$(getconf CLK_TCK)" -v a="$start_time" -v b="$end_time" \
  'BEGIN { printf "idle standalone: %.1f %% of one core over %.1f s\n", 100 * t / hz / (b - a), b - a }'
