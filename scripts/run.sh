#!/usr/bin/env bash
# Sets up the machine, builds the game and starts it in a window.
#   scripts/run.sh                      a tablet, scaled to fit the screen
#   scripts/run.sh --device=phone       any option of star_capture (see --help)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target star_capture -j"$(nproc)"
exec build/default/star_capture "$@"
