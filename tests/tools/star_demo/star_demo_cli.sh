#!/bin/sh
# The demo's command line as a newcomer meets it: help, mistakes that end
# with exit code 2, a headless run, and no window where there is no display.
#   star_demo_cli.sh <star_demo executable>
set -u
demo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect <exit code> <text the output holds> <arguments...>
expect() {
    want=$1 text=$2
    shift 2
    "$@" >"$work/out" 2>&1
    got=$?
    if [ "$got" -ne "$want" ] || ! grep -qF -- "$text" "$work/out"; then
        echo "FAILED: $* exited $got (wanted $want), output:"
        cat "$work/out"
        failed=1
    fi
}

expect 0 "--backend=<name>" "$demo" --help
expect 0 "--window-height=<pixels>" "$demo" -h
expect 2 "unknown option \"--bogus\"" "$demo" --bogus
expect 2 "--frames needs a value: --frames=<n>" "$demo" --frames 5
expect 2 "unexpected argument \"tablet\"" "$demo" --device=tablet tablet
expect 2 "unknown device \"watch\"" "$demo" --device=watch
expect 2 "unknown backend \"x11\"; known backends: sdl, headless" "$demo" --backend=x11
expect 2 "--window-height needs a positive number" "$demo" --window-height=tall
expect 0 "star_demo: 5 frames on headless, 0 taps on the pad" "$demo" --backend=headless --frames=5
expect 0 "star_demo: 300 frames on headless" "$demo" --backend=headless --device=tablet
expect 1 "no display: run with --backend=headless" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$demo"

[ "$failed" -eq 0 ] && echo "star_demo command line: 11 passed, 0 failed"
exit "$failed"
