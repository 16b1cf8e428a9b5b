#!/usr/bin/env bash
# The real program in a window on a private virtual X server, played with the
# mouse and the keyboard as a person would: the language screen, the menu
# into a one-player Capture Mode game, a few moves, the pause panel (Escape),
# back to the menu, Free Mode, a move, and the end (SIGTERM, as a session
# ending would). Screenshots are compared against the headless references
# (grids of average colours) and kept in <out-dir> to be looked at.
#
#   window-flow.sh <star_capture> <app_grid_compare> <reference-dir> <out-dir>
#
# Exit code 77 (skipped) where xvfb-run is missing. Every wait polls the
# program's state file for what it waits for, never the clock: a slow or
# loaded machine only makes the test slower. The bounds are generous (a
# minute for a step), there only so that a stuck program fails the test.
set -euo pipefail
game=$1 compare=$2 references=$3 out=$4

if [ -z "${STAR_WINDOW_FLOW_INNER:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1 ||
        ! command -v inotifywait >/dev/null 2>&1; then
        echo "SKIPPED: xvfb-run, xdotool or inotifywait is not installed; run scripts/install-deps.sh"
        exit 77
    fi
    rm -rf "$out" && mkdir -p "$out"
    exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1100x24" \
        env STAR_WINDOW_FLOW_INNER=1 SDL_VIDEODRIVER=x11 "$0" "$@"
fi

export XDG_CONFIG_HOME="$out/config"
state="$out/state"
"$game" --device=tablet --seed=1 --state-file="$state" >"$out/game.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

current() { cat "$state" 2>/dev/null || true; }
alive() { kill -0 $pid 2>/dev/null || { echo "the game ended early"; cat "$out/game.log"; exit 1; }; }
# Polls the state line until <test> (a shell function given the line) says
# yes, for <seconds> at most; <what> names the wait in the failure message.
wait_for() { # <what> <test> [seconds]
    local end=$((SECONDS + ${3:-60})) line
    while :; do
        line=$(current)
        "$2" "$line" && return 0
        alive
        if [ $SECONDS -ge $end ]; then
            echo "timed out waiting for $1; the state is \"$line\""
            exit 1
        fi
        sleep 0.1
    done
}
wait_state() { # <prefix> [seconds]
    wanted=$1
    starts_with_wanted() { case "$1" in "$wanted"*) return 0 ;; esac; return 1; }
    wait_for "\"$1\"" starts_with_wanted "${2:-60}"
}
wait_state "menu:language"
wid=$(xdotool search --sync --name "^Star Capture$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")" # WIDTH HEIGHT
# View points (768 × 1024, origin top left) to window pixels: the letterbox.
to_window() {
    awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        s = w / 768; if (h / 1024 < s) s = h / 1024
        printf "%d %d", (w - 768 * s) / 2 + x * s, (h - 1024 * s) / 2 + y * s }'
}
click() { # view points
    read -r px py <<<"$(to_window "$1" "$2")"
    xdotool mousemove --window "$wid" "$px" "$py" click 1
}
menu_button() { click 384 $((512 - $1)); } # offset above the centre, in GL points
shot() { # <name> [reference to compare with]
    # A loaded machine may show the new screen late: look again until it
    # matches, for up to 40 s, before calling a mismatch.
    local end=$((SECONDS + 40))
    while :; do
        # Bounded, once the game is seen alive: import waits for ever on a
        # window that went.
        alive
        timeout -k 5 30 import -window "$wid" "$out/$1.png"
        [ -z "${2:-}" ] && return 0
        "$compare" "$out/$1.png" "$references/$2.grid" >"$out/$1.compare" 2>&1 && return 0
        if [ $SECONDS -ge $end ]; then cat "$out/$1.compare"; return 1; fi
        alive
        sleep 0.5
    done
}

shot language language
# Another copy holds the settings' lock from here to the end: the language
# chosen now is kept back by it and must reach the disk before the state
# file says "quit" (the lock is let go as the game is told to end).
mkdir -p "$XDG_CONFIG_HOME/star-capture"
exec 6>>"$XDG_CONFIG_HOME/star-capture/user-defaults.lock"
flock -x 6
menu_button 100 # English
wait_state "menu:main"
shot main-menu main-menu
menu_button 100 # Start
wait_state "menu:play"
menu_button 100 # Capture Mode
wait_state "menu:capture-count"
shot capture-count capture-count
menu_button 160 # 1: against the computer
wait_state "capture:turn"
shot capture-start capture-start

