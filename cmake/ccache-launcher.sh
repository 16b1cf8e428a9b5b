#!/bin/sh
# Compiler launcher: runs the compiler through ccache. The test programs
# reuse one precompiled header, which ccache caches only when told that its
# defines and time macros do not matter. Paths under the checkout are hashed
# relative to it, so that another clone on the same machine hits the cache.
: "${CCACHE_SLOPPINESS:=pch_defines,time_macros,include_file_mtime,include_file_ctime}"
: "${CCACHE_BASEDIR:=${0%/cmake/ccache-launcher.sh}}"
export CCACHE_SLOPPINESS CCACHE_BASEDIR
exec ccache "$@"
