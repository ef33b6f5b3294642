#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest and for test discovery. The Wine prefix is the
# build tree's own (FC_WINEPREFIX, else wine-prefix/ beside the working directory's build
# tree), made on first use; debug channels are off and the run is headless unless DISPLAY is
# set by the caller.
set -euo pipefail
prefix=${FC_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    dir=$PWD
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ -f "$dir/CMakeCache.txt" ] || dir=$PWD
    prefix=$dir/wine-prefix
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    # One process makes the prefix; others wait for it.
    exec 9>"$prefix.lock"
    flock 9
    [ -f "$prefix/system.reg" ] || wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    flock -u 9
fi
exec wine "$@"
