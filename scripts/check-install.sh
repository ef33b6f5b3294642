#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks it the way a client uses it: every
# installed file in its place, the example client built with find_package and with pkg-config
# and run, the installed tools run from another directory through PATH, and the exports and
# SONAMEs of the installed libraries. Usage: check-install.sh [BUILD_DIR] (default build/).
set -euo pipefail
FC_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$FC_SOURCE_DIR/scripts/client-checks.sh"
build=${1:-${FC_BUILD_DIR:-$FC_SOURCE_DIR/build}}

work=$(mktemp -d "${TMPDIR:-/tmp}/fc-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --strip --prefix "$prefix" >/dev/null ||
    fc_check_fail "cmake --install --strip $build"

for file in include/FaceCollection/FaceCollection.h include/usbcamsdk/USBCamSDK.h \
    lib/libFaceCollection.so.1 lib/libusbcamsdk.so.1 bin/fc-collect bin/usbcam-sim \
    share/FaceCollection/examples/two-cameras.json share/FaceCollection/examples/lobby.json \
    share/FaceCollection/examples/face-camera.json \
    share/man/man1/fc-collect.1 share/man/man1/usbcam-sim.1 share/man/man5/usbcamsdk-devices.5 \
    share/bash-completion/completions/fc-collect share/bash-completion/completions/usbcam-sim \
    share/doc/FaceCollection/THIRD-PARTY-NOTICES.txt \
    lib/cmake/FaceCollection/FaceCollectionConfig.cmake \
    lib/cmake/FaceCollection/FaceCollectionConfigVersion.cmake \
    lib/cmake/FaceCollection/FaceCollectionTargets.cmake lib/pkgconfig/FaceCollection.pc; do
    [ -e "$prefix/$file" ] || fc_check_fail "$file is not installed"
done
fc_check_libraries "$prefix/lib"
# Installed stripped: no debugging sections in the libraries and programs.
for file in lib/libFaceCollection.so.1 lib/libusbcamsdk.so.1 bin/fc-collect bin/usbcam-sim; do
    ! objdump -h "$prefix/$file" | grep -q '\.debug_' || fc_check_fail "$file is not stripped"
done
# The format page renders, and the completion loads from the prefix as the README says.
if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$prefix/share/man/man5/usbcamsdk-devices.5" 2>&1 >/dev/null |
        { ! grep .; } || fc_check_fail "usbcamsdk-devices.5 does not render cleanly"
fi
completion=$(bash -c 'source "$1/share/bash-completion/completions/fc-collect" && complete -p fc-collect' \
    _ "$prefix") || fc_check_fail "the installed completion does not load: $completion"
# The face check's plug-in, when the build has it, in the library directory's FaceCollection/.
face=no
if [ -e "$build/tools/fc-collect/fc-collect-facecheck.so" ]; then
    face=yes
    [ -e "$prefix/lib/FaceCollection/fc-collect-facecheck.so" ] ||
        fc_check_fail "lib/FaceCollection/fc-collect-facecheck.so is not installed"
fi

# Only the installed tree: the client must not reach the build tree or the sources.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
fc_check_clients "$work" "$prefix/share" "$prefix"
fc_check_loaded_from "$work/client-cmake/minimal-client" "$prefix/lib"
fc_check_loaded_from "$work/minimal-client-pc" "$prefix/lib"

# The README's commands, as written, with the prefix's bin/ on PATH.
listed=$(cd / && PATH="$prefix/bin:$PATH" fc_client_env "$work" "$prefix/share" -- fc-collect list)
grep -q "DOOR-0002" <<<"$listed" || fc_check_fail "fc-collect list from $prefix/bin: $listed"
PATH="$prefix/bin:$PATH" usbcam-sim --help >/dev/null || fc_check_fail "usbcam-sim --help"
PATH="$prefix/bin:$PATH" fc_check_face_plugin "$work" "$prefix/share" "$face"

echo "install check: passed (files, exports and SONAMEs; find_package and pkg-config clients; tools on PATH; face check $face)"
