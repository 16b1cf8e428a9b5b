#!/usr/bin/env bash
# What the desktop does to the game's window on a private virtual X server,
# once with no window manager, once under openbox and once under icewm:
#
# - on the still main menu (no window manager), the game sleeps: its main
#   thread wakes only about once a second, where a display link ticking
#   would wake it sixty times; then resized, hidden and shown again: the
#   whole menu is drawn at once in the window's new box (the letterbox),
#   though nothing on it moves; each screenshot, cut to the box, is compared
#   with the headless reference;
# - lost: its connection to the server broken (xkill), the window destroyed
#   by another client (XDestroyWindow), or closed as a window manager closes
#   it (the window manager asked to, or its WM_DELETE_WINDOW sent straight
#   where there is none); each on the still menu, during the computer's move
#   and at several moments of the window's first second. The game ends as
#   when the window is closed: exit status 0 and "quit" in the state file
#   within a bounded wait (a hang fails the test), and on the menu the
#   language chosen while another copy held the settings' lock saved.
#   The window not at the drawable's size (icewm makes it 758 x 1010 for
#   768 x 1024; elsewhere 750 x 1000 is asked for), the scaled pass draws
#   into it: the broken connection and the destroy during the computer's move
#   under icewm, and with no window manager the broken connection during
#   the move in a window of 750 x 1000.
#
#   window-events.sh <star_capture> <app_grid_compare> <reference-dir> <out-dir> <x_window_poke>
#
# STAR_WINDOW_LOSS_REPEATS (default 1) runs each loss that many times;
# STAR_WINDOW_EVENTS_SCALED (default "icewm:xkill icewm:destroy
# none:xkill") names the <manager>:<loss> cases of the window not at the
# drawable's size (under icewm, only these run); STAR_WINDOW_EVENTS_MANAGERS
# (default "none openbox icewm") the window managers.
# Exit code 77 (skipped) where xvfb-run, xdotool, xkill, xprop, openbox, icewm
# or ImageMagick is missing. Every wait polls the program's state file or its
# window with generous bounds; the only pauses of set length are the
# moments at which the first second's losses are made and the spans in
# which the still menu's wakes are counted.
set -euo pipefail
game=$1 compare=$2 references=$3 out=$4 poke=$5

# shellcheck source=window-test-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/window-test-lib.sh"
run_under_each_manager STAR_WINDOW_EVENTS_INNER "${STAR_WINDOW_EVENTS_MANAGERS:-none openbox icewm}" \
    "xvfb-run xdotool xkill xprop openbox icewm import convert" \
    "$out" "window events: passed (screenshots in $out)" "$@"

manager=$STAR_WINDOW_EVENTS_INNER
out=$out/$manager
repeats=${STAR_WINDOW_LOSS_REPEATS:-1}
pid=
manager_pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$manager_pid" ] && kill $manager_pid 2>/dev/null; true' EXIT

start_window_manager "$manager" "$out-openbox.log"

