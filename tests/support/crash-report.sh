#!/usr/bin/env bash
# A test program that dies of a fault leaves its trace in the log, the
# first time: its fixture dies of a segmentation fault while a second thread
# waits in crashReportFixtureWaitingThread. gdb names that function by what
# the debug information holds: bare from line tables only, with its
# namespace ("(anonymous namespace)::") and a frame's arguments
# ("this=<optimized out>") from full debug information; either counts.
#   crash-report.sh <crash_report_fixture> gdb        every thread's backtrace, from gdb
#   crash-report.sh <crash_report_fixture> sanitizer  the sanitizer's own report
# Exit code 77 (skipped) where gdb is missing.
set -uo pipefail
fixture=$1 kind=$2
if [ "$kind" = gdb ] && ! command -v gdb >/dev/null 2>&1; then
    echo "SKIPPED: gdb is not installed; run scripts/install-deps.sh"
    exit 77
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# No core file left behind by a sanitizer's abort.
ulimit -c 0
"$fixture" >"$log" 2>&1
status=$?
cat "$log"
fail() { echo "crash report: $1 (the fixture's output is above)"; exit 1; }
expect() { grep -q -e "$1" "$log" || fail "no \"$1\" in the output"; }
if [ "$kind" = gdb ]; then
    # Ended by the fault itself, as without the report.
    [ $status -eq $((128 + 11)) ] || fail "exit status $status, not SIGSEGV's"
    expect "\*\*\* SIGSEGV (segmentation fault) at address 0x0 in test CrashReportFixture.DiesOfAFault"
    expect "every thread's backtrace"
    expect "^Thread 2 "
    expect " in \(.*::\)\{0,1\}crashReportFixtureWaitingThread ("
    expect "TestBody ([^)]*) at .*CrashReportFixture.cpp"
else
    [ $status -ne 0 ] || fail "the fixture did not fail"
    expect "Sanitizer: SEGV"
    grep -q "^\*\*\* SIGSEGV" "$log" && fail "the report ran over the sanitizer's"
fi
echo "crash report: passed"
