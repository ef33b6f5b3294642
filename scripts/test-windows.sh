#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64 (posix threads) into build-windows/, its tests
# run under Wine (a Wine prefix of the build tree's own, no debug channels, headless). JPEG
# comes from libjpeg-turbo, cross-built from the Debian source package once and kept in
# build-windows-deps/ (apt-get source needs a deb-src entry: when there is none, one is added
# for each binary entry the machine has, by scripts/deb-src-entries.sh).
#
# Sourced by test.sh, after the Linux builds: adds "build-windows N/N tests passed" to its
# summary. Run alone (scripts/test-windows.sh), it installs what it needs and prints the same.
set -euo pipefail
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
fi

fc_windows_dir=${FC_WINDOWS_BUILD_DIR:-$FC_BUILD_DIR-windows}
fc_windows_deps=${FC_WINDOWS_DEPS_DIR:-$FC_BUILD_DIR-windows-deps}
fc_windows_toolchain=$FC_SOURCE_DIR/cmake/toolchains/mingw-w64-posix.cmake

# deb-src entries beside the binary ones, when there is none; then the
# source index, when libjpeg-turbo is not in it yet.
fc_windows_add_deb_src() {
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if ! grep -rqs '^Types:.*deb-src\|^[ \t]*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # The source entries mirror the binary ones the machine has: the same archives.
        local format target entries
        for format in sources list; do
            target=/etc/apt/sources.list.d/fc-deb-src.$format
            entries=$("$FC_SOURCE_DIR/scripts/deb-src-entries.sh" "$format")
            [ -n "$entries" ] || continue
            echo "windows: adding deb-src entries beside the binary ones ($target)"
            printf '%s\n' "$entries" | "${sudo[@]}" tee "$target" >/dev/null
        done
    fi
    fc_windows_has_source() { apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -q '^Package:'; }
    fc_windows_has_source && return 0
    echo "windows: apt-get update for the source index"
    "${sudo[@]}" apt-get update -qq >/dev/null 2>&1 || true
    fc_windows_has_source && return 0
    # Some containers cannot run apt's download sandbox user (its signature check fails).
    "${sudo[@]}" apt-get -o APT::Sandbox::User=root update -qq >/dev/null 2>&1 || true
    fc_windows_has_source || { echo "windows: no source package libjpeg-turbo" >&2; return 1; }
}

# libjpeg-turbo for Windows (the static TurboJPEG library and its header; no SIMD, so nasm is
# not needed), built once.
fc_windows_libjpeg() {
    local prefix=$fc_windows_deps/libjpeg-turbo
    if [ -f "$prefix/lib/libturbojpeg.a" ]; then
        echo "windows: libjpeg-turbo for Windows: cached in $prefix"
        fc_windows_libjpeg_notices "$prefix"
        return 0
    fi
    fc_windows_add_deb_src
    local work=$fc_windows_deps/src
    rm -rf "$work" && mkdir -p "$work"
    echo "windows: apt-get source libjpeg-turbo (log: $work/source.log)"
    (cd "$work" && { apt-get source libjpeg-turbo >source.log 2>&1 ||
        apt-get -o APT::Sandbox::User=root source libjpeg-turbo >>source.log 2>&1; }) || {
        cat "$work/source.log" >&2
        return 1
    }
    local source
    source=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
    echo "windows: building libjpeg-turbo for Windows (log: $work/build.log)"
    if ! { cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$fc_windows_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=ON -DCMAKE_INSTALL_PREFIX="$prefix" &&
        cmake --build "$work/build" -j "$(fc_jobs)" --target turbojpeg-static &&
        mkdir -p "$prefix/lib" "$prefix/include" &&
        cp "$work/build/libturbojpeg.a" "$prefix/lib/" &&
        cp "$source/turbojpeg.h" "$prefix/include/"; } >"$work/build.log" 2>&1; then
        tail -n 40 "$work/build.log" >&2
        return 1
    fi
    fc_windows_libjpeg_notices "$prefix"
}

# libjpeg-turbo's licence texts into the prefix's share/doc/libjpeg-turbo/ (the Windows
# install carries them), from the source package beside it.
fc_windows_libjpeg_notices() {
    local prefix=$1 source
    [ -f "$prefix/share/doc/libjpeg-turbo/LICENSE.md" ] && return 0
    source=$(find "$fc_windows_deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' 2>/dev/null | head -n 1)
    [ -n "$source" ] || return 0
    mkdir -p "$prefix/share/doc/libjpeg-turbo"
    cp "$source/LICENSE.md" "$source/README.ijg" "$prefix/share/doc/libjpeg-turbo/"
}

fc_test_windows() {
    local started=$SECONDS
    fc_step="windows: libjpeg-turbo"
    fc_windows_libjpeg
    fc_results+=("windows libjpeg-turbo ready ($((SECONDS - started)) s)")
    fc_step="build $(basename "$fc_windows_dir")"
    # Line tables only (-g1): the test build needs no more for Wine's backtraces, and full
    # debug information made MinGW's assembler and linker the slowest part of this build.
    fc_build "$fc_windows_dir" -DCMAKE_TOOLCHAIN_FILE="$fc_windows_toolchain" \
        -DFC_TURBOJPEG_ROOT="$fc_windows_deps/libjpeg-turbo" -DBUILD_TESTING=ON \
        -DFC_INSTALL=ON -DFC_FACE_CHECK=OFF \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
    # Wine now and then fails to start a program when many start at once (no output, exit at
    # once): at most 8 at a time, a test that failed is run once more, and none may hang
    # longer than 5 minutes.
    local jobs
    jobs=$(fc_jobs)
    [ "$jobs" -le 8 ] || jobs=8
    fc_ctest "$fc_windows_dir" -j "$jobs" --repeat until-pass:2 --timeout 300
    fc_step="windows: install check"
    local check_started=$SECONDS
    "$FC_SOURCE_DIR/scripts/check-install-windows.sh" "$fc_windows_dir"
    fc_results+=("windows install check passed ($((SECONDS - check_started)) s)")
    echo "windows: done in $((SECONDS - started)) s"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    fc_results=()
    fc_step="set-up"
    fc_ctest() {
        local dir=$1
        shift
        fc_step="ctest in $(basename "$dir")"
        ctest --test-dir "$dir" --output-on-failure -j "$(fc_jobs)" "$@" >"$dir/ctest.log" 2>&1 || {
            cat "$dir/ctest.log"
            echo "windows: tests FAILED" >&2
            return 1
        }
        grep -E "tests passed" "$dir/ctest.log"
    }
    fc_install_packages "${fc_build_packages[@]}" "${fc_test_packages[@]}"
    fc_test_windows
fi
