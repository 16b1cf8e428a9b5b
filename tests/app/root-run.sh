#!/usr/bin/env bash
# The game itself run as root with the home of another user (nobody, 65534),
# as sudo keeping $HOME runs it: it becomes that user, reads the build's
# resources as them, draws its frames (the state file says the screen after
# them) and ends with status 0, leaving nothing in the home that the user
# does not own. A sprite sheet the user may not open is said as such, not as
# a damaged one. A state file the user may not write ends the start. Root's
# standard streams and terminal stay with root, in a monitor that relays the
# game's output and signals, and stops and goes on with the game as one job
# of root's interactive shell, whatever the game's user does meanwhile; that
# job killed while stopped takes the game with it. Without /proc, the
# default resources are found where the game was started. A
# set-user-id-root copy the user starts is the user. Skipped (77) unless run
# as root.
#
#   root-run.sh <star_capture>
set -euo pipefail
game=$1
[ "$(id -u)" = 0 ] || { echo "skipped: a root run needs root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv to check what the user may reach"; exit 77; }
getent passwd 65534 >/dev/null || { echo "skipped: the system knows no user 65534"; exit 77; }
dir=$(mktemp -d)
trap 'exec 8<&- 9<&- 2>/dev/null || true; rm -rf "$dir"' EXIT
chmod 0755 "$dir"
fail() { echo "FAIL: $*"; exit 1; }
asUser() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
resources="$(dirname "$game")/resources"
[ -f "$resources/element-iPad.plist" ] || fail "no resources beside $game"

# The build's resources are readable by anyone its files are: the property
# lists the build writes are made as its images are, not private.
while IFS= read -r -d '' plist; do
  [ "$(stat -c %a "$plist" | cut -c3)" = "$(stat -c %a "$resources/.generated" | cut -c3)" ] ||
    fail "$plist is $(stat -c %a "$plist"), other files of the build $(stat -c %a "$resources/.generated")"
done < <(find "$resources" -name '*.plist' -print0)

# The user runs the build tree's own game where every folder up to it lets
# them in; else a copy, each file keeping its mode (a fresh clone in root's
# home, as CI's may be, is closed to them).
if ! asUser test -x "$game" || ! asUser test -r "$resources/element-iPad.plist"; then
  echo "the build tree is closed to user 65534: running a copy"
  mkdir "$dir/build"
  cp -p "$game" "$dir/build/"
  cp -rp "$resources" "$dir/build/resources"
  find "$dir/build" -type d -exec chmod a+rx {} +
  chmod a+rx "$dir/build/$(basename "$game")"
  game="$dir/build/$(basename "$game")"
  resources="$dir/build/resources"
fi

# The leak checker's suppressions, where the user can read them.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]] && [ -f "${BASH_REMATCH[1]}" ]; then
  cp "${BASH_REMATCH[1]}" "$dir/lsan.supp"
  chmod 0644 "$dir/lsan.supp"
  LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$dir/lsan.supp"}
fi

home="$dir/home"
mkdir "$home"
mkfifo "$home/state"
chown -R 65534:65534 "$home"
# The script holds the FIFO open at both ends: the game's lines wait in it.
exec 8<>"$home/state"
extra=()
run() {
  # Only what a sudo run keeps (and $extra), and the sanitizers' settings of the build.
  env -i PATH="$PATH" HOME="$home" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} ${extra[@]+"${extra[@]}"} \
    timeout 300 "$game" --backend=headless "$@"
}
# The usage opens nothing: it is said before any decision on whose the
# folders are.
status=0
run --help >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 0 ] && grep -q -- "--state-file" "$dir/out" && [ ! -s "$dir/err" ] ||
  fail "--help: exit $status, stderr: $(cat "$dir/err")"

status=0
run --frames=30 --state-file="$home/state" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 0 ] || fail "exit $status: $(cat "$dir/err")"
grep -q "run as root with the folders of user nobody, uid 65534 (.*): running as that user" "$dir/err" ||
  fail "no switch said: $(cat "$dir/err")"
states=()
while IFS= read -r -t 10 -u 8 line; do
  states+=("$line")
  [ "$line" = quit ] && break
