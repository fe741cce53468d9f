#!/usr/bin/env bash
# Runs bench_link in the stand-in tree: a private mount namespace in which
# /sys/class/gpio and /dev/spidev0.0 are plain files on tmpfs (see
# tests/parity/stand_in_tree.sh). Needs root; changes nothing on the host.
#
# Usage: bench/run_link_bench.sh [BENCH_LINK] [BENCHMARK_OPTION...]
#   BENCH_LINK defaults to build/bench/bench_link; the options go to
#   Google Benchmark (e.g. --benchmark_filter=WriteData).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

bench=$here/../build/bench/bench_link
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  bench=$1
  shift
fi
if [ ! -x "$bench" ]; then
  echo "$0: no bench_link at $bench; build it (cmake --build build --target bench_link) or name it" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root for the mount namespace" >&2
  exit 2
fi

echo "machine: $(nproc) CPUs, $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")
exec bash "$here/../tests/parity/stand_in_tree.sh" "$bench" "$@"
