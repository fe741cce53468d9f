#!/usr/bin/env bash
# How long a Ctrl-C takes to end the demonstration on the emulated board,
# in its virtual clock: SIGINT at N points of the run chosen at random
# (fixed seed), each delivered by OLED_SIM_SIGINT_AT as the emulated call
# that spans it returns, and the time from that point to the process's end
# (the time of its last picture, OLED_SIM_FRAMES's end frame). Prints the
# median and the worst delay, and the share of runs that ended with the
# interrupt line and status 0.
#
#   bench/interrupt_delay.sh BUILD [N] [SETTING=VALUE ...] [-- FLAG ...]
#
# N defaults to 1000; the settings go to oled_demo_sim's environment
# (OLED_SIM_COST=pi3, say), the flags after -- to the program
# (--link=burst --frame, say).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
count=1000
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    count=$1
    shift
fi
settings=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    settings+=("$1")
    shift
done
[ "${1:-}" = -- ] && shift
flags=("$@")
jobs=${OLED_BENCH_JOBS:-$(nproc)}
out=$(mktemp -d)
trap '[ -n "${OLED_BENCH_KEEP:-}" ] || rm -rf "$out"' EXIT

# The run's length, to spread the points over it.
env -i PATH=/usr/bin:/bin OLED_SIM_SPEED=fast OLED_SIM_FRAMES="$out/whole" \
    OLED_SIM_FRAME_MIN_MS=86400000 "${settings[@]}" "$build/oled_demo_sim" "${flags[@]}" \
    >/dev/null
total_ms=$(python3 -c 'import json,sys; print(int(json.load(open(sys.argv[1]))["frames"][-1]["start"]*1000))' \
    "$out/whole/frames.json")

# The points, in milliseconds with microseconds.
python3 -c '
import random, sys
r = random.Random(20270102)
for i in range(int(sys.argv[1])):
    print(f"{i} {r.uniform(0, int(sys.argv[2])):.3f}")
' "$count" "$total_ms" >"$out/points"

one() { # INDEX MS
    local dir=$out/run-$1
    local status=0
    env -i PATH=/usr/bin:/bin OLED_SIM_SPEED=fast OLED_SIM_SIGINT_AT="$2" \
        OLED_SIM_FRAMES="$dir" OLED_SIM_FRAME_MIN_MS=86400000 "${settings[@]}" \
        "$build/oled_demo_sim" "${flags[@]}" >"$dir.out" 2>/dev/null || status=$?
    python3 -c '
import json, sys
end = json.load(open(sys.argv[1]))["frames"][-1]["start"]
interrupted = open(sys.argv[3], "rb").read() == b"\r\nHandler:exit\r\n" and sys.argv[4] == "0"
print(f"{(end - float(sys.argv[2]) / 1000) * 1e6:.0f} {int(interrupted)}")
' "$dir/frames.json" "$2" "$dir.out" "$status" >"$dir.delay"
    rm -rf "$dir" "$dir.out"
}
export -f one
export out build
export settings_text="${settings[*]}" flags_text="${flags[*]}"
# The arrays do not cross into bash -c: pass them as words again.
# Each run's delay in a file of its own, gathered in the points' order.
xargs -P "$jobs" -L 1 bash -c 'read -r -a settings <<<"$settings_text"; read -r -a flags <<<"$flags_text"; one "$@"' _ \
    <"$out/points"
while read -r index _; do cat "$out/run-$index.delay"; done <"$out/points" >"$out/delays"

python3 -c '
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
delays = sorted(int(d) for d, _ in rows)
ended = sum(int(e) for _, e in rows)
print(f"{len(rows)} points over {int(sys.argv[2]) / 1000:.1f} s of virtual time: "
      f"median {statistics.median(delays):.0f} us, worst {delays[-1]} us; "
      f"{ended} ended with the interrupt line and status 0")
' "$out/delays" "$total_ms"
