#!/usr/bin/env bash
# The game's window lost at many moments of the computer's move, on a
# private virtual X server, once with no window manager and once under
# openbox: the connection broken (xkill) or the window destroyed by another
# client, after a random wait (seeded, so a failing run names its moment and
# can be run again) between the person's move and the computer's last
# landing. Each time the game ends as when the window is closed: exit
# status 0 and "quit" in the state file within a bounded wait.
#
#   window-move-loss.sh <star_capture> <out-dir> <x_window_poke>
#
# STAR_MOVE_LOSS_RUNS (default 6) losses for each window manager;
# STAR_MOVE_LOSS_SEED (default 48) seeds the waits. Exit code 77 (skipped)
# where xvfb-run, xdotool, xkill, xprop or openbox is missing. Every wait
# polls the program's state file with generous bounds; the only pauses of
# set length are the moments of the losses.
set -euo pipefail
game=$(realpath "$1") out=$(realpath -m "$2") poke=$(realpath "$3")

# shellcheck source=window-test-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/window-test-lib.sh"
run_under_each_manager STAR_MOVE_LOSS_INNER "none openbox" "xvfb-run xdotool xkill xprop openbox" \
    "$out" "window lost during the computer's move: passed" "$@"

manager=$STAR_MOVE_LOSS_INNER
out=$out/$manager
runs=${STAR_MOVE_LOSS_RUNS:-6}
RANDOM=$((${STAR_MOVE_LOSS_SEED:-48} + ${#manager}))
pid=
manager_pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$manager_pid" ] && kill $manager_pid 2>/dev/null; true' EXIT

mkdir -p "$out"
start_window_manager "$manager" "$out-openbox.log"

# A point of the view (768 × 1024 points, aspect kept, centred in the window).
click() { # <x> <y>
    eval "$(xdotool getwindowgeometry --shell "$wid")" # WIDTH HEIGHT
    read -r px py <<<"$(awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        s = w / 768; if (h / 1024 < s) s = h / 1024
        printf "%d %d", (w - 768 * s) / 2 + x * s, (h - 1024 * s) / 2 + y * s }')"
    xdotool mousemove --window "$wid" "$px" "$py" click 1
}

# One run: the person's first move (a capture) and the next-player button,
# then the loss <wait> seconds after the computer's turn began.
lose_during_move() { # <name> <action> <wait>
    run=$out/$1
    mkdir -p "$run/config/star-capture"
    export XDG_CONFIG_HOME="$run/config"
    state=$run/state
    (cd "$run" && ulimit -c unlimited && exec "$game" --device=tablet --seed=1 --state-file="$state") \
        >"$run/game.log" 2>&1 &
    pid=$!
    wait_state "menu:language"
    wait_window
    play_to_computers_turn
    local moment
    sleep "$3"
    moment=$(current)
    $2 "$wid" >"$run/action.log" 2>&1 || true
    wait_game_end "$1"
    if [ $game_status -ne 0 ] || [ "$(current)" != "quit" ]; then
        echo "$1: lost $3 s into the computer's turn (\"$moment\"): exit status $game_status, state \"$(current)\""
        cat "$run/game.log"
        for core in "$run"/core*; do
            [ -f "$core" ] && command -v gdb >/dev/null &&
                gdb -batch -ex "thread apply all bt" "$game" "$core" 2>&1 | grep -E '^(#|Thread)'
        done
        exit 1
    fi
    echo "$1: lost $3 s into the computer's turn (\"$moment\"): ended cleanly"
}

losses=("xkill:xkill -id" "destroy:$poke destroy")
for ((r = 1; r <= runs; ++r)); do
    loss=${losses[$((r % 2))]}
    IFS=: read -r name action <<<"$loss"
    # 0 to 3 s in steps of 10 ms: the computer's landings come a second
    # apart, the captured balls leave a quarter of a second after each.
    wait=$(awk -v n=$((RANDOM % 301)) 'BEGIN { printf "%.2f", n / 100 }')
    lose_during_move "$name-$r" "$action" "$wait"
done
echo "$manager: $runs of $runs ended cleanly"
