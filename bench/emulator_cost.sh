#!/usr/bin/env bash
# What the emulated board costs against the product's own code, in
# instructions (callgrind's Ir, the same on every run of the same build).
#
# bench/emulator_cost.sh [BUILD_DIR] [LINK...]
#   LINK: byte, burst, byte-chardev, burst-chardev, each also with -frame
#   (byte-frame, burst-chardev-frame, ...); default all eight.
#
# For each link, the demonstration runs twice under callgrind, counting
# only inside run_demonstration() (--toggle-collect: process start, the
# flags, and the emulator's exit-time outputs are left out):
#   product  bench/demo_on_null_kernel: the demonstration program on a
#            kernel that answers every call at once (bench/null_kernel.cpp);
#   emulated oled_demo_sim, the same objects on the emulated board, with
#            OLED_SIM_SPEED=fast and no trace, log or picture asked for.
# It prints both totals, emulated/product (what a run on the emulated
# board costs against the product alone) and (emulated - product)/product
# (what the emulator itself adds, counted in the product's instructions).
# Both runs must make the same kernel calls: the count of each KERNEL_*
# function is compared, and a link whose counts differ is marked so and
# makes the script fail.
#
# OLED_BENCH_JOBS (default 4) runs that many valgrind runs at once; each
# byte-link run takes about half a minute, a burst-link one a few seconds.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
product="$build/bench/demo_on_null_kernel"
emulated="$build/oled_demo_sim"
for program in "$product" "$emulated"; do
  if [ ! -x "$program" ]; then
    echo "$0: no $program; build it (cmake --build $build --target $(basename "$program"))" >&2
    exit 2
  fi
done
command -v valgrind >/dev/null || { echo "$0: valgrind is needed" >&2; exit 2; }
links=("$@")
if [ ${#links[@]} -eq 0 ]; then
  links=(byte burst byte-chardev burst-chardev byte-frame burst-frame byte-chardev-frame
         burst-chardev-frame)
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

flags_of() { # LINK -> the demonstration's flags
  local flags="--link=${1%%-*}"
  case $1 in *-chardev*) flags+=" --gpio=chardev" ;; *) flags+=" --gpio=sysfs" ;; esac
  case $1 in *-frame) flags+=" --frame" ;; esac
  echo "$flags"
}
for link in "${links[@]}"; do
  case $link in
    byte | burst | byte-chardev | burst-chardev | byte-frame | burst-frame | byte-chardev-frame | \
      burst-chardev-frame) ;;
    *) echo "$0: no link $link" >&2; exit 2 ;;
  esac
done

# One callgrind run: WHICH LINK.
profile() {
  local which=$1 link=$2 program
  [ "$which" = product ] && program=$product || program=$emulated
  # shellcheck disable=SC2046 # the flags are words
  (cd "$tmp" && env -i PATH=/usr/bin:/bin OLED_SIM_SPEED=fast \
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='run_demonstration(*' \
      --callgrind-out-file="$tmp/$link.$which.out" "$program" $(flags_of "$link") \
      >"$tmp/$link.$which.log" 2>&1)
}
export -f profile flags_of
export product emulated tmp
for link in "${links[@]}"; do
  printf '%s product\n%s emulated\n' "$link" "$link"
done | xargs -P "${OLED_BENCH_JOBS:-4}" -L 1 bash -c 'profile "$1" "$0"'

total() { sed -n 's/^totals: *//p' "$1"; }
# The calls made to each KERNEL_* function, summed over their callers
# (callgrind names a function in full once, then by its number alone).
kernel_calls() {
  awk '/^c?fn=\(/ {
         match($0, /\([0-9]+\)/); id = substr($0, RSTART + 1, RLENGTH - 2)
         rest = substr($0, RSTART + RLENGTH)
         if (rest != "") name[id] = substr(rest, 2)
         if ($0 ~ /^cfn=/) callee = name[id]
         next }
       /^calls=/ { split(substr($0, 7), words, " ")
                   if (callee ~ /^KERNEL_/) count[substr(callee, 1, index(callee, "(") - 1)] += words[1] }
       END { for (f in count) print f "=" count[f] }' "$1" | sort | tr '\n' ' '
}

echo "Instructions (Ir) inside run_demonstration(), callgrind, $(valgrind --version)"
printf '%-20s %15s %15s %10s %16s  %s\n' link product emulated emul/prod '(emul-prod)/prod' \
  'same kernel calls'
status=0
for link in "${links[@]}"; do
  a=$(total "$tmp/$link.product.out")
  b=$(total "$tmp/$link.emulated.out")
  calls_a=$(kernel_calls "$tmp/$link.product.out")
  calls_b=$(kernel_calls "$tmp/$link.emulated.out")
  same=yes
  if [ "$calls_a" != "$calls_b" ]; then
    same="NO: product $calls_a/ emulated $calls_b"
    status=1
  fi
  printf '%-20s %15s %15s %10s %16s  %s\n' "$link" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", b / a}')" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", (b - a) / a}')" "$same"
done
exit $status
