#!/usr/bin/env bash
# The program's --state-file as scripts meet it: a link planted at a name the
# write might use is never followed, the temporaries of killed runs go, a
# write that fails is said once on stderr (the game runs on), and a folder is
# no state file.
#
#   state-file.sh <star_capture>
set -euo pipefail
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
fail() { echo "FAIL: $*"; exit 1; }
run() { timeout 120 "$game" --backend=headless --frames=5 "$@"; }

# A link where the old writer put its temporary, and a killed run's temporary.
echo "precious" >"$dir/victim"
ln -s "$dir/victim" "$dir/state.tmp"
echo "half" >"$dir/state.tmp-Ab12Cd"
run --state-file="$dir/state" 2>"$dir/err" || fail "exit $? ($(cat "$dir/err"))"
[ "$(cat "$dir/victim")" = "precious" ] || fail "the linked file was written: $(cat "$dir/victim")"
[ "$(cat "$dir/state")" = "quit" ] || fail "the state file holds \"$(cat "$dir/state")\""
[ ! -e "$dir/state.tmp-Ab12Cd" ] || fail "a killed run's temporary is left"
ls "$dir" | grep -q '^state\.tmp-' && fail "a temporary is left: $(ls "$dir")"

# A state file that cannot be written: said once, the game still ends well.
touch "$dir/plain"
run --state-file="$dir/plain/state" 2>"$dir/err" || fail "exit $? when the state file cannot be written"
[ "$(grep -c 'cannot write the state file' "$dir/err")" = 1 ] || fail "not said once: $(cat "$dir/err")"
grep -q 'Not a directory' "$dir/err" || fail "the reason is not given: $(cat "$dir/err")"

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
