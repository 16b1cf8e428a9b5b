#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite.
#   scripts/test.sh          optimised build with debug info
#   scripts/test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer build (clang)
#   scripts/test.sh tsan     ThreadSanitizer build of the threaded tests
#   scripts/test.sh clang    the optimised build with clang
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/install-deps.sh
# shellcheck disable=SC2086  # extra cache settings are words on purpose
cmake --preset "$preset" ${STAR_CMAKE_ARGS:-} >/dev/null
# As many jobs as the machine has cores, whatever it is: two or many.
jobs="$(nproc)"
cmake --build --preset "$preset" -j "$jobs"

# A crash leaves its trace in the log. The test programs print every
# thread's backtrace themselves (tests/support/CrashReport.h); a program
# without that report (the game under the script tests, a tool) leaves a
# core file, whose backtraces are printed after a failed run. Nothing of
# this costs a passing run anything.
ulimit -c unlimited 2>/dev/null || true
started=$(mktemp)
trap 'rm -f "$started"' EXIT
status=0
ctest --preset "$preset" -j "$jobs" || status=$?
if [ $status -ne 0 ]; then
  bash scripts/print-cores.sh "$started" "build/$preset"
fi
exit $status
