#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (nothing when all are there), then
# configures and builds into $FC_BUILD_DIR (default: build/). Sourced by run.sh and test.sh;
# $FC_CMAKE_ARGS, when set, goes to cmake's configure step (the callers' own arguments do not).
set -euo pipefail

FC_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FC_BUILD_DIR=${FC_BUILD_DIR:-$FC_SOURCE_DIR/build}

fc_packages=(
  cmake g++ make pkg-config
  libboost-thread-dev liblog4cxx-dev nlohmann-json3-dev libturbojpeg0-dev libx11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb imagemagick libjpeg-turbo-progs python3
)

fc_install_packages() {
    local missing=()
    for package in "${fc_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup: installing ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "setup: these packages are missing and I am not root: ${missing[*]}" >&2
            exit 1
        }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

fc_jobs() { nproc 2>/dev/null || echo 2; }

# Configures and builds one build directory: fc_build DIR [cmake options...]
fc_build() {
    local dir=$1
    shift
    cmake -S "$FC_SOURCE_DIR" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$(fc_jobs)"
}

fc_install_packages
# shellcheck disable=SC2086 # FC_CMAKE_ARGS is a list of words
fc_build "$FC_BUILD_DIR" ${FC_CMAKE_ARGS:-}
