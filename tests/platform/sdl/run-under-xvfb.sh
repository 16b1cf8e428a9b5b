#!/bin/sh
# Runs a window test on a virtual X server of its own. Exit code 77 (skipped)
# when the machine has no xvfb-run; scripts/install-deps.sh installs it.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed; run scripts/install-deps.sh to test the window backend"
    exit 77
fi
# A server number from the process id keeps parallel tests from racing for
# the same display. -noreset: the server would otherwise reset as its last
# client leaves, and a test that opens a second window after closing its
# first would find no server for a moment.
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1100x24 -noreset" env SDL_VIDEODRIVER=x11 "$@"
