#!/bin/sh
# Compiler launcher: runs the compiler through ccache. The test programs
# reuse one precompiled header, which ccache caches only when told that its
# defines and time macros do not matter. Paths under the checkout are hashed
# relative to it; with debug information ccache also hashes the build folder,
# which the objects name, so a fresh clone hits the cache at the same path.
: "${CCACHE_SLOPPINESS:=pch_defines,time_macros,include_file_mtime,include_file_ctime}"
: "${CCACHE_BASEDIR:=${0%/cmake/ccache-launcher.sh}}"
export CCACHE_SLOPPINESS CCACHE_BASEDIR
exec ccache "$@"