done
[ "${#states[@]}" -ge 2 ] && [ "${states[-1]}" = quit ] ||
  fail "the state file said: ${states[*]:-nothing} (stderr: $(cat "$dir/err"))"
others=$(find "$home" ! -uid 65534 -printf '%p %u\n')
[ -z "$others" ] || fail "in the home, not the user's: $others"
# The GL library's shader cache, where it keeps one, is in the home judged.
if [ -e "$home/.cache" ]; then
  echo "the GL cache: $(find "$home/.cache" -maxdepth 1 | tr '\n' ' ')"
fi

# A state file the user may not write (in a folder of root's alone): the
# start ends, with one line naming it, before any window.
mkdir -m 0700 "$dir/roots"
status=0
run --frames=2 --state-file="$dir/roots/state" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && [ "$(grep -v "run as root" "$dir/err")" = \
  "star_capture: cannot write the state file $dir/roots/state (Permission denied)" ] ||
  fail "a state file the user may not write: exit $status: $(cat "$dir/err")"

# The run that became the user goes on in their home, and the paths given
# relative to where root started it still name what they named there. From
# a folder of the user's (started again, with a variable to take out): the
# resources are read and the state file written there. From a folder of
# root's inside root's closed one: the state file there is not the user's to
# write, and the start ends naming it. Nothing lands in the home.
mkdir "$dir/work" "$dir/roots/work"
chown 65534:65534 "$dir/work"
ln -s "$(cd "$resources" && pwd)" "$dir/work/res"
status=0
(cd "$dir/work" && extra=(TERM=xterm) && run --frames=30 --state-file=relative-state --resources=res) \
  >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 0 ] && [ "$(tail -n 1 "$dir/work/relative-state" 2>/dev/null)" = quit ] &&
  grep -q "it took out the variables (or values) it does not keep: .*TERM" "$dir/err" ||
  fail "relative paths from the user's folder: exit $status: $(cat "$dir/err")"
status=0
(cd "$dir/roots/work" && run --frames=2 --state-file=relative-state) >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && [ "$(grep -v "run as root" "$dir/err")" = \
  "star_capture: cannot write the state file $dir/roots/work/relative-state (Permission denied)" ] ||
  fail "a relative state file from root's folder: exit $status: $(cat "$dir/err")"
[ ! -e "$home/relative-state" ] || fail "the relative state file was written in the home"

# Without /proc, the resource folder's default is "resources" in the folder
# the game is started in: a run that becomes the user and goes on in their
# home still finds the resources it was started beside. (A sanitizer's
# runtime needs /proc before the program starts: those builds skip this.)
hideProc=(unshare -m --propagation private sh -c 'mount -t tmpfs no-proc /proc && exec "$@"' hide-proc)
if "${hideProc[@]}" "$game" --help >/dev/null 2>&1; then
  status=0
  (cd "$(dirname "$game")" && env -i PATH="$PATH" HOME="$home" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
    timeout 300 "${hideProc[@]}" "./$(basename "$game")" --backend=headless --frames=30 --state-file="$home/state") \
    >"$dir/out" 2>"$dir/err" || status=$?
  last=
  while IFS= read -r -t 10 -u 8 line; do
    last=$line
    [ "$line" = quit ] && break
  done
  [ "$status" = 0 ] && [ "$last" = quit ] && grep -q "running as that user" "$dir/err" ||
    fail "no /proc, no --resources, started beside them: exit $status, last state \"$last\": $(cat "$dir/err")"
  echo "ok: no /proc, the default resources found"
else
  echo "(no /proc: this build does not run without it)"
fi

