#!/usr/bin/env bash
# What showing the frame costs the processor: the instructions of every
# show (callgrind's Ir, collected only inside the show: --toggle-collect)
# in the demonstration, in a full-screen change and in a one-row change,
# each on a kernel that grants every call at once (bench/show_cost), on
# the burst link at 20 MHz unless flags say otherwise. Of a show's
# instructions, those that do not send (everything but Driver::send_window
# and the link's flush: the choice of windows and the frame's own
# bookkeeping) are given apart. The time is that of a Raspberry Pi 3 at a
# thousand million instructions a second.
#
# Then the frames a second of frame_rate_sim --change=all (every pixel
# another colour every frame) with the frame on the burst link at 20 MHz:
# the emulated board's figure (the wire and the Pi 3 cost model), and the
# same with the instructions of a full-screen show added.
#
# Usage: bench/show_cost.sh [BUILD_DIR] [FLAG]...   (default build; needs
# valgrind, and the show_cost and frame_rate_sim programs built)
set -euo pipefail
build=${1:-build}
shift || true
for program in bench/show_cost frame_rate_sim; do
  if [ ! -x "$build/$program" ]; then
    echo "$0: no $build/$program; build it (cmake --build $build --target ${program#bench/})" >&2
    exit 2
  fi
done
for tool in valgrind callgrind_annotate; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: no $tool (apt-get install valgrind)" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ips=1000000000 # a Raspberry Pi 3's simple instructions a second

# The instructions of function $1 and all it calls, from the annotated
# listing: the largest of its entries (the others are the parts inlined
# into it from other files, counted in that one too).
inclusive() {
  awk -v fn="$1" '/^ *[0-9,]+ \(/ && index($0, ":" fn "(") {
      gsub(",", "", $1); if ($1 + 0 > most) most = $1 + 0 } END { print most + 0 }' "$work/annotated"
}

echo "| run | shows | changed pixels | windows | instructions a show | a changed pixel | not sending | a show on a Pi 3 |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
full_per_show=0
for run in demo full row; do
  valgrind --tool=callgrind --toggle-collect='show_cost::measured_*' \
    --callgrind-out-file="$work/out" "$build/bench/show_cost" "$run" "$@" \
    >"$work/printed" 2>"$work/valgrind" || { cat "$work/valgrind" >&2; exit 1; }
  read -r _ shows _ changed _ _ windows _ <"$work/printed"
  total=$(awk '/^totals:/ { print $2 }' "$work/out")
  (cd "$work" && callgrind_annotate --inclusive=yes --threshold=100 --auto=no out >annotated)
  sending=$(($(inclusive oled::panel::Driver::send_window) + $(inclusive oled::device::Device::flush)))
  per_show=$((total / shows))
  [ "$run" = full ] && full_per_show=$per_show
  awk -v run="$run" -v shows="$shows" -v changed="$changed" -v windows="$windows" \
    -v total="$total" -v sending="$sending" -v ips="$ips" 'BEGIN {
      printf "| %s | %d | %d | %d | %d | %.0f | %.0f %% | %.0f µs |\n", run, shows, changed,
        windows, total / shows, total / changed, 100 * (total - sending) / total,
        total / shows / ips * 1e6 }'
done

echo
echo "| frame_rate_sim 60 --change=all --frame --link=burst --spi-hz=20000000 | frames a second |"
echo "|---|---:|"
line=$("$build/frame_rate_sim" 60 --change=all --frame --link=burst --spi-hz=20000000)
read -r frames _ _ seconds _ <<<"$line"
awk -v frames="$frames" -v seconds="$seconds" -v ir="$full_per_show" -v ips="$ips" 'BEGIN {
  printf "| the wire and the Pi 3 cost model | %.1f |\n", frames / seconds
  printf "| with a full-screen show'"'"'s %d instructions | %.1f |\n", ir,
    frames / (seconds + frames * ir / ips) }'
