#!/bin/bash
# The flipbook page of OLED_SIM_FRAMES in a headless Chromium: it loads
# without script errors, shows the first frame, steps, seeks and plays at
# the pace of the virtual clock (the browser's virtual time), and stops
# at the last frame.
#
# The page mirrors its state on <body> (data-frame from 1, data-file,
# data-loaded, data-natural-width, data-time, data-playing, data-error,
# data-state), and acts on a location hash of step=N, t=SECONDS or play,
# parts in order from the frame it opens on, so the checks read the DOM
# that Chromium dumps.
#
# Usage: flipbook_check.sh OLED_DEMO_SIM SCRATCH_DIR
# Exits 77 (skipped) when chromium is not installed. OLED_TEST_RUNNER,
# when set, runs the emulated program (qemu-arm or qemu-aarch64 in a
# cross build).
set -u

skip=77
demo=$1
work=$2

if ! command -v chromium >/dev/null 2>&1; then
    echo "SKIPPED: chromium is not installed (apt-get install chromium); the flipbook is not checked"
    exit $skip
fi

rm -rf "$work"
mkdir -p "$work"
frames="$work/frames"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Interrupted at 8.5 s of virtual time: pauses of 500 ms or more start at
# 0 and 0.5 s (the reset pulse), at about 1.28 s (3000 ms), 4.44 s
# (2000 ms), 6.57 s and 7.70 s (1000 ms each; the second reaches 500 ms
# at about 8.2 s); then the end frame.
# shellcheck disable=SC2086 # the runner is a command line
if ! env OLED_SIM_SPEED=fast OLED_SIM_SIGINT_AT=8500 OLED_SIM_SCALE=2 OLED_SIM_FRAMES="$frames" \
    ${OLED_TEST_RUNNER:-} "$demo" >"$work/stdout" 2>"$work/stderr" </dev/null; then
    echo "FAIL: the emulated demo failed: $(cat "$work/stderr")"
    exit 1
fi
mapfile -t files < <(cd "$frames" && ls frame-*.png)
if [ "${#files[@]}" -ne 7 ]; then
    echo "FAIL: expected 7 frames, found ${#files[@]}: ${files[*]}"
    exit 1
fi

sandbox=()
if [ "$(id -u)" = 0 ]; then
    sandbox=(--no-sandbox) # Chromium refuses to run as root with its sandbox
fi

# Chromium keeps its settings, caches, crash reports and temporary files
# in a home of its own inside the scratch folder, not in the user's home
# or /tmp. Its temporary folder is named from the scratch folder, where
# Chromium runs, as a socket's path may be no longer than 107 bytes.
home="$work/home"
mkdir -p "$home/tmp"
browser_env=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    XDG_DATA_HOME="$home/.local/share" TMPDIR=home/tmp)

# Loads the page with a hash, lets `budget` ms of virtual time pass and
# sets `body` to its <body> tag; Chromium's log goes to log.N.
runs=0
body=""
load() {
    local hash=$1 budget=$2 profile
    runs=$((runs + 1))
    profile=$(mktemp -d "$work/profile.XXXXXX")
    (cd "$work" && env "${browser_env[@]}" timeout 60 chromium --headless --disable-gpu "${sandbox[@]}" \
        --disable-background-networking --disable-component-update --disable-sync \
        --no-first-run --no-default-browser-check --user-data-dir="$profile" \
        --enable-logging=stderr --v=0 --virtual-time-budget="$budget" \
        --dump-dom "file://$frames/index.html$hash" >"$work/dom.$runs" 2>"$work/log.$runs")
    local status=$?
    rm -rf "$profile"
    if [ $status -ne 0 ]; then
        fail "chromium ended with status $status on $hash (see $work/log.$runs)"
    fi
    if grep -q 'Uncaught' "$work/log.$runs"; then
        fail "script error on $hash: $(grep 'Uncaught' "$work/log.$runs" | head -1)"
    fi
    body=$(grep -o '<body[^>]*>' "$work/dom.$runs" | head -1)
}

# expect BODY NAME VALUE: the attribute data-NAME of BODY is VALUE.
expect() {
    local body=$1 name=$2 value=$3 found
    found=$(printf '%s' "$body" | sed -n "s/.* data-$name=\"\([^\"]*\)\".*/\1/p")
    if [ "$found" != "$value" ]; then
        fail "data-$name is \"$found\", expected \"$value\" in $body"
    fi
}

check_ready() {
    expect "$1" state ready
    if printf '%s' "$1" | grep -q 'data-error='; then
        fail "the page reported an error: $1"
    fi
}

# Loaded: the third frame (the first that is not dark), fetched from
# beside the page, at scale 2, from its start (the name's time).
load "" 1000
check_ready "$body"
expect "$body" frame 3
expect "$body" file "${files[2]}"
expect "$body" loaded "${files[2]}"
expect "$body" natural-width 256
start3=${files[2]#frame-0003-t000}
expect "$body" time "${start3%s.png}" # 0001.281 -> 1.281
# The listing marks the two dark ones.
dark=$(grep -c '"dark": true' "$frames/frames.json")
[ "$dark" = 2 ] || fail "frames.json marks $dark frames dark, expected 2"

# The start of the run: the first frame, dark.
load "#t=0" 1000
check_ready "$body"
expect "$body" frame 1
expect "$body" file "${files[0]}"
expect "$body" loaded "${files[0]}"
expect "$body" time 0.000

# Three steps from the start show the fourth frame, from its start; one
# step from where the page opens, too.
for hash in "#t=0&step=3" "#step=1"; do
    load "$hash" 1000
    check_ready "$body"
    expect "$body" frame 4
    expect "$body" file "${files[3]}"
    expect "$body" loaded "${files[3]}"
    start4=${files[3]#frame-0004-t000}
    expect "$body" time "${start4%s.png}" # the name's time: 0004.441 -> 4.441
done

# Steps stop at the last frame; one back from there is the sixth.
load "#step=20&step=-1" 1000
check_ready "$body"
expect "$body" frame 6
expect "$body" file "${files[5]}"

# Seeking to 5 s shows the frame of the 2000 ms pause (from about 4.44 s).
load "#t=5" 1000
check_ready "$body"
expect "$body" frame 4
expect "$body" time 5.000

# Played from the start for 3 s of virtual time: in the 3000 ms pause,
# the third frame.
load "#t=0&play" 3000
check_ready "$body"
expect "$body" frame 3
expect "$body" playing 1
played=$(printf '%s' "$body" | sed -n 's/.* data-time="\([^"]*\)".*/\1/p')
case "$played" in
3.0* | 3.1*) ;;
*) fail "after playing 3 s from the start the page is at \"$played\" s" ;;
esac

# Played from where it opens (1.281 s) for 2 s: still the third frame.
load "#play" 2000
check_ready "$body"
expect "$body" frame 3
expect "$body" playing 1
played=$(printf '%s' "$body" | sed -n 's/.* data-time="\([^"]*\)".*/\1/p')
case "$played" in
3.2[89]* | 3.3* | 3.4*) ;; # as above, up to 0.2 s late on a loaded machine
*) fail "after playing 2 s from 1.281 s the page is at \"$played\" s" ;;
esac

# Played for longer than the run: stopped on the end frame.
load "#play" 20000
check_ready "$body"
expect "$body" frame 7
expect "$body" file "${files[6]}"
expect "$body" playing 0

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed; the files are in $work"
    exit 1
fi
echo "flipbook: $runs page loads checked"
