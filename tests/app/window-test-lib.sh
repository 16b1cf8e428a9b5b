# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the scripts' globals, set and read there
# What the window scripts share, sourced by them: each runs itself once per
# window manager on a private virtual X server of its own, starts the window
# manager there and waits for it, polls the game's state file, and waits for
# the game's end (exit status 0 and "quit" in the state file) with a bound,
# showing a hang with every thread's backtrace.
#
# The functions read the script's globals: pid (the game's process id), run
# (the run's folder, its game.log the game's output) and state (the state
# file); manager_pid is set by start_window_manager.

# Where <inner-var> is unset, the script's outer run: skipped (exit code 77)
# where one of <tools> or <managers> is missing, then <out-dir> emptied and
# the script run again under xvfb-run once for each of <managers> ("none" for
# no window manager), with <inner-var> naming it; <passed> said at the end.
# Exits there; in the inner runs it returns.
run_under_each_manager() { # <inner-var> <managers> <tools> <out-dir> <passed> <script args...>
    local inner=$1 managers=$2 tools=$3 out=$4 passed=$5 tool manager
    shift 5
    [ -n "${!inner:-}" ] && return 0
    for tool in $tools $managers; do
        [ "$tool" = none ] && continue
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIPPED: $tool is not installed; run scripts/install-deps.sh"
            exit 77
        fi
    done
    rm -rf "$out" && mkdir -p "$out"
    for manager in $managers; do
        echo "---- window manager: $manager ----"
        xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1100x24" \
            env "$inner=$manager" SDL_VIDEODRIVER=x11 "$0" "$@"
    done
    echo "$passed"
    exit 0
}

# Starts <manager> (nothing for "none"), its output in <log>, and waits, 60 s
# at most, until it has said it is there (_NET_SUPPORTING_WM_CHECK).
start_window_manager() { # <manager> <log>
    [ "$1" = none ] && return 0
    case $1 in
    openbox) openbox --sm-disable >"$2" 2>&1 & ;;
    *) "$1" >"$2" 2>&1 & ;;
    esac
    manager_pid=$!
    local end=$((SECONDS + 60))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        [ $SECONDS -ge $end ] && { echo "$1 did not start"; cat "$2"; exit 1; }
        sleep 0.1
    done
}

current() { cat "$state" 2>/dev/null || true; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "the game ended early"; cat "$run/game.log"; exit 1; }; }
# A screenshot of <window> (an X id, or "root") in <file>, taken once the
# game is seen alive: import waits for ever on a window that went. Bounded
# all the same (the window may go during the look): one that does not come
# in 30 s fails the test.
grab() { # <window> <file>
    alive
    timeout -k 5 30 import -window "$1" "$2" || {
        local status=$?
        alive
        echo "no screenshot of window $1 (import's status $status)"
        exit 1
    }
}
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
        sleep 0.05
    done
}
# The game's window (wid), as soon as it exists.
wait_window() {
    local end=$((SECONDS + 60))
    wid=
    while [ -z "$wid" ]; do
        wid=$(xdotool search --name "^Star Capture$" 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && return 0
        alive
        [ $SECONDS -ge $end ] && { echo "the game's window never appeared"; exit 1; }
        sleep 0.02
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

# From the main menu into a one-player Capture Mode game; returns on the
# person's turn. Clicks with the script's click <x> <y> (view points).
start_game_against_the_computer() {
    click 384 412 # Start
    wait_state "menu:play"
    click 384 412 # Capture Mode
    wait_state "menu:capture-count"
    click 384 352 # 1: against the computer
    wait_state "capture:turn"
}

# From the language screen into a one-player Capture Mode game, the
# person's first move (a capture: the next-player button ends the turn) and
# that button; returns as the computer's turn begins.
play_to_computers_turn() {
    click 384 412 # English
    wait_state "menu:main"
    start_game_against_the_computer
    local turn a b line n
    turn=$(current)
    read -r _ a b <<<"$turn"
    click "${a%,*}" "${a#*,}"
    until [ "$(current)" != "$turn" ]; do alive; sleep 0.02; done
    click "${b%,*}" "${b#*,}"
    wait_state "capture:next"
    line=$(current)
    read -r _ n <<<"$line"
    click "${n%,*}" "${n#*,}"
    until [ "$(current)" != "$line" ]; do alive; sleep 0.02; done
}

# Waits, 60 s at most, for the game's end after <name>; its exit status is
# left in game_status. A hang is shown with every thread's backtrace and
# fails the test.
wait_game_end() { # <name>
    local end=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge $end ]; then
            echo "$1: the game did not end within 60 s (state \"$(current)\")"
            command -v gdb >/dev/null && gdb -p "$pid" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(#|Thread)'
            cat "$run/game.log"
            exit 1
        fi
        sleep 0.05
    done
    game_status=0
    wait "$pid" || game_status=$?
    pid=
}

# The game's end after <name> as a closed window's: exit status 0 and "quit"
# in the state file, within the bound of wait_game_end.
ended_cleanly() { # <name>
    wait_game_end "$1"
    [ $game_status -eq 0 ] || { echo "$1: the game's exit status is $game_status"; cat "$run/game.log"; exit 1; }
    [ "$(current)" = quit ] || { echo "$1: the game did not end cleanly: \"$(current)\""; cat "$run/game.log"; exit 1; }
}
