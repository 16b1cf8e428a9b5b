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
ctest --preset "$preset" -j "$jobs"
