#!/usr/bin/env bash
# The programs' streams as fingerprints: every emulated program of a build
# run with a set of flags and boards on the virtual clock, and a SHA-256
# of each thing it leaves (the panel's byte trace, the whole call log, the
# last picture, standard output and standard error) and the exit status.
# Two builds whose lists are equal made every kernel call alike. (With two
# panels, panel 1's trace and picture are trace.1 and png.1.)
#
#   tests/reference/streams.sh BUILD [OUT]   prints "NAME WHAT SHA256" lines, sorted
#
# OUT (default: a temporary folder) keeps the outputs; each run's are
# deleted as soon as they are hashed, the call logs being 425 MB each.
set -euo pipefail
build=$(cd "$1" && pwd)
out=${2:-$(mktemp -d)}
mkdir -p "$out"
jobs=${OLED_REFERENCE_JOBS:-$(nproc)}

# NAME|ENVIRONMENT|PROGRAM ARGUMENTS: the environment's words are
# KEY=VALUE pairs; PROGRAM is relative to the build.
runs=$(cat <<'EOF'
demo||oled_demo_sim
demo-burst||oled_demo_sim --link=burst
demo-burst-20mhz||oled_demo_sim --link=burst --spi-hz=20000000
demo-16mhz||oled_demo_sim --spi-hz=16000000
demo-frame||oled_demo_sim --frame
demo-frame-burst||oled_demo_sim --frame --link=burst --spi-hz=20000000
demo-rotate-90||oled_demo_sim --rotate=90
demo-rotate-180||oled_demo_sim --rotate=180
demo-rotate-270-burst||oled_demo_sim --rotate=270 --link=burst
demo-chardev||oled_demo_sim --gpio=chardev
demo-chardev-burst-frame||oled_demo_sim --gpio=chardev --link=burst --frame
demo-auto-no-sysfs|OLED_SIM_BOARD=no-sysfs|oled_demo_sim --gpio=auto
demo-pi5|OLED_SIM_BOARD=pi5|oled_demo_sim
demo-pi5-fixed|OLED_SIM_BOARD=pi5|oled_demo_sim --gpio-base=571 --link=burst
demo-debian-pi2|OLED_SIM_BOARD=debian-pi2|oled_demo_sim
demo-debian-pi3-64-chardev|OLED_SIM_BOARD=debian-pi3-64|oled_demo_sim --gpio=chardev
demo-free-cs|OLED_SIM_BOARD=free-cs|oled_demo_sim
demo-lsb-first|OLED_SIM_BOARD=lsb-first|oled_demo_sim
demo-no-gpio|OLED_SIM_BOARD=no-gpio|oled_demo_sim
demo-no-spidev|OLED_SIM_BOARD=no-spidev|oled_demo_sim
demo-bufsiz|OLED_SIM_BOARD=spi-bufsiz=100|oled_demo_sim --link=burst
demo-pi3-cost|OLED_SIM_COST=pi3|oled_demo_sim
demo-pi3-cost-burst-frame|OLED_SIM_COST=pi3|oled_demo_sim --link=burst --frame --spi-hz=20000000
sigint-0|OLED_SIM_SIGINT_AT=0|oled_demo_sim
sigint-500|OLED_SIM_SIGINT_AT=500|oled_demo_sim
sigint-7613|OLED_SIM_SIGINT_AT=7613.928|oled_demo_sim
sigint-burst|OLED_SIM_SIGINT_AT=1003.5|oled_demo_sim --link=burst
sigint-frame|OLED_SIM_SIGINT_AT=9000|oled_demo_sim --frame
sigint-rotate|OLED_SIM_SIGINT_AT=4000|oled_demo_sim --rotate=180 --link=burst
help||oled_demo_sim --help
bad-flag||oled_demo_sim --link=serial
check||oled_check_sim
check-chardev||oled_check_sim --gpio=chardev --link=burst --spi-hz=16000000
check-pi5|OLED_SIM_BOARD=pi5|oled_check_sim --gpio-base=0
check-no-spidev|OLED_SIM_BOARD=no-spidev|oled_check_sim
check-no-gpio|OLED_SIM_BOARD=no-gpio|oled_check_sim --gpio=auto
check-debian-pi3-64|OLED_SIM_BOARD=debian-pi3-64|oled_check_sim
frame-rate||frame_rate_sim 20
frame-rate-burst||frame_rate_sim 20 --link=burst --spi-hz=20000000 --frame
frame-rate-chardev||frame_rate_sim 10 --gpio=chardev --frame
demo-two-panels|OLED_SIM_PANELS=2|oled_demo_sim --link=burst
demo-second-panel|OLED_SIM_PANELS=2|oled_demo_sim --spi-device=/dev/spidev0.1 --dc=23 --reset=22
demo-other-lines|OLED_SIM_BOARD=free-cs|oled_demo_sim --dc=5 --reset=6 --frame
two-panels||two_panels_sim 6 --link=burst --spi-hz=20000000
two-panels-one-missing|OLED_SIM_PANELS=1|two_panels_sim 3
EOF
)

one() { # NAME|ENV|COMMAND
    local name=${1%%|*} rest=${1#*|}
    local env=${rest%%|*} command=${rest#*|}
    local dir=$out/$name
    rm -rf "$dir" && mkdir -p "$dir"
    local -a words
    read -r -a words <<<"$command"
    local -a settings=(OLED_SIM_SPEED=fast)
    if [ "${words[0]}" = oled_demo_sim ]; then
        settings+=(OLED_SIM_TRACE="$dir/trace" OLED_SIM_LOG="$dir/log" OLED_SIM_PNG="$dir/png")
    elif [ "${words[0]}" = two_panels_sim ]; then
        settings+=(OLED_SIM_TRACE="$dir/trace" OLED_SIM_PNG="$dir/png")
    fi
    [ -n "$env" ] && settings+=($env)
    local status=0
    (cd "$dir" && env -i PATH=/usr/bin:/bin "${settings[@]}" \
        "$build/${words[0]}" "${words[@]:1}" >stdout 2>stderr) || status=$?
    echo "$status" >"$dir/status"
    printf '%s status %s\n' "$name" "$status"
    for what in trace trace.1 log png png.1 stdout stderr; do
        if [ -e "$dir/$what" ]; then
            printf '%s %s %s\n' "$name" "$what" "$(sha256sum <"$dir/$what" | cut -d' ' -f1)"
        fi
    done
    rm -rf "$dir"
}
export -f one
export build out

printf '%s\n' "$runs" | xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1"' _ {} | sort
