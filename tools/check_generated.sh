#!/bin/sh
# Fails (exit 1, naming each file) when the committed tables in graphics/tables/ are
# not exactly what tools/generate_data.py makes from assets/ today. It
# regenerates into a temporary folder, so the tree is left untouched.
set -eu
cd "$(dirname "$0")/.."
exec python3 tools/generate_data.py --check
