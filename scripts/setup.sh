#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh (sourced): the Debian packages, split into what building
# the library and the tools needs and what the tests add, and quiet configure-and-build steps.
# $FC_BUILD_DIR is the build directory (default: build/), $FC_JOBS the number of parallel jobs
# (default: every processor), $FC_CMAKE_ARGS extra words for cmake's configure step.
set -euo pipefail

FC_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FC_BUILD_DIR=${FC_BUILD_DIR:-$FC_SOURCE_DIR/build}

# Building libFaceCollection, libusbcamsdk, fc-collect and usbcam-sim (the main job installs only
# these). Libraries of optional parts (a face check, real-camera hot-plug) belong here too.
fc_build_packages=(
  cmake g++ make pkg-config
  libboost-thread-dev liblog4cxx-dev nlohmann-json3-dev libturbojpeg0-dev libx11-dev libxext-dev
  libudev-dev libpng-dev
  libdlib-dev libdlib-data
)

# What the test run adds: test and benchmark libraries, the sanitizer and fuzzing compiler, the
# X server and picture tools of the tests, the Debian packaging tools of the deb check, and the
# Windows build's cross-compiler and Wine (dpkg-dev also brings apt-get source its tools; Wine's
# capture filter needs libv4l-0 for the Windows camera tests; libz-mingw-w64-dev is the zlib of
# the libpng that the Windows face check is built with), and ccache, so that builds with the
# same flags share their objects. The face check's tests and benchmark make their pictures with
# OpenCV's image processing and codecs (the face check itself uses neither).
fc_test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb imagemagick libjpeg-turbo-progs python3
  dpkg-dev file
  man-db groff-base bash-completion
  python3-skimage opencv-doc libopencv-imgcodecs-dev libopencv-objdetect-dev python3-matplotlib
  opencv-data
  g++-mingw-w64-x86-64-posix wine wine64 locales libv4l-0 libz-mingw-w64-dev
  ccache
)

fc_jobs() { echo "${FC_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# Prints a line per tenth of apt-get's download and installation progress (APT::Status-Fd).
fc_apt_progress() {
    awk -F: '
        /^dlstatus:/ { kind = "downloading" }
        /^pmstatus:/ { kind = "installing" }
        /^(dl|pm)status:/ {
            step = int($3 / 10)
            if (kind != shown || step > last) {
                printf "setup: %s %3d%%  %s\n", kind, step * 10, $4
                fflush()
                shown = kind
                last = step
            }
        }'
}

# Installs the packages among these that are missing: fc_install_packages PACKAGE...
fc_install_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "setup: these packages are missing and I am not root: ${missing[*]}" >&2
            exit 1
        }
        sudo=(sudo)
    fi
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/fc-apt.XXXXXX")
    echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
    echo "setup: updating the package index"
    if ! "${sudo[@]}" apt-get update -qq >"$log" 2>&1 ||
        ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
            --no-install-recommends -o APT::Status-Fd=1 "${missing[@]}" 2>&1 |
        tee -a "$log" | fc_apt_progress; then
        tail -n 30 "$log" >&2
        echo "setup: apt-get failed (log: $log)" >&2
        exit 1
    fi
    rm -f "$log"
    echo "setup: packages installed"
}

# Configures and builds one build directory, printing a line per fifth of the build and the
# log's end when a step fails: fc_build DIR [cmake options...] [-- targets...]. The build's
# time in seconds is left in fc_last_build_seconds.
fc_build() {
    local dir=$1 options=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    mkdir -p "$dir"
    # With ccache (the test run installs it), the builds of one run that use the same compiler
    # and flags (the plain one, the one without the face check, the packages') compile each
    # file once. Its cache is a build directory of its own; FC_CCACHE=0 turns it off.
    local launcher=()
    if [ "${FC_CCACHE:-1}" = 1 ] && command -v ccache >/dev/null 2>&1; then
        export CCACHE_DIR=${CCACHE_DIR:-$FC_BUILD_DIR-ccache} CCACHE_BASEDIR=$FC_SOURCE_DIR
        export CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # shellcheck disable=SC2086 # FC_CMAKE_ARGS is a list of words
    if ! cmake -S "$FC_SOURCE_DIR" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
        "${options[@]}" ${FC_CMAKE_ARGS:-} >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        echo "build: configuring $dir failed" >&2
        exit 1
    fi
    local started=$SECONDS
    echo "build: $dir, ${targets[*]:-all targets}, $(fc_jobs) jobs (log: $dir/build.log)"
    if ! cmake --build "$dir" -j "$(fc_jobs)" ${targets[@]:+--target "${targets[@]}"} 2>&1 |
        tee "$dir/build.log" |
        awk '/^\[ *[0-9]+%\]/ {
                 step = int(substr($0, 2, 3) / 20)
                 if (step > last) { printf "build: %d%%\n", step * 20; fflush(); last = step }
             }'; then
        grep -E -B2 -A12 "error|Error" "$dir/build.log" | tail -n 60 >&2
        echo "build: building $dir failed (log: $dir/build.log)" >&2
        exit 1
    fi
    fc_last_build_seconds=$((SECONDS - started))
    echo "build: done in $fc_last_build_seconds s"
}
