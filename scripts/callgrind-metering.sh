#!/usr/bin/env bash
# The audio thread's instructions per block with the product's metering on and off, counted by
# callgrind (a loaded machine does not change them). Usage: callgrind-metering.sh [build dir] [blocks...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
blocks=${*:-32 128 512}
bench="$build/benchmarks/product/ProcessBlockBenchmark"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

printf '%-8s %14s %14s %8s\n' block "on Ir/block" "off Ir/block" on/off
for block in $blocks; do
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.$block" \
    --toggle-collect='*processMetered*' --toggle-collect='*processUnmetered*' \
    "$bench" --benchmark_filter="^metering/$block/" >/dev/null 2>&1
  # Each side's inclusive instructions and its number of calls, from the callers' view of it.
  callgrind_annotate --inclusive=yes --tree=caller "$out/cg.$block" 2>/dev/null | awk -v block="$block" '
    /< .*meteringPair.*x\)/ { ir = $1; gsub(",", "", ir); calls = $0; sub(/.*\(/, "", calls); sub(/x\).*/, "", calls); gsub(",", "", calls) }
    /\* .*processMetered/ { on = ir / calls }
    /\* .*processUnmetered/ { off = ir / calls }
    END { printf "%-8s %14.0f %14.0f %8.3f\n", block, on, off, on / off }'
done
