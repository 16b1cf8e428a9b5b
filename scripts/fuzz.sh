#!/usr/bin/env bash
# Builds the file readers' fuzz targets (clang, libFuzzer, ASan+UBSan) and runs
# each for a short fixed time on a seed corpus generated afresh. Exits non-zero
# when any target crashes, leaks, overruns memory or times out.
#   scripts/fuzz.sh               10 seconds per target
#   FUZZ_SECONDS=60 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"
targets=(png jpeg pvr gzip ccz plist base64 bmfont sound particle tmx tga)

bash scripts/install-deps.sh
# shellcheck disable=SC2086  # extra cache settings are words on purpose
cmake --preset fuzz ${STAR_CMAKE_ARGS:-} >/dev/null
if ! cmake --build --preset fuzz -j "$(nproc)" >build/fuzz-build.log 2>&1; then
  cat build/fuzz-build.log
  exit 1
fi

bin=build/fuzz/tests/fuzz
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work"
"$bin/fuzz_seeds" "$work/seeds"

# Each target runs on one core for a fixed time, so they run side by side,
# as many at once as there are cores; results are reported in a fixed order.
fuzz_one() {
  local t="$1" corpus="$work/corpus/$1"
  mkdir -p "$corpus"
  # -close_fd_mask=3 silences the readers' own messages; libFuzzer and the
  # sanitizers still report on a duplicate of stderr.
  "$bin/fuzz_$t" "$corpus" "$work/seeds/$t" -seed=1 -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$work/$t-" >"$work/$t.log" 2>&1
  echo $? >"$work/$t.status"
}

cores="$(nproc)"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  if [ "$(cat "$work/$t.status")" = 0 ]; then
    echo "fuzz_$t: ok, $(grep -o '^Done [0-9]* runs' "$work/$t.log" | grep -o '[0-9]*' || echo '?') runs"
  else
    echo "fuzz_$t: FAILED, log $work/$t.log, input $(ls "$work/$t-"* 2>/dev/null | head -1)"
    tail -n 60 "$work/$t.log"
    status=1
  fi
done
exit $status
