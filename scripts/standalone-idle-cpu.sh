#!/usr/bin/env bash
# The CPU that the standalone program takes while it sits idle with its editor open, no input and no
# one touching it: once with no audio device (no JACK server by its name, no sound card), once on a
# running JACK server (dummy driver, 48 kHz, 256 frames) whose input the program keeps muted.
#   scripts/standalone-idle-cpu.sh [seconds]   (default 20 s each, measured after 5 s to settle)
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
pid=
jack_pid=
cleanup() {
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -z "$jack_pid" ] || { kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; }
  rm -rf "$scratch"
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# utime + stime of the whole process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

# measure NAME JACK_SERVER_NAME: starts the program with settings of its own, measures, stops it.
measure() {
  local home="$scratch/$1"
  mkdir -p "$home/config/Korvane" "$home/runtime"
  chmod 700 "$home/runtime"
  cat > "$home/config/Korvane/Korvane-Fathomrig_online.cfg" <<'CFG'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="probe_sites" val="http://127.0.0.1:9/"/>
  <VALUE name="update_root" val="http://127.0.0.1:9/updates/"/>
  <VALUE name="maker_site" val="http://127.0.0.1:9"/>
  <VALUE name="banner_links" val="http://127.0.0.1:9/1 http://127.0.0.1:9/2 http://127.0.0.1:9/3"/>
</PROPERTIES>
CFG
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    JACK_DEFAULT_SERVER="$2" LIBGL_ALWAYS_SOFTWARE=1 \
    "$program" >"$home/program.log" 2>&1 </dev/null &
  pid=$!

  sleep 5
  kill -0 "$pid" 2>/dev/null || { echo "the program stopped:" >&2; cat "$home/program.log" >&2; exit 1; }
  local start start_time end end_time
  start=$(ticks)
  start_time=$(date +%s.%N)
  sleep "$seconds"
  end=$(ticks)
  end_time=$(date +%s.%N)
  awk -v name="$1" -v t="$((end - start))" -v hz="$(getconf CLK_TCK)" -v a="$start_time" -v b="$end_time" \
    'BEGIN { printf "idle standalone, %s: %.1f %% of one core over %.1f s\n", name, 100 * t / hz / (b - a), b - a }'
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

measure "no audio device" "fr-idle-none-$$"

server="fr-idle-jack-$$"
HOME="$scratch" jackd -n "$server" -r -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 </dev/null &
jack_pid=$!
for _ in $(seq 100); do
  JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server" HOME="$scratch" jack_lsp >/dev/null 2>&1 && break
  kill -0 "$jack_pid" 2>/dev/null || { echo "jackd stopped:" >&2; cat "$scratch/jackd.log" >&2; exit 1; }
  sleep 0.1
done
measure "JACK device running, silent input" "$server"
