#!/usr/bin/env bash
# The link options at configure: OLED_LINK is byte or burst, OLED_SPI_HZ a
# whole number of Hz from 1 to 20000000; anything else stops the configure
# with a message that names the accepted values (and, for the speed, the
# panel's 20 MHz limit). An accepted value reaches the device layer and the
# panel driver as a compile definition, and the defaults add none.
#
# Usage: configure_options.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
src=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Configures with one setting; the output is left in $scratch/out.
configure() {
  rm -rf "$scratch/build"
  cmake -S "$src" -B "$scratch/build" -G Ninja -DOLED_BUILD_SIM=OFF -DOLED_BUILD_TESTS=OFF \
    -DOLED_BUILD_BENCH=OFF "$@" >"$scratch/out" 2>&1
}

# The compile line of one source of the layers' own targets (not of the
# fixed builds the tests compare), from the compile database.
compile_line() {
  python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    target = entry["command"].split(" -o ", 1)[1].split("/", 2)[1]
    if entry["file"].endswith(sys.argv[2]) and target in ("oled_device.dir", "oled_panel.dir"):
        print(entry["command"])
' "$scratch/build/compile_commands.json" "$1"
}

refused() { # SETTING TEXT...: the configure stops and says each TEXT
  local setting=$1
  shift
  if configure "$setting"; then
    fail "$setting was accepted"
    return
  fi
  for text in "$@"; do
    grep -qF -- "$text" <(tr -s ' \n' ' ' <"$scratch/out") || fail "$setting: no \"$text\" in: $(cat "$scratch/out")"
  done
}

accepted() { # SETTING DEFINITION: both sources compiled with DEFINITION ("" for none)
  local setting=$1 definition=$2
  configure "$setting" || { fail "$setting was refused: $(cat "$scratch/out")"; return; }
  for source in device/DEV_Config.cpp panel/OLED_Driver.cpp; do
    local line
    line=$(compile_line "$source")
    [ -n "$line" ] || { fail "$setting: no compile line for $source"; continue; }
    if [ -n "$definition" ]; then
      grep -qF -- "-D$definition" <<<"$line" || fail "$setting: $source built without -D$definition"
    elif grep -qE -- "-D(OLED_LINK_BURST|OLED_SPI_HZ)" <<<"$line"; then
      fail "$setting: $source built with a link definition: $line"
    fi
  done
}

link_rule='use byte (the default'
speed_rule='use a whole number of Hz from 1 to 20000000'
limit='allows at most 20 MHz, a clock cycle of 50 ns'

accepted -DOLED_LINK=byte ""
accepted -DOLED_SPI_HZ=2000000 ""
accepted -DOLED_LINK=burst OLED_LINK_BURST=1
accepted -DOLED_SPI_HZ=1 OLED_SPI_HZ=1
accepted -DOLED_SPI_HZ=16000000 OLED_SPI_HZ=16000000
accepted -DOLED_SPI_HZ=20000000 OLED_SPI_HZ=20000000
refused -DOLED_LINK=Burst 'OLED_LINK is "Burst"' "$link_rule"
refused -DOLED_LINK= 'OLED_LINK is ""' "$link_rule"
for hz in 0 20000001 99999999 123456789 -5 016 2e7 20MHz ""; do
  refused "-DOLED_SPI_HZ=$hz" "OLED_SPI_HZ is \"$hz\"" "$speed_rule" "$limit"
done

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "configure: the link options' values accepted and refused as they should be"