# A move: the ball, then the hole it goes to. Each click is waited for
# until the line changes (a ball chosen, then the move under way), so an old
# line is never read as the answer to a new click; the move ends with the
# Next button, the player's turn again or the game's end. Next is pressed
# only when it is there, then the computer's move is waited for.
changed() { [ "$1" != "$before" ]; }
move_ended() {
    changed "$1" || return 1
    case "$1" in capture:next* | capture:turn* | capture:over) return 0 ;; esac
    return 1
}
turn_or_over() { case "$1" in capture:turn* | capture:over) return 0 ;; esac; return 1; }
for _ in 1 2 3; do
    turn=$(current)
    read -r _ a b <<<"$turn"
    before=$turn
    click "${a%,*}" "${a#*,}"
    wait_for "the ball to be chosen after \"$turn\"" changed
    click "${b%,*}" "${b#*,}"
    wait_for "the move to end after \"$turn\"" move_ended
    line=$(current)
    case "$line" in
    capture:over) break ;;
    capture:next*)
        read -r _ n <<<"$line"
        before=$line
        click "${n%,*}" "${n#*,}"
        wait_for "the next player after \"$line\"" changed
        ;;
    esac
    wait_for "the player's turn or the game's end" turn_or_over 120
    if [ "$(current)" = capture:over ]; then break; fi
done

xdotool key --window "$wid" Escape
wait_state "capture:pause"
shot capture-pause
menu_button 150 # Main Menu
wait_state "menu:main"
menu_button 100 # Start
wait_state "menu:play"
menu_button 0 # Free Mode
wait_state "menu:free-count"
menu_button 160 # 2
wait_state "free:ready"
# The bottom point's tip ball to the centre hole (view points).
click 384 $((1024 - 137))
wait_state "free:selected"
click 384 $((1024 - (137 + 8 * 48)))
wait_state "free:ready"
shot free-moved free-moved

# The kept-back language must reach the disk before the state file says
# "quit". Both are replaced by a rename, and one watch on both folders queues
# the renames in the order they happened, so the order is read, not raced for.
settings_dir="$XDG_CONFIG_HOME/star-capture"
# (Not holding the lock: descriptor 6 closed for it.)
inotifywait -m -e moved_to --format '%w %f' "$out" "$settings_dir" >"$out/renames" 2>"$out/renames.log" 6>&- &
watcher=$!
trap 'kill $pid $watcher 2>/dev/null || true' EXIT
watching() { grep -q "Watches established" "$out/renames.log"; }
wait_for "the rename watch" watching

kill -TERM $pid
exec 6>&- # the other copy lets go while the game ends
status=0
wait $pid || status=$?
# A rename of the script's own, after the game's last: once the watch has
# reported it, it has reported every rename before it.
touch "$out/.renames-end" && mv "$out/.renames-end" "$out/renames-end"
end=$((SECONDS + 60))
until grep -q " renames-end\$" "$out/renames"; do
    [ $SECONDS -lt $end ] || { echo "timed out waiting for the renames to be reported"; exit 1; }
    sleep 0.1
done
kill $watcher 2>/dev/null || true
wait $watcher 2>/dev/null || true
trap - EXIT
[ "$(current)" = "quit" ] || { echo "the game did not end cleanly: $(current)"; exit 1; }
grep -q '"Startup"\|Startup' "$settings_dir/user-defaults" ||
    { echo "the language choice was not saved"; exit 1; }
# The state file's last rename is the one that wrote "quit".
saved=$(grep -n " user-defaults\$" "$out/renames" | head -1 | cut -d: -f1)
quit=$(grep -n " state\$" "$out/renames" | tail -1 | cut -d: -f1)
if [ -z "$saved" ] || [ -z "$quit" ] || [ "$saved" -gt "$quit" ]; then
    echo "the state file said quit before the settings were saved; the renames:"
    cat "$out/renames" "$out/game.log"
    exit 1
fi
echo "window flow: passed (screenshots in $out)"
exit $status
