#!/usr/bin/env bash
# Wall time of the emulated demo: a fast run (median of several) against the
# same run with the trace and the frames on, the panel bytes of the run, and
# a real-time run against the 20,940 ms of pauses it must contain.
# Usage: bench/demo_timing.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
sim="$build/oled_demo_sim"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { # runs "$@" and prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

fast=$(for _ in $(seq "$runs"); do
  seconds env OLED_SIM_SPEED=fast "$sim"
done | median)
traced=$(for i in $(seq "$runs"); do
  seconds env OLED_SIM_SPEED=fast OLED_SIM_TRACE="$tmp/trace$i" OLED_SIM_FRAMES="$tmp/frames$i" "$sim"
done | median)
bytes=$(wc -l <"$tmp/trace1")
real=$(seconds env OLED_SIM_SPEED=real OLED_SIM_LIVE=off "$sim")

printf 'fast run, median of %d:               %.3f s\n' "$runs" "$fast"
printf 'fast run with trace and frames:      %.3f s\n' "$traced"
printf 'panel bytes of the run:              %d\n' "$bytes"
printf 'real-time run:                       %.3f s (pauses 20.940 s, overrun %.3f s)\n' \
  "$real" "$(awk -v r="$real" 'BEGIN {print r - 20.94}')"
