#!/usr/bin/env bash
# Runs CI (or the command given) on a busy machine and says how long it took:
# one busy process per core (or STAR_BUSY of them) runs for the whole of it
# and is ended afterwards. The suite must pass so; a test that fails only here
# waits on the clock somewhere instead of on a condition.
#   scripts/ci-loaded.sh                               bash .ci/run
#   scripts/ci-loaded.sh ctest --test-dir build/default -R app_window_flow
#   STAR_PIN=0 STAR_BUSY=4 scripts/ci-loaded.sh ...    the command and the busy
#                                                      processes all on core 0
set -uo pipefail
cd "$(dirname "$0")/.."
count="${STAR_BUSY:-$(nproc)}"
pin=()
[ -n "${STAR_PIN:-}" ] && pin=(taskset -c "$STAR_PIN")
[ $# -gt 0 ] || set -- bash .ci/run

busy=()
stop_busy() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${busy[@]}"; do wait "$p" 2>/dev/null; done
  busy=()
}
trap stop_busy EXIT
for _ in $(seq "$count"); do
  "${pin[@]}" yes >/dev/null &
  busy+=($!)
done

start=$(date +%s)
"${pin[@]}" "$@"
status=$?
end=$(date +%s)
stop_busy
where="${STAR_PIN:+on core $STAR_PIN}"
echo "loaded run: \"$*\" exited $status after $((end - start)) s, beside $count busy processes ${where:-on $(nproc) cores}"
exit $status
