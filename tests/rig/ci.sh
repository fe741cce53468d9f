#!/usr/bin/env bash
# CI's stage for the rig: both machines, the default build's start-up and
# first stages ended by Ctrl-C (during the reset pulse, within the clear,
# and after the start screen and the next clear), and the character-device
# burst build's whole demo and a Ctrl-C; the second panel: oled_demo on
# /dev/spidev0.1 (D/C 23, reset 22) ended by Ctrl-C in the reset pulse and
# within the clear, and two_panels' four frames on both panels with the
# burst link; oled_show's picture on both machines, and on the 64-bit
# kernel the 64-bit programs: oled_show's text (character device) and
# oled_demo's start-up ended by Ctrl-C; with the held line, the exported
# lines and the boot without the spidev node; then each check of the
# analysis against a broken copy of those results. Fails on any difference. A boot may take 1500 s before it
# is stopped: about 8 min on 15 cores, far longer where the machine has few.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
status=0
tests/rig/run.sh --machine both \
  --build default,chardev-burst16,panel1,two-burst16,show-picture,default-64,show-text-64 \
  --stop-byte ms:500,bytes:1500,bytes:70000 --stop-burst full,bytes:40000 \
  --stop-of panel1=ms:500,bytes:1500 --stop-of default-64=ms:500,bytes:1500 --timeout 1500 ||
  status=$?
if [ -s build/rig/out/raspi3b/data.log ] && [ -s build/rig/out/raspi2b-nospi/data.log ]; then
  python3 tests/rig/broken_inputs.py build/rig build/rig/out/raspi3b build/rig/out/raspi2b-nospi ||
    status=1
else
  status=1
fi
echo "rig CI: $(($(date +%s) - start)) s wall time"
exit $status
