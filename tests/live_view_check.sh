#!/bin/bash
# The live picture as a person sees it: the emulated demo in real time in
# a detached 140 x 80 tmux pane draws the panel in half blocks with the
# cursor hidden; Ctrl-C prints "Handler:exit" below the picture and leaves
# the cursor shown, the colours reset and the terminal's mode as it was
# (the live view sets NOFLSH while it draws). The same for the exit with
# status 1 on a board without spidev.
#
# A shell runs the demo and then prints its status and waits, since tmux
# hides the cursor of a pane whose program has ended. The shell ignores
# SIGINT, so Ctrl-C reaches only the demo, which installs its own handler.
#
# Usage: live_view_check.sh OLED_DEMO_SIM SCRATCH_DIR
# Exits 77 (skipped) when tmux is not installed. OLED_TEST_RUNNER, when
# set, runs the emulated program (qemu-arm or qemu-aarch64 in a cross
# build).
set -u

skip=77
demo=$1
work=$2

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIPPED: tmux is not installed (apt-get install tmux); the live view is not checked"
    exit $skip
fi

rm -rf "$work"
mkdir -p "$work"
# A server of our own on its own socket, never the user's.
: >"$work/tmux.conf"
tm() { tmux -S "$work/tmux.sock" -f "$work/tmux.conf" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Waits up to $2 seconds until the pane's text (with escapes when $3 is
# -e) matches the extended regular expression $1.
wait_for() {
    local pattern=$1 limit=$2 i
    local options=(-p)
    [ "${3:-}" = -e ] && options+=(-e)
    for ((i = 0; i < limit * 10; i++)); do
        if tm capture-pane "${options[@]}" -t live 2>/dev/null | grep -Eq -- "$pattern"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts the demo in the pane with the given extra settings.
start_demo() {
    local settings=$1 command
    command="trap '' INT; env -i PATH='$PATH' TERM=screen OLED_SIM_SPEED=real $settings"
    command+=" ${OLED_TEST_RUNNER:-} '$demo'; echo \"status=\$?\";"
    command+=" stty -a | grep -q -- -noflsh && echo noflsh=off; exec sleep 120"
    tm kill-session -t live >/dev/null 2>&1
    # Once more if the server did not come up (seen once on a loaded machine).
    tm new-session -d -s live -x 140 -y 80 "$command" ||
        { sleep 1 && tm new-session -d -s live -x 140 -y 80 "$command"; }
}

# Line numbers (from 1) in the pane: the last one with a half block, and
# the first one matching $1.
last_picture_line() { tm capture-pane -p -t live | grep -n '▀' | tail -1 | cut -d: -f1; }
first_line_of() { tm capture-pane -p -t live | grep -n -- "$1" | head -1 | cut -d: -f1; }

# The state after the program ended with `status`, its last words `says`.
check_after() {
    local name=$1 status=$2 says=$3 picture_end says_at status_at
    if ! wait_for "^status=" 30; then
        fail "$name: the program did not end"
        return
    fi
    tm capture-pane -p -e -t live >"$work/$name.end.txt"
    grep -q "^status=$status\$" <(tm capture-pane -p -t live) ||
        fail "$name: $(tm capture-pane -p -t live | grep '^status=') (expected $status)"
    picture_end=$(last_picture_line)
    says_at=$(first_line_of "$says")
    status_at=$(first_line_of "^status=")
    if [ -z "$says_at" ]; then
        fail "$name: \"$says\" is not in the pane"
    elif [ -z "$picture_end" ] || [ "$says_at" -le "$picture_end" ]; then
        fail "$name: \"$says\" (line $says_at) is not below the picture (to line $picture_end)"
    fi
    # Nothing drawn after the program's last words.
    if tm capture-pane -p -t live | tail -n +"${says_at:-1}" | grep -q '▀'; then
        fail "$name: half blocks below \"$says\""
    fi
    [ "$(tm display -p -t live '#{cursor_flag}')" = 1 ] || fail "$name: the cursor stays hidden"
    # The terminal drops unshown output on Ctrl-C again (NOFLSH cleared).
    wait_for "^noflsh=off" 5 || fail "$name: the terminal keeps NOFLSH"
    # The shell's line comes in the terminal's own colours.
    if sed -n "${status_at:-1}p" "$work/$name.end.txt" | grep -q $'\e\\[[34]8;2;'; then
        fail "$name: colours not reset: $(sed -n "${status_at:-1}p" "$work/$name.end.txt" | cat -v)"
    fi
}

# Ctrl-C once the panel is on and shows colours.
if ! start_demo ""; then
    fail "ctrl-c: tmux did not start"
elif ! wait_for '▀' 30; then
    fail "ctrl-c: no half blocks in the pane"
elif ! wait_for $'\e\\[38;2;([1-9][0-9]*;[0-9]+;[0-9]+|[0-9]+;[1-9][0-9]*;[0-9]+|[0-9]+;[0-9]+;[1-9][0-9]*)m' 30 -e; then
    fail "ctrl-c: the picture shows no colour"
else
    tm capture-pane -p -t live >"$work/ctrl-c.running.txt"
    rows=$(grep -c '▀' "$work/ctrl-c.running.txt")
    [ "$rows" = 64 ] || fail "ctrl-c: $rows lines of half blocks, expected 64"
    columns=$(grep '▀' "$work/ctrl-c.running.txt" | head -1 | sed 's/ *$//' | tr -d '\n' | wc -m)
    [ "$columns" = 128 ] || fail "ctrl-c: $columns columns of half blocks, expected 128"
    [ "$(tm display -p -t live '#{cursor_flag}')" = 0 ] || fail "ctrl-c: the cursor is shown while drawing"
    tm send-keys -t live C-c
    check_after ctrl-c 0 "Handler:exit"
fi

# exit(1): the SPI device is missing; the picture drawn is the dark panel.
if start_demo "OLED_SIM_BOARD=free-cs,no-spidev OLED_SIM_LIVE=on"; then
    check_after exit-1 1 "Failed to open SPI device."
else
    fail "exit-1: tmux did not start"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed; the pane captures are in $work"
    exit 1
fi
echo "live view: Ctrl-C and exit status 1 checked"
