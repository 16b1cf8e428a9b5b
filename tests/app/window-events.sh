#!/usr/bin/env bash
# What the desktop does to the game's window on a private virtual X server:
#
# - resized, hidden and shown again on the still main menu: the whole menu is
#   drawn at once in the window's new box (the letterbox), though nothing on
#   it moves; each screenshot, cut to the box, is compared with the headless
#   reference;
# - lost: its connection to the server broken (xkill) or the window destroyed
#   by another client (xdotool windowclose). The game ends as when the window
#   is closed: exit status 0, "quit" in the state file, and the language
#   chosen while another copy held the settings' lock saved.
#
#   window-events.sh <star_capture> <app_grid_compare> <reference-dir> <out-dir>
#
# Exit code 77 (skipped) where xvfb-run, xdotool, xkill or ImageMagick is
# missing. Every wait polls the program's state file or its window, never the
# clock, with generous bounds.
set -euo pipefail
game=$1 compare=$2 references=$3 out=$4

if [ -z "${STAR_WINDOW_EVENTS_INNER:-}" ]; then
    for tool in xvfb-run xdotool xkill import convert; do
        if ! command -v $tool >/dev/null 2>&1; then
            echo "SKIPPED: $tool is not installed; run scripts/install-deps.sh"
            exit 77
        fi
    done
    rm -rf "$out" && mkdir -p "$out"
    exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1100x24" \
        env STAR_WINDOW_EVENTS_INNER=1 SDL_VIDEODRIVER=x11 "$0" "$@"
fi

pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true' EXIT

# Starts the game in <dir> and waits for its language screen.
start() { # <dir>
    run=$1
    mkdir -p "$run/config/star-capture"
    export XDG_CONFIG_HOME="$run/config"
    state="$run/state"
    "$game" --device=tablet --seed=1 --state-file="$state" >"$run/game.log" 2>&1 &
    pid=$!
    wait_state "menu:language"
    wid=$(xdotool search --sync --name "^Star Capture$" | head -1)
}
current() { cat "$state" 2>/dev/null || true; }
alive() { kill -0 $pid 2>/dev/null || { echo "the game ended early"; cat "$run/game.log"; exit 1; }; }
wait_state() { # <prefix>
    local end=$((SECONDS + 60)) line
    while :; do
        line=$(current)
        case "$line" in "$1"*) return 0 ;; esac
        alive
        if [ $SECONDS -ge $end ]; then
            echo "timed out waiting for \"$1\"; the state is \"$line\""
            exit 1
        fi
        sleep 0.1
    done
}
# The window's size and the view's box in it (768 × 1024 points, aspect kept, centred).
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$wid")" # WIDTH HEIGHT
    read -r box_w box_h box_x box_y <<<"$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        s = w / 768; if (h / 1024 < s) s = h / 1024
        bw = int(768 * s + 0.5); bh = int(1024 * s + 0.5)
        printf "%d %d %d %d", bw, bh, int((w - bw) / 2 + 0.5), int((h - bh) / 2 + 0.5) }')"
}
click() { # view points
    geometry
    xdotool mousemove --window "$wid" $((box_x + $1 * box_w / 768)) $((box_y + $2 * box_h / 1024)) click 1
}
# The view's box in the window, compared with <reference> until it matches
# (a loaded machine may show the frame late), for 40 s at most.
shot() { # <name> <reference>
    local end=$((SECONDS + 40))
    while :; do
        geometry
        import -window "$wid" "$run/$1.png"
        convert "$run/$1.png" -crop "${box_w}x${box_h}+${box_x}+${box_y}" +repage "$run/$1-view.png"
        "$compare" "$run/$1-view.png" "$references/$2.grid" >"$run/$1.compare" 2>&1 && return 0
        if [ $SECONDS -ge $end ]; then
            echo "$1: the window ($WIDTH x $HEIGHT) does not show the whole screen"
            cat "$run/$1.compare"
            exit 1
        fi
        alive
        sleep 0.5
    done
}
# Waits for the window to have <width> × <height> pixels.
wait_size() { # <width> <height>
    local end=$((SECONDS + 60))
    while geometry && [ "$WIDTH x $HEIGHT" != "$1 x $2" ]; do
        [ $SECONDS -ge $end ] && { echo "the window never became $1 x $2: $WIDTH x $HEIGHT"; exit 1; }
        sleep 0.1
    done
}

# ---- a still screen drawn whole after each change of the window ----
start "$out/still"
click 384 412 # English
wait_state "menu:main"
shot main-menu main-menu
steps=(
    "resize-1000x700:xdotool windowsize $wid 1000 700:1000 700"
    "resize-900x600:xdotool windowsize $wid 900 600:900 600"
    "hidden-and-shown:xdotool windowunmap --sync $wid; xdotool windowmap --sync $wid:900 600"
    "resize-back:xdotool windowsize $wid 768 1024:768 1024"
)
for step in "${steps[@]}"; do
    IFS=: read -r name action size <<<"$step"
    eval "$action"
    # shellcheck disable=SC2086
    wait_size $size
    shot "$name" main-menu
done
kill -TERM $pid
wait $pid
pid=

# ---- the window or the display lost ----
losses=(
    "connection-broken:xkill -id"
    "window-destroyed:xdotool windowclose"
)
for loss in "${losses[@]}"; do
    IFS=: read -r name action <<<"$loss"
    start "$out/$name"
    # Another copy holds the settings' lock: the language chosen is kept back
    # until the end, which must write it.
    exec 6>>"$XDG_CONFIG_HOME/star-capture/user-defaults.lock"
    flock -x 6
    click 384 412 # English
    wait_state "menu:main"
    $action "$wid" >"$run/action.log" 2>&1
    exec 6>&- # the other copy lets go while the game ends
    status=0
    wait $pid || status=$?
    pid=
    [ $status -eq 0 ] || { echo "$name: the game's exit status is $status"; cat "$run/game.log"; exit 1; }
    [ "$(current)" = "quit" ] || { echo "$name: the game did not end cleanly: $(current)"; exit 1; }
    grep -q 'Startup' "$XDG_CONFIG_HOME/star-capture/user-defaults" 2>/dev/null ||
        { echo "$name: the language choice was not saved"; cat "$run/game.log"; exit 1; }
done
echo "window events: passed (screenshots in $out)"
