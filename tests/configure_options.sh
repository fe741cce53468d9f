#!/usr/bin/env bash
# The defaults a build bakes in, at configure: OLED_LINK is byte or burst,
# OLED_SPI_HZ a whole number of Hz from 1 to 20000000, OLED_GPIO sysfs,
# chardev or auto, OLED_GPIO_BASE auto or a whole number; anything else
# stops the configure with a message that names the accepted values (and,
# for the speed, the panel's 20 MHz limit). An accepted value reaches the
# device layer's options unit as a compile definition of its default, and
# the plain defaults add none; no other unit sees them.
#
# Every case configures in a folder of its own ($dir), the cases side by
# side, and writes what failed in $dir/failures.
#
# Usage: configure_options.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
src=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
dir=$scratch
fail() {
  echo "FAIL: $*" >>"$dir/failures"
}

# Configures with one setting; the output is left in $dir/out.
configure() {
  cmake -S "$src" -B "$dir/build" -G Ninja -DOLED_BUILD_SIM=OFF -DOLED_BUILD_TESTS=OFF \
    -DOLED_BUILD_BENCH=OFF "$@" >"$dir/out" 2>&1
}

# Runs one case (a function and its words) in the background, at most as
# many at once as there are processors.
cases=0
jobs=$(nproc)
run() {
  cases=$((cases + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  (
    dir=$scratch/case-$cases
    mkdir -p "$dir"
    "$@"
  ) &
}

# The compile line of one source of the layers' own targets, from the
# compile database.
compile_line() {
  python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    target = entry["command"].split(" -o ", 1)[1].split("/", 2)[1]
    if entry["file"].endswith(sys.argv[2]) and target in ("oled_device.dir", "oled_panel.dir"):
        print(entry["command"])
' "$dir/build/compile_commands.json" "$1"
}

refused() { # SETTING TEXT...: the configure stops and says each TEXT
  local setting=$1
  shift
  if configure "$setting"; then
    fail "$setting was accepted"
    return
  fi
  for text in "$@"; do
    grep -qF -- "$text" <(tr -s ' \n' ' ' <"$dir/out") || fail "$setting: no \"$text\" in: $(cat "$dir/out")"
  done
}

accepted() { # SETTING DEFINITION: both sources compiled with DEFINITION ("" for none)
  local setting=$1 definition=$2
  configure "$setting" || { fail "$setting was refused: $(cat "$dir/out")"; return; }
  local line
  line=$(compile_line device/options.cpp)
  [ -n "$line" ] || { fail "$setting: no compile line for device/options.cpp"; return; }
  if [ -n "$definition" ]; then
    grep -qF -- "-D$definition" <<<"$line" || fail "$setting: built without -D$definition"
  elif grep -qE -- "-DOLED_DEFAULT" <<<"$line"; then
    fail "$setting: built with a default of its own: $line"
  fi
  for source in device/sysfs_gpio.cpp panel/OLED_Driver.cpp; do
    line=$(compile_line "$source")
    if grep -qE -- "-DOLED_DEFAULT" <<<"$line"; then
      fail "$setting: $source sees the defaults: $line"
    fi
  done
}

link_rule='use byte (the default'
speed_rule='use a whole number of Hz from 1 to 20000000'
limit='allows at most 20 MHz, a clock cycle of 50 ns'

run accepted -DOLED_LINK=byte ""
run accepted -DOLED_SPI_HZ=2000000 ""
run accepted -DOLED_GPIO=sysfs ""
run accepted -DOLED_GPIO_BASE=auto ""
run accepted -DOLED_LINK=burst OLED_DEFAULT_LINK_BURST=1
run accepted -DOLED_SPI_HZ=1 OLED_DEFAULT_SPI_HZ=1
run accepted -DOLED_SPI_HZ=16000000 OLED_DEFAULT_SPI_HZ=16000000
run accepted -DOLED_SPI_HZ=20000000 OLED_DEFAULT_SPI_HZ=20000000
run accepted -DOLED_GPIO=chardev OLED_DEFAULT_GPIO_CHARDEV=1
run accepted -DOLED_GPIO=auto OLED_DEFAULT_GPIO_AUTO=1
run accepted -DOLED_GPIO_BASE=0 OLED_DEFAULT_GPIO_BASE=0
run accepted -DOLED_GPIO_BASE=1994 OLED_DEFAULT_GPIO_BASE=1994
run accepted -DOLED_GPIO_BASE=2147483647 OLED_DEFAULT_GPIO_BASE=2147483647
run refused -DOLED_GPIO=both 'OLED_GPIO is "both"' 'chardev (the GPIO character device'
for base in -1 2147483648 0512 x ""; do
  run refused "-DOLED_GPIO_BASE=$base" "OLED_GPIO_BASE is \"$base\"" 'use auto'
done
run refused -DOLED_LINK=Burst 'OLED_LINK is "Burst"' "$link_rule"
run refused -DOLED_LINK= 'OLED_LINK is ""' "$link_rule"
for hz in 0 20000001 99999999 123456789 -5 016 2e7 20MHz ""; do
  run refused "-DOLED_SPI_HZ=$hz" "OLED_SPI_HZ is \"$hz\"" "$speed_rule" "$limit"
done

wait
if cat "$scratch"/case-*/failures 2>/dev/null; then
  exit 1
fi
echo "configure: the options' default values accepted and refused as they should be"
