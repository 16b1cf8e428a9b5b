#!/usr/bin/env bash
# A root run keeps only the environment it needs, and a start with more
# rights than its user gives them up. The game itself, as root in root's own
# home (0700), so that it stays root, with one variable a user set that
# steers a library the game loads (at a user's library, script, or link to a
# file of root's): nothing of the user's runs or is loaded, root's file stays
# as it was, and the game plays to its end (exit 0, "quit"), in a window
# where the library is the window's. Where there is no /proc, it plays
# unless the loader read what it takes out. Then a copy with a file
# capability started by a user, a descriptor of root's left open, root
# starting a set-group-id copy and another user's set-user-id copy (with a
# descriptor of root's left open too); and root in its own folders with a
# desktop session's, cron's and a container's environment, still root.
# Skipped (77) unless run as root with the tools it needs.
#
#   root-run-environment.sh <star_capture> <a library that says when it is loaded>
set -euo pipefail
game=$1
library=$2
skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "a root run needs root"
for tool in setpriv setcap xvfb-run; do
    command -v $tool >/dev/null || skip "no $tool; run scripts/install-deps.sh"
done
getent passwd 65534 >/dev/null || skip "the system knows no user 65534"
games=$(getent group games | cut -d: -f3) || skip "the system has no group games"
if [ -z "${STAR_ROOT_ENVIRONMENT_INNER:-}" ]; then
    exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1024x1024x24" \
        env STAR_ROOT_ENVIRONMENT_INNER=1 "$0" "$@"
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 0755 "$dir"
fail() {
    echo "FAIL: $*"
    exit 1
}

# A copy of the build anyone may read and run, for the copies with more
# rights (the build tree may be closed to the user).
mkdir "$dir/build"
cp -p "$game" "$dir/build/star_capture"
cp -rp "$(dirname "$game")/resources" "$dir/build/resources"
chmod -R a+rX "$dir/build"
# The leak checker's suppressions, where the user can read them.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]] && [ -f "${BASH_REMATCH[1]}" ]; then
    cp "${BASH_REMATCH[1]}" "$dir/lsan.supp"
    chmod 0644 "$dir/lsan.supp"
    LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$dir/lsan.supp"}
fi
# A copy of <mode> owned by <owner> in a folder of its own: <folder>.
copyWithRights() { # <folder> <owner> <mode>
    mkdir -m 0755 "$dir/$1"
    cp "$dir/build/star_capture" "$dir/$1/"
    ln -s "$dir/build/resources" "$dir/$1/resources"
    chown "$2" "$dir/$1/star_capture"
    chmod "$3" "$dir/$1/star_capture"
}

# The user's home and what they planted there; root's home and root's file.
home=$dir/home
lib=$home/lib
mkdir -p "$lib"
cp "$library" "$lib/libuser.so"
cp "$library" "$lib/libEGL_mesa.so.0"
printf '#!/bin/sh\necho "ran as uid $(id -u)" >>%s/loaded\n' "$lib" >"$home/bus"
chmod 0755 "$home/bus"
chown -R 65534:65534 "$home"
mkdir -m 0700 "$dir/roots" "$dir/roots-home"
printf "root's own\n" >"$dir/roots/file"
chmod 0600 "$dir/roots/file"
ln -s "$dir/roots/file" "$home/trace"
chown -h 65534:65534 "$home/trace"

