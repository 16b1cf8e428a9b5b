#!/bin/sh
# Smoke test of star_demo in a real window: on a private virtual X server it
# runs the demo at 30 frames per second, screenshots the window, checks the
# colours of every node, taps the touch pad and checks that it changed
# colour, then ends the demo with SIGTERM and expects a clean exit.
#   star_demo_smoke.sh <star_demo executable>
# Exit code 77 (skipped) when xvfb-run or the X tools are missing.
set -u
demo=$1

if [ "${STAR_SMOKE_INSIDE:-}" != 1 ]; then
    for tool in xvfb-run xdotool import convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIPPED: $tool is not installed; run scripts/install-deps.sh"
            exit 77
        fi
    done
    # A server number from the process id keeps parallel tests apart.
    exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1100x24" \
        env STAR_SMOKE_INSIDE=1 SDL_VIDEODRIVER=x11 sh "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# The phone: 320 × 568 points, one window pixel per point.
"$demo" --device=phone --window-height=568 --frames=9000 --ready-file="$work/ready" >"$work/out" 2>&1 &
pid=$!
tries=0
until [ -f "$work/ready" ]; do
    kill -0 "$pid" 2>/dev/null || fail "star_demo ended early: $(cat "$work/out")"
    tries=$((tries + 1))
    [ "$tries" -gt 600 ] && fail "star_demo showed no frames in 60 s"
    sleep 0.1
done
window=$(xdotool search --name '^star_demo$' | head -n 1)
[ -n "$window" ] || fail "no star_demo window"

# The colour of one pixel of a screenshot, as RRGGBB.
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}

# Checks "x y RRGGBB" lines against a fresh screenshot, again until they
# hold (for up to 60 s): the X server shows a frame a little after it is
# presented, and a loaded machine later still.
expect() {
    shot="$work/shot.png"
    give_up=$(($(date +%s) + 60))
    while :; do
        import -window "$window" "$shot" || fail "import failed"
        bad=
        while read -r x y want; do
            got=$(pixel "$shot" "$x" "$y")
            [ "$got" = "$want" ] || bad="$bad ($x,$y): $got, not $want;"
        done <<CHECKS
$1
CHECKS
        [ -z "$bad" ] && return 0
        [ "$(date +%s)" -ge "$give_up" ] && fail "$2:$bad"
        sleep 0.1
    done
}

# Window pixels from the top: the logical window is 320 × 568 as well.
expect "160 20 0000FF
150 498 0000FF
40 60 FF0000
100 100 FF0000
160 284 00FF00
30 538 FFFFFF
90 538 000000
30 478 000000
90 478 FFFFFF
250 498 FFFF00" "first frames"
size=$(identify -format '%wx%h' "$work/shot.png")
[ "$size" = "320x568" ] || fail "window is $size, not 320x568"

# A tap on the pad: claimed and swallowed by it, it turns magenta.
xdotool mousemove --window "$window" 250 498 click 1
expect "250 498 FF00FF
160 284 00FF00" "after the tap"

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "star_demo exited with $status: $(cat "$work/out")"
grep -q "1 taps on the pad, 0 touches for the scene" "$work/out" || fail "touches: $(cat "$work/out")"
echo "star_demo smoke test passed: $(cat "$work/out")"
