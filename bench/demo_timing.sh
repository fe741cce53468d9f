#!/usr/bin/env bash
# Wall time of the emulated demo.
#
# bench/demo_timing.sh [BUILD_DIR] [RUNS]
#   A fast run (median of several) against the same run with the trace and
#   the frames on, the panel bytes of the run, and one real-time run against
#   the virtual time it stands for.
# bench/demo_timing.sh --real [BUILD_DIR] [NAME=VALUE...]
#   Real-time runs only, one for each group of settings given
#   (OLED_SIM_COST=pi3, OLED_SIM_BOARD=max-speed=1000000, ...; several in
#   one argument separated by blanks), or one with none: the wall time of
#   each against its virtual time, which the end frame's start in
#   frames.json gives.
set -euo pipefail
real_only=false
if [ "${1:-}" = "--real" ]; then
  real_only=true
  shift
fi
build=${1:-build}
shift || true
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
# One real-time run with the settings in "$1": wall and virtual time.
real_run() {
  local frames wall virtual
  frames="$tmp/real$RANDOM"
  # shellcheck disable=SC2086 # the settings are words
  wall=$(seconds env OLED_SIM_SPEED=real OLED_SIM_LIVE=off OLED_SIM_FRAMES="$frames" $1 "$sim")
  virtual=$(grep -o '"start": [0-9.]*' "$frames/frames.json" | tail -n 1 | cut -d' ' -f2)
  printf 'real-time run %-40s wall %8.3f s, virtual %8.3f s, wall/virtual %.4f\n' \
    "${1:-(defaults)}" "$wall" "$virtual" "$(awk -v w="$wall" -v v="$virtual" 'BEGIN {print w / v}')"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs"
if $real_only; then
  if [ $# -eq 0 ]; then
    set -- ""
  fi
  for settings in "$@"; do
    real_run "$settings"
  done
  exit 0
fi

runs=${1:-7}
fast=$(for _ in $(seq "$runs"); do
  seconds env OLED_SIM_SPEED=fast "$sim"
done | median)
traced=$(for i in $(seq "$runs"); do
  seconds env OLED_SIM_SPEED=fast OLED_SIM_TRACE="$tmp/trace$i" OLED_SIM_FRAMES="$tmp/frames$i" "$sim"
done | median)
bytes=$(wc -l <"$tmp/trace1")

printf 'fast run, median of %d:               %.3f s\n' "$runs" "$fast"
printf 'fast run with trace and frames:      %.3f s\n' "$traced"
printf 'panel bytes of the run:              %d\n' "$bytes"
real_run ""
