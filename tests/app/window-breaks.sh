#!/usr/bin/env bash
# The game's window taken away at each exact moment of its making and
# showing, on a private virtual X server, with no window manager and under
# openbox: destroyed by another client or its connection broken (a wrapper
# preloaded into the game, x_break_at, does it there) as SDL makes the
# window, the moment it is named, as SDL starts making its GL context,
# inside the context's make-current, at the map's wait and inside SDL's
# event pump, and the connection broken as a write to it begins; and
# destroyed by another client
# the moment it is named (x_window_poke destroy-when-named), as it comes.
# Each ends as a closed window does: exit status 0 and "quit" in the state
# file, within a bounded wait (a hang fails the test).
# Also taken away inside the swap that shows its first frame, the window not
# at the drawable's size (the scaled pass draws into it): a GL recorder
# preloaded beside the wrapper (gl_after_loss) fails the case for any GL call
# that reaches a context once the game has met the loss there.
#
#   window-breaks.sh <star_capture> <x_break_at.so> <x_window_poke> <out-dir> <gl_after_loss.so>
#
# STAR_WINDOW_BREAK_REPEATS (default 1) runs each case that many times;
# STAR_WINDOW_BREAK_MANAGERS (default "none openbox") the window managers;
# STAR_WINDOW_BREAK_CASES (default all) the wrapper's <moment>:<what> cases.
# Exit code 77 (skipped) where xvfb-run, xprop or the window manager is missing.
set -euo pipefail
game=$1 wrapper=$2 poke=$3 out=$4 recorder=$5

# shellcheck source=window-test-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/window-test-lib.sh"
run_under_each_manager STAR_WINDOW_BREAKS_INNER "${STAR_WINDOW_BREAK_MANAGERS:-none openbox}" "xvfb-run xprop" \
    "$out" "window breaks: passed" "$@"

manager=$STAR_WINDOW_BREAKS_INNER
out=$out/$manager
mkdir -p "$out"
repeats=${STAR_WINDOW_BREAK_REPEATS:-1}
pid=
manager_pid=
poke_pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; [ -n "$poke_pid" ] && kill $poke_pid 2>/dev/null;
      [ -n "$manager_pid" ] && kill $manager_pid 2>/dev/null; true' EXIT

start_window_manager "$manager" "$out-wm.log"

# A root run keeps only the environment it needs, and starts again without
# a preloaded library: as root, the game runs in a user namespace of its
# own, where it is no root run (what it makes is still root's).
as_user=()
if [ "$(id -u)" = 0 ]; then
    unshare --user true 2>/dev/null || { echo "SKIPPED: as root, and no user namespace can be made"; exit 77; }
    as_user=(unshare --user)
fi

# Runs the game in <dir> (the environment given before it) and waits, 60 s
# at most, for its end: exit status 0 and "quit" in the state file. A hang
# is shown with every thread's backtrace.
run_to_end() { # <name> <dir> [VAR=value...]
    local name=$1 run=$2 state=$2/state
    shift 2
    mkdir -p "$run/config"
    "${as_user[@]}" env "$@" XDG_CONFIG_HOME="$run/config" \
        "$game" --device=tablet --seed=1 --state-file="$state" "${game_args[@]}" >"$run/game.log" 2>&1 &
    pid=$!
    ended_cleanly "$name"
}

# <moment>:<what>, as x_break_at names them.
cases=(making:destroy making:disconnect named:destroy named:disconnect context:destroy context:disconnect
       make-current:disconnect map:destroy map:disconnect pump:destroy pump:disconnect write:disconnect
       swap:destroy swap:disconnect)
[ -n "${STAR_WINDOW_BREAK_CASES+set}" ] && read -r -a cases <<<"$STAR_WINDOW_BREAK_CASES"
for case in "${cases[@]}"; do
    IFS=: read -r moment what <<<"$case"
    # In the swap, a window of 750 x 1000 pixels for a drawable of 768 x 1024,
    # and the GL calls after the loss recorded.
    preload=$wrapper game_args=()
    [ "$moment" = swap ] && preload="$wrapper $recorder" game_args=(--window-height=1000)
    for ((r = 1; r <= repeats; ++r)); do
        run="$out/$moment-$what-$r"
        run_to_end "$moment $what" "$run" LD_PRELOAD="$preload" X_BREAK_AT="$moment" X_BREAK_DO="$what"
        # Done where it was meant to be, or the case proves nothing.
        grep -q "^x_break_at: $moment: $what\$" "$run/game.log" ||
            { echo "$moment $what: the window was never taken away there"; cat "$run/game.log"; exit 1; }
        [ "$moment" = swap ] || continue
        grep -q "^gl_after_loss: no GL call reached a context after the loss\$" "$run/game.log" ||
            { echo "$moment $what: GL calls after the loss"; grep "^gl_after_loss" "$run/game.log"; exit 1; }
    done
    echo "$manager: $moment $what: $repeats of $repeats ended cleanly"
done

game_args=()
# Another client, destroying the window the moment it is named.
for ((r = 1; r <= repeats; ++r)); do
    run="$out/destroyed-when-named-$r"
    mkdir -p "$run"
    "$poke" destroy-when-named "Star Capture" >"$run/poke.log" 2>&1 &
    poke_pid=$!
    end=$((SECONDS + 30))
    until grep -q watching "$run/poke.log"; do
        [ $SECONDS -ge $end ] && { echo "x_window_poke did not start"; exit 1; }
        sleep 0.02
    done
    run_to_end "destroyed when named" "$run"
    wait $poke_pid || { echo "destroyed when named: x_window_poke failed"; cat "$run/poke.log"; exit 1; }
    poke_pid=
    grep -q destroyed "$run/poke.log" || { echo "destroyed when named: the window was not destroyed"; exit 1; }
done
echo "$manager: destroyed when named: $repeats of $repeats ended cleanly"