# The game's run: only the given variables, those of the build's sanitizers
# and those of the backend (the display and its key for a window).
play() { # <backend> <args...> -- <VAR=value...>
    local backend=$1 args=() vars=()
    shift
    while [ "$1" != -- ]; do
        args+=("$1")
        shift
    done
    shift
    vars=("$@")
    [ "$backend" = sdl ] && vars=(DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" SDL_VIDEODRIVER=x11 "${vars[@]}")
    env -i PATH="$PATH" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
        ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "${vars[@]}" \
        timeout 300 "${starter[@]}" "$program" --backend="$backend" --frames=20 "${args[@]}"
}
program=$game
starter=()

# The game played to its end: exit 0, "quit" in <state file>.
playedToItsEnd() { # <what> <status> <state file>
    [ "$2" = 0 ] || fail "$1: exit $2: $(cat "$dir/err")"
    [ "$(cat "$3" 2>/dev/null)" = quit ] || fail "$1: the state file says \"$(cat "$3" 2>/dev/null)\": $(cat "$dir/err")"
}
rootsFileAsItWas() { # <what>
    [ "$(cat "$dir/roots/file")" = "root's own" ] ||
        fail "$1: root's file now holds $(wc -c <"$dir/roots/file") bytes: $(cat "$dir/err")"
}
nothingOfTheUsersRan() { # <what>
    [ ! -e "$lib/loaded" ] || fail "$1: the user's code ran: $(cat "$lib/loaded")"
}
nothingOfRootsInTheHome() { # <what>
    local others
    others=$(find "$home" ! -uid 65534 -printf '%p %u\n')
    [ -z "$others" ] || fail "$1: made in the user's home as root: $others"
}

# Root in its own home with one variable of the user's (or an environment
# of its own): root, playing, and nothing of the user's ran.
asRoot() { # <what> <backend> <VAR=value...>
    local what=$1 backend=$2 status=0
    shift 2
    rm -f "$dir/roots-home/state"
    play "$backend" --state-file="$dir/roots-home/state" -- HOME="$dir/roots-home" "$@" \
        >"$dir/out" 2>"$dir/err" || status=$?
    # A sanitizer's runtime reads its settings (the leak checker's
    # suppressions) from /proc/self/environ, which a set-user-id start of
    # another user may not read: its report of the libraries' caches is
    # no fault of the run.
    if [ -n "${unsuppressedLeaks:-}" ] && [ "$status" != 0 ] &&
        grep -q "ERROR: LeakSanitizer: detected memory leaks" "$dir/err"; then
        echo "($what: the leak checker ran without its suppressions)"
        status=0
    fi
    playedToItsEnd "$what" $status "$dir/roots-home/state"
    ! grep -q "running as" "$dir/err" || fail "$what: not root: $(cat "$dir/err")"
    rootsFileAsItWas "$what"
    nothingOfTheUsersRan "$what"
    nothingOfRootsInTheHome "$what"
    echo "ok: $what"
}
asRoot "the GL library's trace at the user's link to root's file" headless GALLIUM_TRACE="$home/trace"
asRoot "the window library's dynamic API at the user's library" sdl SDL_DYNAMIC_API="$lib/libuser.so"
asRoot "the window library's EGL driver at the user's library" sdl SDL_VIDEO_X11_FORCE_EGL=1 \
    SDL_VIDEO_EGL_DRIVER="$lib/libuser.so"
asRoot "the session bus launched by the user's script" sdl DBUS_SESSION_BUS_ADDRESS="unixexec:path=$home/bus"
asRoot "the loader's path at the user's GL vendor library" headless LD_LIBRARY_PATH="$lib"
mkdir -m 0700 "$dir/roots-run"
asRoot "a desktop session's environment" sdl USER=root LOGNAME=root SHELL=/bin/bash LANG=C.UTF-8 \
    LANGUAGE=en XDG_RUNTIME_DIR="$dir/roots-run" XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=openbox \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/roots-run/bus" SESSION_MANAGER="local/host:@/tmp/.ICE-unix/1" \
    XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share TERM=xterm-256color
asRoot "cron's environment" headless LOGNAME=root SHELL=/bin/sh PWD="$dir/roots-home" LANG=C.UTF-8
asRoot "a container's environment" headless HOSTNAME=4f2c1d0b9a8e TERM=xterm container=podman TZ=UTC

# Where the program cannot start itself again (no /proc, as in a chroot):
# with a variable taken out that only the program would have read, it takes
# it out in place and plays as root; with one the loader read before the
# start, it does not start, and names it alone. (A sanitizer's runtime needs
# /proc before the program starts: those builds skip this.)
hideProc=(unshare -m --propagation private sh -c 'mount -t tmpfs no-proc /proc && exec "$@"' hide-proc)
if "${hideProc[@]}" "$game" --help >/dev/null 2>&1; then
    starter=("${hideProc[@]}")
    noProc() { # <VAR=value...>
        rm -f "$dir/roots-home/state"
        play headless --resources="$(dirname "$game")/resources" --state-file="$dir/roots-home/state" -- \
            HOME="$dir/roots-home" "$@" >"$dir/out" 2>"$dir/err"
    }
    what="no /proc, TERM set"
    status=0
    noProc TERM=xterm || status=$?
    playedToItsEnd "$what" $status "$dir/roots-home/state"
    grep -q "^star_capture: run as root, it took out the variables (or values) it does not keep: TERM\b" "$dir/err" &&
        ! grep -q "running as\|not starting" "$dir/err" || fail "$what: $(cat "$dir/err")"
    echo "ok: $what"
    what="no /proc, LD_LIBRARY_PATH and TERM set"
    status=0
    noProc TERM=xterm LD_LIBRARY_PATH="$lib" || status=$?
    # Said once, on one line.
    [ "$status" = 1 ] && [ "$(cat "$dir/err")" = "star_capture: run as root with variables the loader may have read before the start (LD_LIBRARY_PATH), and cannot start itself again without them (/proc/self/exe: No such file or directory): take them out; not starting as root" ] ||
        fail "$what: exit $status: $(cat "$dir/err")"
    nothingOfTheUsersRan "$what"
    echo "ok: $what"
    starter=()
else
    echo "(no /proc: this build does not run without it)"
fi

# A copy with a file capability that passes over every file's modes,
# started by the user: the user alone, with no capability left. Root's file
# as its state file, or at the GL library's trace, stays as it was.
copyWithRights cap root:root 0755
setcap cap_dac_override+ep "$dir/cap/star_capture" || skip "this file system keeps no file capabilities"
program=$dir/cap/star_capture
starter=(setpriv --reuid=65534 --regid=65534 --clear-groups)
for trial in state trace; do
    what="a file capability, root's file at the $trial"
    status=0
    rm -f "$home/state"
    if [ $trial = state ]; then
        # Not the user's to write: the start ends there.
        play headless --state-file="$dir/roots/file" -- HOME="$home" >"$dir/out" 2>"$dir/err" || status=$?
        [ "$status" = 1 ] && grep -q "cannot write the state file $dir/roots/file (Permission denied)" "$dir/err" ||
            fail "$what: exit $status: $(cat "$dir/err")"
    else
        play headless --state-file="$home/state" -- HOME="$home" GALLIUM_TRACE="$dir/roots/file" \
            >"$dir/out" 2>"$dir/err" || status=$?
        playedToItsEnd "$what" $status "$home/state"
    fi
    grep -q "started with more rights than its user (set-user-id, set-group-id or file capabilities): running as user nobody" "$dir/err" ||
        fail "$what: not said: $(cat "$dir/err")"
    rootsFileAsItWas "$what"
    echo "ok: $what"
done
# The readable copy: the game becomes the user, who may not reach the build
# tree.
program=$dir/build/star_capture
starter=()

# The game's process started under <pid>: the run, where root stays as its
# monitor.
gameUnder() {
    game_pid=
    local candidate p
    for candidate in $(pgrep -x star_capture || true); do
        p=$candidate
        while [ "$p" -gt 1 ] && [ "$p" != "$1" ]; do p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null || echo 1); done
        [ "$p" = "$1" ] || continue
        if [ -z "$game_pid" ] || [ "$(awk '{print $4}' "/proc/$candidate/stat")" = "$game_pid" ]; then
            game_pid=$candidate
        fi
    done
    [ -n "$game_pid" ]
}