# Root's streams and root's terminal stay root's: run from root's terminal
# (a pseudo-terminal, its controlling terminal), input from a file of
# root's, errors appended to root's log, the game holds none of them, is in
# a session of its own with no controlling terminal, and its messages reach
# root's log. Ctrl-C typed at root's terminal, and SIGTERM and SIGHUP sent to
# what root started, end it as they end any run: exit 0, "quit".
printf "root's input\n" >"$dir/roots/input"
: >"$dir/roots/log"
chmod 0600 "$dir/roots/input" "$dir/roots/log"
# The game started under <pid>: $monitor (root's), $run (the user's).
gameOf() {
  monitor= run=
  local candidate p
  for candidate in $(pgrep -x star_capture || true); do
    p=$candidate
    while [ "$p" -gt 1 ] && [ "$p" != "$1" ]; do p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null || echo 1); done
    [ "$p" = "$1" ] || continue
    if [ "$(awk '/^Uid:/ {print $2}' "/proc/$candidate/status")" = 65534 ]; then run=$candidate; else monitor=$candidate; fi
  done
  [ -n "$monitor" ] && [ -n "$run" ]
}
# The state file's lines up to "quit"; the last one in $last.
untilQuit() {
  last=
  while IFS= read -r -t 60 -u 8 line; do
    last=$line
    [ "$line" = quit ] && break
  done
}
# (`script` gives the game a terminal; a shell's job started with & ignores
# SIGINT, which `env --default-signal` undoes.)
if command -v script >/dev/null && env --default-signal=INT true 2>/dev/null; then
  # Reachable from root's terminal, as the shell there would start it.
  {
    echo '#!/bin/sh'
    printf 'exec env -i '
    printf '%q ' PATH="$PATH" HOME="$home" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
      ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
      ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$game" --backend=headless \
      --frames=999999999 --state-file="$home/state"
    printf '<%q 2>>%q\n' "$dir/roots/input" "$dir/roots/log"
  } >"$dir/roots/at-terminal"
  chmod 0700 "$dir/roots/at-terminal"
  mkfifo -m 0600 "$dir/roots/keys"
  exec 9<>"$dir/roots/keys"
  # The time limit is outside the terminal's session: it would pass the
  # terminal's SIGINT on a second time. The shell `script` starts (whichever
  # $SHELL names) execs the command, as an interactive shell's job would be
  # alone in the foreground: a shell left waiting there would die of the
  # SIGINT itself.
  env --default-signal=INT timeout 300 script -qfec "exec '$dir/roots/at-terminal'" /dev/null <&9 >"$dir/terminal" 2>&1 &
  pid=$!
  IFS= read -r -t 120 -u 8 line || fail "at root's terminal: no state in 120 s: $(cat "$dir/roots/log")"
  gameOf $pid || fail "at root's terminal: no monitor and game: $(ps -ef --forest)"
  held=$(find "/proc/$run/fd" -mindepth 1 -printf '%f -> %l\n')
  ! grep -q "$dir/roots/\|/dev/pts/\|/dev/tty\|/dev/ptmx" <<<"$held" || fail "the game holds root's: $held"
  grep -q "^0 -> /dev/null$" <<<"$held" || fail "the game's input is not /dev/null: $held"
  read -r -a stat <<<"$(sed 's/.*) //' "/proc/$run/stat")"
  [ "${stat[4]}" = 0 ] || fail "the game has a controlling terminal (${stat[4]})"
  [ "${stat[3]}" != "$(sed 's/.*) //' "/proc/$monitor/stat" | cut -d' ' -f4)" ] ||
    fail "the game is in root's session"
  printf '\003' >&9
  status=0
  wait $pid || status=$?
  exec 9>&-
  untilQuit
  [ "$status" = 0 ] && [ "$last" = quit ] ||
    fail "Ctrl-C at root's terminal: exit $status, last state \"$last\": $(cat "$dir/roots/log")"
  grep -q "run as root with the folders of user nobody" "$dir/roots/log" ||
    fail "the game's messages did not reach root's log: $(cat "$dir/roots/log")"
  # At root's interactive shell (job control), the game and what root
  # started are one job: Ctrl-Z stops both (the shell says so), and so does
  # a background write to the terminal under `stty tostop`, with no loop of
  # stops retried; `fg` has both go on, and Ctrl-C then ends the game as
  # before.
  stateOf() { [ -n "$1" ] && sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1; }
  # Until "$@" holds, asked again and again for at most two minutes.
  comesTrue() { local i; for ((i = 0; i < 1200; i++)); do "$@" && return 0; sleep 0.1; done; return 1; }
  bothStopped() { [ "$(stateOf "$run")" = T ] && [ "$(stateOf "$monitor")" = T ]; }
  bothGoOn() { [ "$(stateOf "$run")" != T ] && [ "$(stateOf "$monitor")" != T ]; }
  # A failure leaves no game behind.
  shellFail() {
    local said="$way at root's shell: $*: the game $(stateOf "$run"), what root started $(stateOf "$monitor")"
    kill -KILL "$run" "$monitor" 2>/dev/null || true
    # The shell ignores SIGTERM, not SIGHUP.
    local script
    for script in $(pgrep -P "$pid"); do pkill -HUP -P "$script" || true; done
    fail "$said: $(cat "$dir/terminal")"
  }
  # As the shell there would start it, its errors to the terminal too, and
  # none of the variables a root run takes out: said before the monitor is
  # there, that would stop the start in the background.
  filter=(-e 's/ 2>>[^ ]*$//')
  for name in $(sed -n 's/.*it does not keep: //p' "$dir/roots/log" | head -n 1 | tr -d ','); do
    filter+=(-e "s/ $name=[^ ]*//")
  done
  sed "${filter[@]}" "$dir/roots/at-terminal" >"$dir/roots/at-terminal-saying"
  chmod 0700 "$dir/roots/at-terminal-saying"
  # The game's user may continue the game while the job is stopped (it is
  # their process): root's shell has its prompt back all the same, and `fg`
  # and Ctrl-C end the job as before. The stopped job killed (`kill -9 %1`)
  # takes the game with it, which ends as on SIGTERM.
  continuing="Ctrl-Z, the game's user continuing it"
  killed="Ctrl-Z, then kill -9"
  for way in Ctrl-Z "a background write" "$continuing" "$killed"; do
    run= monitor=
    exec 9<>"$dir/roots/keys"
    env --default-signal=INT timeout 300 script -qfec "exec env HISTFILE= bash --norc --noprofile --noediting -i" \
      /dev/null <&9 >"$dir/terminal" 2>&1 &
    pid=$!
    if [ "$way" != "a background write" ]; then
      printf '%q\n' "$dir/roots/at-terminal" >&9
      IFS= read -r -t 120 -u 8 line || shellFail "no state in 120 s"
      gameOf $pid || shellFail "no monitor and game"
      flood=
      if [ "$way" = "$continuing" ]; then
        # (setpriv itself, not the function: the job's id is then the
        # flood's own, which the kill below ends.)
        setpriv --reuid=65534 --regid=65534 --clear-groups \
          perl -e '$| = 1; print "continuing\n"; 1 while kill CONT => $ARGV[0]' "$run" >"$dir/flood" &
        flood=$!
        comesTrue grep -q continuing "$dir/flood" || shellFail "the user's process did not start"
      fi
      printf '\032' >&9
      comesTrue grep -q Stopped "$dir/terminal" || shellFail "the shell says no stop"
      if [ -n "$flood" ]; then
        kill "$flood"
        wait "$flood" || true
      fi
    else
      printf 'stty tostop; %q &\n' "$dir/roots/at-terminal-saying" >&9
      comesTrue gameOf $pid || shellFail "no monitor and game"
    fi
    if [ "$way" != "$continuing" ]; then
      comesTrue bothStopped || shellFail "not both stopped"
    fi
    if [ "$way" = "$killed" ]; then
      printf 'kill -9 %%1\n' >&9
      untilQuit
      [ "$last" = quit ] || shellFail "the stopped job killed: last state \"$last\""
      comesTrue eval '[ ! -e "/proc/$run" ]' || shellFail "the game outlived its job"
    else
      printf 'fg\n' >&9
      comesTrue bothGoOn || shellFail "fg: not both going on"
      if [ "$way" = "a background write" ]; then
        comesTrue grep -q "run as root with the folders of user nobody" "$dir/terminal" ||
          shellFail "fg: the game's messages did not reach the terminal"
        IFS= read -r -t 120 -u 8 line || shellFail "fg: no state in 120 s"
      fi
      printf '\003' >&9
      untilQuit
      [ "$last" = quit ] || shellFail "Ctrl-C after fg: last state \"$last\""
    fi
    printf 'echo "the game ended: $?"; exit\n' >&9
    if [ "$way" = "$killed" ]; then
      # The job the shell killed may still be listed as stopped, however
      # long the shell takes to reap it (bash may wait for a later child of
      # its own): its `exit` then says "There are stopped jobs." and waits,
      # and a second one ends it. The game's end was seen above.
      printf 'exit 0\n' >&9
    fi
    status=0
    wait $pid || status=$?
    exec 9>&-
    [ "$status" = 0 ] && grep -q "the game ended: 0" "$dir/terminal" || shellFail "exit $status"
  done
