#!/usr/bin/env bash
# A screen that comes up while the game's window is away, on a private
# virtual X server, with no window manager (the window unmapped and mapped
# again) and under openbox and icewm (minimised and restored):
#
# - on the main menu: More Games, whose link handler fails once the window
#   is away; the "could not be opened" alert comes meanwhile. The window
#   comes back with the alert drawn over the menu (its screenshot, cut to
#   the view's box, compared with the headless reference), Enter closes it,
#   and the menu answers (Start opens the next screen);
# - in a game against the computer, with the pause panel open: the same
#   late failure (the link opened from the menu just before the game). The
#   window comes back with the alert drawn over the game (its card's pixels
#   looked at), Enter closes it, and the pause panel and then the board
#   answer (Escape, a capture): the captured ball's move ends, which only a
#   director running again does (a paused one still answers clicks, but
#   steps no action and holds the game's timed steps);
# - then, with no window manager, the next-player button pressed, the
#   window unmapped and mapped again during the computer's move: the move
#   ends (the person's turn again), and a key pressed as a person does, to
#   whatever window has the keyboard (not sent to the game's window as the
#   other keys here are), reaches the game (Escape opens the pause panel).
#   There nobody but the game gives its window the keyboard again: a window
#   that did not take it at its map stays inactive, its game paused. (A
#   window manager gives it; the move's own wait is the same there.)
# - and, still with no window manager, the window unmapped and mapped again
#   300 times in a burst by another client, each map undone before the
#   game can answer it: the keyboard the game asks for at each of those maps
#   is refused (the window unmapped again), and the game goes on; at the
#   last map it takes the keyboard (Escape closes the pause panel).
#
# Each time the game then ends as a closed window ends it: exit status 0 and
# "quit" in the state file. A game that ended as the window came back (it
# had nothing left to draw with) fails the test where it waits for the
# alert or the menu.
#
#   window-away.sh <star_capture> <app_grid_compare> <reference-dir> <out-dir> <x_window_poke>
#
# STAR_WINDOW_AWAY_MANAGERS (default "none openbox icewm") names the window
# managers. Exit code 77 (skipped) where xvfb-run, xdotool, xprop, openbox, icewm or
# ImageMagick is missing. Every wait polls the program's state file, its
# window or the X server with generous bounds, never the clock.
set -euo pipefail
game=$(realpath "$1") compare=$(realpath "$2") references=$(realpath "$3") out=$(realpath -m "$4")
poke=$(realpath "$5")

# shellcheck source=window-test-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/window-test-lib.sh"
run_under_each_manager STAR_WINDOW_AWAY_INNER "${STAR_WINDOW_AWAY_MANAGERS:-none openbox icewm}" \
    "xvfb-run xdotool xprop xwininfo openbox icewm import convert" \
    "$out" "window away: passed (screenshots in $out)" "$@"

manager=$STAR_WINDOW_AWAY_INNER
out=$out/$manager
pid=
manager_pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$manager_pid" ] && kill $manager_pid 2>/dev/null; true' EXIT

mkdir -p "$out"
start_window_manager "$manager" "$out-wm.log"

# The desktop's link handler, first on the game's PATH: it waits for the
# test's word (a file beside it; a root run keeps no variable of the test's
# to name it) and then fails, as a browser that could not open the page does.
# A run that stays root looks for it in the system's folders alone: there,
# in a mount namespace of the game's own, the handlers' folder stands in for
# /usr/local/bin.
handlers=$out/handlers
mkdir -p "$handlers"
cat >"$handlers/xdg-open" <<EOF
#!/bin/sh
while [ ! -e "$handlers/fail" ]; do sleep 0.05; done
exit 4
EOF
chmod +x "$handlers/xdg-open"