# Starts the game in <dir>, with <arguments> of its own; its window is found
# by wait_window.
launch() { # <dir> [arguments...]
    run=$1
    shift
    mkdir -p "$run/config/star-capture"
    export XDG_CONFIG_HOME="$run/config"
    state="$run/state"
    "$game" --device=tablet --seed=1 --state-file="$state" "$@" >"$run/game.log" 2>&1 &
    pid=$!
}
# The window managed by the window manager (it has set WM_STATE): only
# then can the window manager close it, as only then can a player ask it to.
wait_managed() {
    local end=$((SECONDS + 60))
    until xprop -id "$wid" WM_STATE 2>/dev/null | grep -q 'window state'; do
        alive
        [ $SECONDS -ge $end ] && { echo "the window manager never took the game's window"; exit 1; }
        sleep 0.02
    done
}
# Starts the game in <dir> and waits for its language screen.
start() { # <dir> [arguments...]
    launch "$@"
    wait_state "menu:language"
    wait_window
}
click() { # view points (whole or not)
    geometry
    read -r px py <<<"$(awk -v x="$1" -v y="$2" -v bx="$box_x" -v by="$box_y" -v bw="$box_w" -v bh="$box_h" \
        'BEGIN { printf "%d %d", bx + x * bw / 768, by + y * bh / 1024 }')"
    xdotool mousemove --window "$wid" "$px" "$py" click 1
}
# The view's box in the window, compared with <reference> until it matches
# (a loaded machine may show the frame late), for 40 s at most.
shot() { # <name> <reference>
    local end=$((SECONDS + 40))
    while :; do
        geometry
        grab "$wid" "$run/$1.png"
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
# The times the game's main thread has waited and woken.
main_wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/task/$pid/status"; }
# Waits, 30 s at most, for a span of 2 s in which the main thread woke at
# most 6 times (a still screen's wait is cut once a second).
wait_asleep() {
    local end=$((SECONDS + 30)) before wakes
    while :; do
        alive
        before=$(main_wakes)
        sleep 2
        wakes=$(($(main_wakes) - before))
        [ $wakes -le 6 ] && return 0
        if [ $SECONDS -ge $end ]; then
            echo "the still menu never let the game sleep: its main thread woke $wakes times in 2 s"
            exit 1
        fi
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
if [ "$manager" = none ]; then
    start "$out/still"
    click 384 412 # English
    wait_state "menu:main"
    shot main-menu main-menu
    wait_asleep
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
fi

# ---- the window or the display lost ----
# How the window is lost: the connection broken, the window destroyed by
# another client, and the close of a window manager.
close=delete
[ "$manager" = none ] || close=wm-close
losses=("xkill:xkill -id" "destroy:$poke destroy" "close:$poke $close")

# On the still menu: the language chosen while another copy held the
# settings' lock is saved by the end.
on_menu() { # <name> <action>
    start "$out/$1"
    exec 6>>"$XDG_CONFIG_HOME/star-capture/user-defaults.lock"
    flock -x 6
    click 384 412 # English
    wait_state "menu:main"
    $2 "$wid" >"$run/action.log" 2>&1 || true
    exec 6>&- # the other copy lets go while the game ends
    ended_cleanly "$1"
    grep -q 'Startup' "$XDG_CONFIG_HOME/star-capture/user-defaults" 2>/dev/null ||
        { echo "$1: the language choice was not saved"; cat "$run/game.log"; exit 1; }
}

# During the computer's move, after one of the player's.
on_move() { # <name> <action> [game arguments...]
    start "$out/$1" "${@:3}"
    play_to_computers_turn
    local moment
    moment=$(current)
    geometry
    lost_size="$WIDTH x $HEIGHT"
    $2 "$wid" >"$run/action.log" 2>&1 || true
    ended_cleanly "$1 (lost on \"$moment\")"
    echo "$1: lost on \"$moment\" ($lost_size): ended cleanly"
}
# The last loss during the move was of a window not at the drawable's size,
# or <name> proves nothing of the scaled pass.
scaled() { # <name>
    [ "$lost_size" != "768 x 1024" ] || { echo "$1: the window had the drawable's size"; exit 1; }
}

# <seconds> after the window appeared (a window manager's close: after the
# window manager took it), before the game's first screen.
early() { # <name> <action> <seconds>
    launch "$out/$1"
    wait_window
    # A window manager's close is for a window it has taken; the other
    # losses count from the moment the window exists.
    [[ "$2" == *wm-close ]] && wait_managed
    sleep "$3"
    $2 "$wid" >"$run/action.log" 2>&1 || true
    ended_cleanly "$1"
}

# The window not at the drawable's size, lost during the move: icewm's own
# 758 x 1010, or 750 x 1000 asked for elsewhere.
scaled_cases=${STAR_WINDOW_EVENTS_SCALED:-icewm:xkill icewm:destroy none:xkill}
for loss in "${losses[@]}"; do
    IFS=: read -r name action <<<"$loss"
    [[ " $scaled_cases " == *" $manager:$name "* ]] || continue
    if [ "$manager" = icewm ]; then
        on_move "$name-move-scaled" "$action"
    else
        on_move "$name-move-scaled" "$action" --window-height=1000
    fi
    scaled "$name-move-scaled"
done
[ "$manager" = icewm ] && { echo "$manager: the chosen losses of a scaled window ended cleanly"; exit 0; }

for loss in "${losses[@]}"; do
    IFS=: read -r name action <<<"$loss"
    for ((r = 1; r <= repeats; ++r)); do
        on_menu "$name-menu-$r" "$action"
        on_move "$name-move-$r" "$action"
        for at in 0 0.3 0.8; do
            early "$name-at-$at-$r" "$action" $at
        done
    done
    echo "$manager: $name: $((repeats * 5)) of $((repeats * 5)) ended cleanly"
done