else
  echo "skipped: Ctrl-C at root's terminal: no script(1), or an env without --default-signal"
fi
for signal in TERM HUP; do
  run --frames=999999999 --state-file="$home/state" >"$dir/out" 2>"$dir/err" &
  pid=$!
  IFS= read -r -t 120 -u 8 line || fail "SIG$signal: no state in 120 s: $(cat "$dir/err")"
  gameOf $pid || fail "SIG$signal: no monitor and game: $(ps -ef --forest)"
  kill -$signal "$monitor"
  status=0
  wait $pid || status=$?
  untilQuit
  [ "$status" = 0 ] && [ "$last" = quit ] ||
    fail "SIG$signal to what root started: exit $status, last state \"$last\": $(cat "$dir/err")"
done
echo "ok: the game holds none of root's streams, nor root's terminal"

# A sprite sheet the user may not open: the reason, not "damaged".
cp -rp "$resources" "$dir/private"
find "$dir/private" -type d -exec chmod a+rx {} +
chmod 0600 "$dir/private/element-iPad.plist"
status=0
run --frames=2 --resources="$dir/private" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "a sheet the user cannot open: exit $status: $(cat "$dir/err")"
grep -q "element-iPad.plist cannot be opened (Permission denied)" "$dir/err" ||
  fail "a sheet the user cannot open: $(cat "$dir/err")"
