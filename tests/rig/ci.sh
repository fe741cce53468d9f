#!/usr/bin/env bash
# CI's stage for the rig: both machines, the default build's start-up and
# first stages ended by Ctrl-C (during the reset pulse, within the clear,
# and after the start screen and the next clear), and the character-device
# burst build's whole demo and a Ctrl-C, with the held line, the exported
# lines and the boot without the spidev node. Fails on any difference.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
status=0
tests/rig/run.sh --machine both --build default,chardev-burst16 \
  --stop-byte ms:500,bytes:1500,bytes:70000 --stop-burst full,bytes:40000 --timeout 840 ||
  status=$?
echo "rig CI: $(($(date +%s) - start)) s wall time"
exit $status
