#!/usr/bin/env bash
# The peak memory of every test, as ctest runs it: each ctest entry's
# command under GNU time, its maximum resident set size (that of the test
# program, or of a program it starts and waits for, whichever is larger).
#
# bench/test_memory.sh [BUILD_DIR] [JOBS]   prints "KB  PROGRAM  TEST" lines,
#   largest first, after the largest of each test program.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
jobs=${2:-8}
[ -x /usr/bin/time ] || { echo "$0: GNU time is needed (apt-get install time)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && ctest --show-only=json-v1) >"$tmp/tests.json"
# One line a test: its name, its folder, its environment and its command,
# separated by NUL-free tabs.
python3 - "$tmp/tests.json" >"$tmp/commands" <<'EOF'
import json, shlex, sys
for test in json.load(open(sys.argv[1]))["tests"]:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if props.get("DISABLED") or "command" not in test:
        continue
    env = props.get("ENVIRONMENT", [])
    print("\t".join([test["name"], props.get("WORKING_DIRECTORY", "."),
                     " ".join(shlex.quote(e) for e in env),
                     " ".join(shlex.quote(c) for c in test["command"])]))
EOF
one() { # NAME<TAB>DIR<TAB>ENV<TAB>COMMAND
  local name dir env command
  IFS=$'\t' read -r name dir env command <<<"$1"
  local out="$tmp/rss.$RANDOM$RANDOM"
  (cd "$dir" && eval "env $env /usr/bin/time -o $out -f %M $command" >/dev/null 2>&1) || true
  local kb="?" # a test that could not be started where ctest runs it
  [ -s "$out" ] && kb=$(tail -n 1 "$out")
  printf '%s\t%s\t%s\n' "$kb" "$(basename "${command%% *}")" "$name"
}
export -f one
export tmp
xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1"' _ {} <"$tmp/commands" | sort -rn >"$tmp/all"
echo "Largest peak of each test program (KB, maximum resident set size):"
awk -F'\t' '!seen[$2]++ {printf "%10s  %-22s %s\n", $1, $2, $3}' "$tmp/all"
echo
echo "Every test:"
awk -F'\t' '{printf "%10s  %-22s %s\n", $1, $2, $3}' "$tmp/all"
