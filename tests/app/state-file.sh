#!/usr/bin/env bash
# The program's --state-file as scripts meet it: a link planted at a name the
# write might use is never followed, the temporaries of killed runs go (the
# leaderboards' too) and no file of the user's beside them, a FIFO or a
# device is written as it is and never replaced, a state file that cannot be
# written ends the start, and a folder or a block device is no state file.
#
#   state-file.sh <star_capture>
set -euo pipefail
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
fail() { echo "FAIL: $*"; exit 1; }
run() { timeout 120 "$game" --backend=headless --frames=5 "$@"; }

# A link where the old writer put its temporary; a killed run's temporary and
# a killed leaderboard save's; the user's files that only look like
# temporaries; a temporary a running copy holds.
echo "precious" >"$dir/victim"
ln -s "$dir/victim" "$dir/state.tmp"
echo "half" >"$dir/.state.star-capture-save-Ab12Cd"
mkdir -p "$dir/data/star-capture"
echo "StarLeaderboards 1" >"$dir/data/star-capture/.leaderboards.star-capture-save-Cd34Ef"
users="state.123456 state.Backup state.v2Save state.tmp-abcdef"
for name in $users; do
  echo "the user's" >"$dir/$name"
  chmod 0600 "$dir/$name"
done
echo "half" >"$dir/.state.star-capture-save-HELD01"
exec 9<"$dir/.state.star-capture-save-HELD01"
flock -x 9
run --state-file="$dir/state" 2>"$dir/err" || fail "exit $? ($(cat "$dir/err"))"
exec 9<&-
[ "$(cat "$dir/victim")" = "precious" ] || fail "the linked file was written: $(cat "$dir/victim")"
[ "$(cat "$dir/state")" = "quit" ] || fail "the state file holds \"$(cat "$dir/state")\""
[ ! -e "$dir/.state.star-capture-save-Ab12Cd" ] || fail "a killed run's temporary is left"
[ ! -e "$dir/data/star-capture/.leaderboards.star-capture-save-Cd34Ef" ] ||
  fail "a killed leaderboard save's temporary is left"
[ -e "$dir/.state.star-capture-save-HELD01" ] || fail "a temporary held by a running copy was removed"
for name in $users; do
  [ "$(cat "$dir/$name" 2>/dev/null)" = "the user's" ] || fail "$name was removed or changed"
done
rm "$dir/.state.star-capture-save-HELD01"
ls -A "$dir" | grep -q '^\.state\.star-capture-save-' && fail "a temporary is left: $(ls -A "$dir")"

# A FIFO is written as it is: a reader gets every line and the end of the
# run; with nobody reading, the game does not wait for one. Neither run
# replaces it.
mkfifo "$dir/fifo"
exec 8<>"$dir/fifo" # a reader before the game starts, without blocking
exec 7<"$dir/fifo"
exec 8>&-
run --state-file="$dir/fifo" 2>"$dir/err" || fail "exit $? with a FIFO ($(cat "$dir/err"))"
[ "$(timeout 10 cat <&7 | tail -n 1)" = "quit" ] || fail "the FIFO's reader did not get the end"
exec 7<&-
run --state-file="$dir/fifo" 2>"$dir/err" || fail "exit $? with a FIFO nobody reads ($(cat "$dir/err"))"
[ "$(grep -c 'nobody reads' "$dir/err")" = 1 ] || fail "a FIFO nobody reads is not said once: $(cat "$dir/err")"
[ -p "$dir/fifo" ] || fail "the FIFO was replaced"

# Devices, made here (not the system's own): a character device is written
# as it is, a block device is refused at start.
if mknod "$dir/null" c 1 3 2>/dev/null; then
  run --state-file="$dir/null" 2>"$dir/err" || fail "exit $? with a device ($(cat "$dir/err"))"
  [ -c "$dir/null" ] || fail "the character device was replaced"
  grep -q 'state file\|state lines' "$dir/err" && fail "the null device was not written: $(cat "$dir/err")"
fi
if mknod "$dir/block" b 7 0 2>/dev/null; then
  set +e
  run --state-file="$dir/block" 2>"$dir/err"
  code=$?
  set -e
  [ "$code" = 2 ] || fail "--state-file=<block device> exits $code"
  grep -q 'block device' "$dir/err" || fail "no message for a block device: $(cat "$dir/err")"
  [ -b "$dir/block" ] || fail "the block device was replaced"
fi

# A state file that cannot be written ends the start with one line naming it,
# before any window or sound device: a script waiting for "quit" would wait
# for ever. (A root run's line naming the variables it took out comes first.)
touch "$dir/plain"
set +e
run --state-file="$dir/plain/state" 2>"$dir/err"
code=$?
set -e
[ "$code" = 1 ] || fail "--state-file that cannot be written exits $code: $(cat "$dir/err")"
[ "$(grep -v 'run as root, it took out' "$dir/err")" = \
  "star_capture: cannot write the state file $dir/plain/state (Not a directory)" ] ||
  fail "not one line naming it: $(cat "$dir/err")"

# A folder is no state file: a bad command line, and nothing written beside it.
mkdir "$dir/cwd"
set +e
(cd "$dir/cwd" && run --state-file=. 2>"$dir/err")
code=$?
set -e
[ "$code" = 2 ] || fail "--state-file=. exits $code"
grep -q -- '--state-file' "$dir/err" || fail "no message for --state-file=.: $(cat "$dir/err")"
[ -z "$(ls -A "$dir/cwd")" ] || fail "left behind: $(ls -A "$dir/cwd")"
echo "state file: ok"
