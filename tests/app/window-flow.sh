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
# program's state file with a bound, so a stuck program fails the test.
set -euo pipefail
game=$1 compare=$2 references=$3 out=$4

if [ -z "${STAR_WINDOW_FLOW_INNER:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
        echo "SKIPPED: xvfb-run or xdotool is not installed; run scripts/install-deps.sh"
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
wait_state() { # <prefix> [tenths of a second]
    local limit=${2:-300}
    for _ in $(seq 1 "$limit"); do
        case "$(current)" in "$1"*) return 0 ;; esac
        kill -0 $pid 2>/dev/null || { echo "the game ended early"; cat "$out/game.log"; exit 1; }
        sleep 0.1
    done
    echo "timed out waiting for \"$1\"; the state is \"$(current)\""
    exit 1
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
    sleep 0.2
}
menu_button() { click 384 $((512 - $1)); } # offset above the centre, in GL points
shot() { # <name> [reference to compare with]
    # A loaded machine may show the new screen a few frames late: look again
    # (up to 5 s) before calling a mismatch.
    local tries=10
    while :; do
        sleep 0.5
        import -window "$wid" "$out/$1.png"
        [ -z "${2:-}" ] && return 0
        "$compare" "$out/$1.png" "$references/$2.grid" >"$out/$1.compare" 2>&1 && return 0
        tries=$((tries - 1))
        if [ $tries -eq 0 ]; then cat "$out/$1.compare"; return 1; fi
    done
}

shot language language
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

for _ in 1 2 3; do
    read -r _ a b <<<"$(current)"
    click "${a%,*}" "${a#*,}"
    click "${b%,*}" "${b#*,}"
    sleep 0.8
    case "$(current)" in
    capture:next*)
        read -r _ n <<<"$(current)"
        click "${n%,*}" "${n#*,}"
        ;;
    esac
    wait_state "capture:turn" 600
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
sleep 0.6
shot free-moved free-moved

kill -TERM $pid
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid
status=$?
trap - EXIT
[ "$(current)" = "quit" ] || { echo "the game did not end cleanly: $(current)"; exit 1; }
grep -q '"Startup"\|Startup' "$XDG_CONFIG_HOME/star-capture/user-defaults" ||
    { echo "the language choice was not saved"; exit 1; }
echo "window flow: passed (screenshots in $out)"
exit $status