# Starts the game in <dir> and waits for its language screen and window.
start() { # <dir>
    run=$1
    mkdir -p "$run/config/star-capture"
    state=$run/state
    rm -f "$handlers/fail"
    local starter=()
    if [ "$(id -u)" = 0 ]; then
        starter=(unshare -m sh -c 'mount --bind "$0" /usr/local/bin && exec "$@"' "$handlers")
    fi
    XDG_CONFIG_HOME="$run/config" PATH="$handlers:$PATH" \
        "${starter[@]}" "$game" --device=tablet --seed=1 --state-file="$state" >"$run/game.log" 2>&1 &
    pid=$!
    wait_state "menu:language"
    wait_window
}
# A point of the view in window pixels (px, py).
to_window() { # <x> <y>
    geometry
    read -r px py <<<"$(awk -v x="$1" -v y="$2" -v bx="$box_x" -v by="$box_y" -v bw="$box_w" -v bh="$box_h" \
        'BEGIN { printf "%d %d", bx + x * bw / 768, by + y * bh / 1024 }')"
}
click() { # view points
    to_window "$1" "$2"
    xdotool mousemove --window "$wid" "$px" "$py" click 1
}
key() { xdotool key --window "$wid" "$1"; }
# Waits, 60 s at most, for the X server to say the window is <state>
# (IsViewable, IsUnMapped): a minimised window is unmapped by its manager.
wait_map_state() { # <state>
    local end=$((SECONDS + 60))
    until xwininfo -id "$wid" 2>/dev/null | grep -q "Map State: $1"; do
        alive
        [ $SECONDS -ge $end ] && { echo "the window never became $1"; xwininfo -id "$wid"; exit 1; }
        sleep 0.05
    done
}
# The window away: unmapped where no window manager runs, minimised under one.
# Once the server has unmapped it, the game's connection holds the news,
# ahead of anything the test does next.
send_away() {
    if [ "$manager" = none ]; then xdotool windowunmap --sync "$wid"; else xdotool windowminimize --sync "$wid"; fi
    wait_map_state IsUnMapped
}
bring_back() {
    xdotool windowmap --sync "$wid"
    [ "$manager" = none ] || xdotool windowactivate --sync "$wid" 2>/dev/null || true
    wait_map_state IsViewable
}
# The link handler fails while the window is away; the game hears of it
# and shows its alert meanwhile (the state file says so).
fail_while_away() {
    send_away
    touch "$handlers/fail"
    wait_state "alert"
    alive
}
# Looks at the window until the view's box (cut from <name>.png) matches
# <reference> (a loaded machine may show the frame late), 40 s at most.
shot() { # <name> <reference>
    local end=$((SECONDS + 40))
    while :; do
        alive
        geometry
        grab "$wid" "$run/$1.png"
        convert "$run/$1.png" -crop "${box_w}x${box_h}+${box_x}+${box_y}" +repage "$run/$1-view.png"
        if "$compare" "$run/$1-view.png" "$references/$2.grid" >"$run/$1.compare" 2>&1; then
            grab root "$run/$1-screen.png" # the whole screen, to be looked at
            return 0
        fi
        if [ $SECONDS -ge $end ]; then
            echo "$1: the window does not show $2"
            cat "$run/$1.compare"
            exit 1
        fi
        sleep 0.5
    done
}
# Whether the colour #RRGGBB is the alert card's (240, 240, 244), within
# what a 16-bit drawable makes of it.
card_colour() { # <#RRGGBB>
    local c=${1#\#}
    [ ${#c} -eq 6 ] || return 1
    local r=$((16#${c:0:2})) g=$((16#${c:2:2})) b=$((16#${c:4:2}))
    [ $((r - 240)) -ge -8 ] && [ $((r - 240)) -le 8 ] && [ $((g - 240)) -ge -8 ] && [ $((g - 240)) -le 8 ] &&
        [ $((b - 244)) -ge -8 ] && [ $((b - 244)) -le 8 ]
}
# Looks at the window until the alert's card is drawn (a corner of it, clear
# of its text, has the card's colour), 40 s at most.
card_shown() { # <name>
    local end=$((SECONDS + 40)) colour
    to_window 130 400 # view points inside the card's top left corner
    while :; do
        grab "$wid" "$run/$1.png"
        colour=$(convert "$run/$1.png" -crop "1x1+$px+$py" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1)
        if card_colour "$colour"; then
            grab root "$run/$1-screen.png"
            return 0
        fi
        if [ $SECONDS -ge $end ]; then
            echo "$1: no alert card drawn in the window (found $colour at $px,$py)"
            exit 1
        fi
        sleep 0.5
    done
}
# Closed as its window manager's close (or, with none, the close it sends)
# closes it: exit status 0 and "quit".
close_window() { # <name>
    local close=delete
    [ "$manager" = none ] || close=wm-close
    "$poke" "$close" "$wid" >"$run/close.log" 2>&1 || true
    ended_cleanly "$1"
}

# ---- on the main menu ----
start "$out/menu"
click 384 412 # English
wait_state "menu:main"
click 384 712 # More Games: its handler runs until the test's word
fail_while_away
bring_back
shot alert-back link-failed-alert
key Return
wait_state "menu:main"
click 384 412 # Start
wait_state "menu:play"
close_window "menu"
echo "$manager: the alert that came while the window was away over the menu: drawn, closed, ended cleanly"

# ---- in a game, the pause panel open ----
start "$out/game"
click 384 412 # English
wait_state "menu:main"
click 384 712 # More Games, failing later
start_game_against_the_computer
key Escape
wait_state "capture:pause"
fail_while_away
bring_back
card_shown alert-back
key Return
wait_state "capture:pause"
key Escape
wait_state "capture:turn"
turn=$(current)
read -r _ a b <<<"$turn"
click "${a%,*}" "${a#*,}" # a ball chosen: the board answers
until [ "$(current)" != "$turn" ]; do alive; sleep 0.02; done
click "${b%,*}" "${b#*,}" # and its capture: the ball moves
wait_state "capture:next"
echo "$manager: the alert that came while the window was away over the pause panel: drawn, closed, the game going on"
if [ "$manager" != none ]; then
    close_window "game"
    echo "$manager: ended cleanly"
    exit 0
fi

# ---- away during the computer's move (no window manager) ----
line=$(current)
read -r _ n <<<"$line"
click "${n%,*}" "${n#*,}"
until [ "$(current)" != "$line" ]; do alive; sleep 0.02; done
send_away
# The move waits while the window is away: it is still under way.
case "$(current)" in capture:busy*) ;; *)
    echo "the window went away after the computer's move: \"$(current)\""
    exit 1
    ;;
esac
bring_back
wait_state "capture:turn"
xdotool key Escape # to the window with the keyboard, as a person types
wait_state "capture:pause"
echo "$manager: unmapped and mapped during the computer's move: the move ended, a key typed reached the game"

# ---- unmapped and mapped again in a burst (no window manager) ----
"$poke" flicker "$wid" 300 >"$run/flicker.log" 2>&1 || {
    alive
    echo "the burst of unmaps and maps did not end"
    cat "$run/flicker.log"
    exit 1
}
alive
end=$((SECONDS + 60))
until [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$((wid))" ]; do
    alive
    [ $SECONDS -ge $end ] && { echo "the window did not take the keyboard after the burst"; exit 1; }
    sleep 0.02
done
xdotool key Escape
wait_state "capture:turn"
close_window "game"
echo "$manager: unmapped and mapped 300 times in a burst: the game went on, took the keyboard at the last map, ended cleanly"
