#!/usr/bin/env bash
# Prints every thread's backtrace from each core file written after <since>
# (a file) under <folder>, or in the folder the machine's core pattern
# names, then removes the core (they are large).
#   scripts/print-cores.sh <since> <folder>
set -uo pipefail
since=$1 folder=$2
pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo core)
places=("$folder")
case "$pattern" in
'|'*)
  echo "print-cores: core files go to a program here (core_pattern \"$pattern\"), not to files;" \
    "a crash of a program without its own report is in that program's keeping"
  exit 0
  ;;
/*) places+=("$(dirname "$pattern")") ;;
esac
if ! command -v gdb >/dev/null 2>&1; then
  echo "print-cores: gdb is not installed: core files are left as they are"
  exit 0
fi
find "${places[@]}" -xdev -type f -newer "$since" -size +4k 2>/dev/null | while read -r core; do
  # An ELF file of type 4 (core); the tests' other output is passed over.
  [ "$(od -An -tx1 -N4 "$core" | tr -d ' ')" = 7f454c46 ] || continue
  [ "$(od -An -tx1 -j16 -N2 "$core" | tr -d ' ')" = 0400 ] || continue
  # A core names the program it came from (its auxiliary vector's AT_EXECFN).
  program=$(gdb -nx -batch -c "$core" -ex 'info auxv' 2>/dev/null | sed -n 's/.*AT_EXECFN.*"\(.*\)"$/\1/p')
  [ -n "$program" ] || continue
  # As the program was started: a relative name is from its working folder,
  # where a core named by a relative pattern lands too.
  case "$program" in /*) ;; *) program="$(dirname "$core")/$program" ;; esac
  echo "=== core $core of $program: every thread's backtrace"
  gdb -nx -batch -q -iex 'set debuginfod enabled off' -ex 'thread apply all bt' "$program" "$core" 2>&1
  rm -f "$core"
done
exit 0
