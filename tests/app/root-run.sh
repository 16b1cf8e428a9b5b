#!/usr/bin/env bash
# The game itself run as root with the home of another user (nobody, 65534),
# as sudo keeping $HOME runs it: it becomes that user, reads the build's
# resources as them, draws its frames (the state file says the screen after
# them) and ends with status 0, leaving nothing in the home that the user
# does not own. A sprite sheet the user may not open is said as such, not as
# a damaged one. A set-user-id-root copy the user starts is the user. Skipped
# (77) unless run as root.
#
#   root-run.sh <star_capture>
set -euo pipefail
game=$1
[ "$(id -u)" = 0 ] || { echo "skipped: a root run needs root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv to check what the user may reach"; exit 77; }
getent passwd 65534 >/dev/null || { echo "skipped: the system knows no user 65534"; exit 77; }
dir=$(mktemp -d)
trap 'exec 8<&- 2>/dev/null || true; rm -rf "$dir"' EXIT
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
run() {
  # Only what a sudo run keeps, and the sanitizers' settings of the build.
  env -i PATH="$PATH" HOME="$home" ALSOFT_DRIVERS=null MESA_GLES_VERSION_OVERRIDE=2.0 \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} timeout 300 "$game" --backend=headless "$@"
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
# stays root's as it was; the game plays.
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
  [ "$status" = 0 ] || fail "set-user-id, state file $state: exit $status: $(cat "$dir/err")"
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
