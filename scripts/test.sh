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
cmake --build --preset "$preset"
if [ "$preset" = asan ]; then
  # LeakSanitizer's scan at exit stops every thread through a tracer process
  # that, on a loaded machine, now and then crashes itself ("Tracer caught
  # signal 11") after all of a program's tests passed. A program that fails
  # runs once more; a real fault fails both times.
  ctest --preset "$preset" --repeat until-pass:2
else
  ctest --preset "$preset"
fi