# Root's file left open by root's shell, the home the user's: the game
# becomes the user, and holds nothing it was given beyond the standard
# three.
# The state file on descriptor <fd> reads on from $line to "quit".
endsWithQuit() { # <fd>
    local last=$line
    while IFS= read -r -t 10 -u "$1" line; do
        last=$line
        [ "$line" = quit ] && break
    done
    [ "$last" = quit ] || fail "$what: the state file said \"$last\": $(cat "$dir/err")"
}
mkfifo "$home/fifo"
chown 65534:65534 "$home/fifo"
exec 8<>"$home/fifo"
what="a descriptor of root's left open"
play headless --state-file="$home/fifo" --frames=999999999 -- HOME="$home" 7<"$dir/roots/file" \
    >"$dir/out" 2>"$dir/err" &
pid=$!
IFS= read -r -t 120 -u 8 line || fail "$what: no state in 120 s: $(cat "$dir/err")"
gameUnder $pid || fail "$what: the game is not running: $(cat "$dir/err")"
held=$(find "/proc/$game_pid/fd" -mindepth 1 -printf '%f -> %l\n' | awk -F' ' '$1 > 2' || true)
! grep -q "$dir/roots/file" <<<"$held" || fail "$what: the user's game holds root's file: $held"
kill -TERM "$game_pid"
status=0
wait $pid || status=$?
[ "$status" = 0 ] || fail "$what: exit $status: $(cat "$dir/err")"
endsWithQuit 8
grep -q "running as that user" "$dir/err" || fail "$what: no switch said: $(cat "$dir/err")"
echo "ok: $what"

# Root starting a copy with ids that are not root's: root again, judged as
# root, playing.
copyWithRights setgid "root:$games" 2755
copyWithRights setuid 65534:65534 4755

# Root starting another user's set-user-id copy with root's file left open:
# the copy, the user until it is root again, closes it first, and holds it
# no more.
mkfifo -m 0600 "$dir/roots-home/fifo"
exec 6<>"$dir/roots-home/fifo"
what="root starting another user's set-user-id copy with a descriptor of root's left open"
program=$dir/setuid/star_capture
play headless --state-file="$dir/roots-home/fifo" --frames=999999999 -- HOME="$dir/roots-home" \
    7<"$dir/roots/file" >"$dir/out" 2>"$dir/err" &
pid=$!
IFS= read -r -t 120 -u 6 line || fail "$what: no state in 120 s: $(cat "$dir/err")"
gameUnder $pid || fail "$what: the game is not running: $(cat "$dir/err")"
held=$(find "/proc/$game_pid/fd" -mindepth 1 -printf '%f -> %l\n')
! grep -q "$dir/roots/file" <<<"$held" || fail "$what: the game holds root's file: $held"
kill -TERM "$game_pid"
status=0
wait $pid || status=$?
if [ "$status" != 0 ] && grep -q "ERROR: LeakSanitizer: detected memory leaks" "$dir/err"; then
    echo "($what: the leak checker ran without its suppressions)"
    status=0
fi
[ "$status" = 0 ] || fail "$what: exit $status: $(cat "$dir/err")"
endsWithQuit 6
! grep -q "running as" "$dir/err" || fail "$what: not root: $(cat "$dir/err")"
exec 6<&-
echo "ok: $what"
for copy in setgid setuid; do
    program=$dir/$copy/star_capture
    [ $copy = setuid ] && unsuppressedLeaks=1
    asRoot "root starting a $copy copy ($(stat -c '%U:%G %a' "$program"))" headless
done