! grep -q damaged "$dir/err" || fail "a sheet the user cannot open said as damaged: $(cat "$dir/err")"
# A set-user-id-root copy started by the user: the environment and the
# command line are theirs (here a home of root's and a file of root's as the
# state file), so the game is the user who started it, at once. The file
# stays root's as it was, and the start ends there; with a state file of the
# user's, the game plays.
mkdir "$dir/suid"
cp "$game" "$dir/suid/"
ln -s "$(cd "$resources" && pwd)" "$dir/suid/resources"
chmod 0755 "$dir/suid"
chmod 4755 "$dir/suid/$(basename "$game")"
mkdir -m 0755 "$dir/roots-home"
printf "root's own\n" >"$dir/roots-file"
chmod 0644 "$dir/roots-file"
setuidRun() {
  asUser env -i PATH="$PATH" HOME="$dir/roots-home" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} timeout 300 "$dir/suid/$(basename "$game")" \
    --backend=headless "$@"
}
for state in "$dir/roots-file" "$home/state"; do
  status=0
  setuidRun --frames=30 --state-file="$state" >"$dir/out" 2>"$dir/err" || status=$?
  [ "$(cat "$dir/roots-file")" = "root's own" ] ||
    fail "set-user-id: root's file now says $(cat "$dir/roots-file") (stderr: $(cat "$dir/err"))"
  if [ "$state" = "$dir/roots-file" ]; then
    # Root's file is not the user's to write: the start ends there.
    [ "$status" = 1 ] && grep -q "cannot write the state file $state (Permission denied)" "$dir/err" ||
      fail "set-user-id, root's file as the state file: exit $status: $(cat "$dir/err")"
  else
    [ "$status" = 0 ] || fail "set-user-id, state file $state: exit $status: $(cat "$dir/err")"
  fi
  grep -q "started with more rights than its user (set-user-id, set-group-id or file capabilities): running as user nobody, uid 65534, who started it" "$dir/err" ||
    fail "set-user-id: no switch said: $(cat "$dir/err")"
done
[ -z "$(ls -A "$dir/roots-home")" ] || fail "set-user-id: made in root's home: $(ls -A "$dir/roots-home")"
suidStates=()
while IFS= read -r -t 10 -u 8 line; do
  suidStates+=("$line")
  [ "$line" = quit ] && break
done
[ "${#suidStates[@]}" -ge 2 ] && [ "${suidStates[-1]}" = quit ] ||
  fail "set-user-id: the state file said: ${suidStates[*]:-nothing} (stderr: $(cat "$dir/err"))"
echo "ok: ${states[*]}"
