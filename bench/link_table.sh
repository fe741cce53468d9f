#!/usr/bin/env bash
# The table of what the two link modes buy, at 2 and 20 MHz, with and
# without the frame in memory, on the
# emulated board with the Raspberry Pi 3 cost model (OLED_SIM_COST=pi3):
# for a full-screen Fill_Color, one Display_bmp and the whole
# demonstration, with GPIO 8 free (free-cs), the kernel calls, the panel
# bytes, the virtual time, the wire time of the bytes at the granted speed
# and their ratio, and for the demonstration the time its own pauses take
# and the ratio to that; then the frames a second of examples/frame_rate
# on the stock board, as it changes 16 rows a frame and every pixel
# (--change=all). Every figure is the virtual clock's: the same on
# every run and every machine.
#
# Usage: bench/link_table.sh [BUILD_DIR]   (default build; needs the
# benchmarks' link_figures and frame_rate_sim programs built)
set -euo pipefail
build=${1:-build}
for program in bench/link_figures frame_rate_sim; do
  if [ ! -x "$build/$program" ]; then
    echo "$0: no $build/$program; build it (cmake --build $build --target ${program#bench/})" >&2
    exit 2
  fi
done
# The link and the bus speed of each row, as flags: the defined stream's
# rows, then the frame's (--frame: drawing into the frame in memory, sent
# where it changed).
runs=("--link=byte --spi-hz=2000000" "--link=burst --spi-hz=2000000"
      "--link=byte --spi-hz=20000000" "--link=burst --spi-hz=20000000"
      "--link=byte --spi-hz=2000000 --frame" "--link=burst --spi-hz=2000000 --frame"
      "--link=byte --spi-hz=20000000 --frame" "--link=burst --spi-hz=20000000 --frame")

echo "| operation | link, granted speed | kernel calls | panel bytes | virtual time (pi3) | wire time | virtual / wire | pauses | virtual / pauses |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
for op in fill bmp demo; do
  for flags in "${runs[@]}"; do
    # shellcheck disable=SC2086 # the flags are words
    "$build/bench/link_figures" "$op" $flags
  done
done
echo
echo "| examples/frame_rate, 60 frames | frames a second, 16 rows changed a frame | every pixel changed (--change=all) |"
echo "|---|---:|---:|"
rate() { sed 's/.*: \([0-9.]*\) frames a second/\1/'; }
for flags in "${runs[@]}"; do
  # shellcheck disable=SC2086
  rows=$("$build/frame_rate_sim" 60 $flags | rate)
  # shellcheck disable=SC2086
  all=$("$build/frame_rate_sim" 60 --change=all $flags | rate)
  read -r link speed frame <<<"$flags"
  speed=${speed#--spi-hz=}
  printf '| %s link, %s MHz%s | %s | %s |\n' "${link#--link=}" "$((speed / 1000000))" \
    "${frame:+, frame}" "$rows" "$all"
done
