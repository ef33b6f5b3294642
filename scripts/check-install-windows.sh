#!/usr/bin/env bash
# Installs the Windows build into a temporary prefix and checks it the way a Windows client uses
# it: every installed file in its place, the DLL's eight exports, the example client cross-built
# against the installed CMake package and run under Wine with the installed DLLs, the installed
# fc-collect.exe listing the example cameras, and the ZIP package holding the same tree.
# Usage: check-install-windows.sh BUILD_DIR (a Windows build with the install rules).
set -euo pipefail
FC_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$FC_SOURCE_DIR/scripts/client-checks.sh"
# Absolute, so that the Wine prefix below it is too (Wine refuses a relative WINEPREFIX).
build=$(cd "$1" && pwd)
toolchain=$FC_SOURCE_DIR/cmake/toolchains/mingw-w64-posix.cmake
runner=$FC_SOURCE_DIR/cmake/toolchains/wine-run.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/fc-install-check-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --strip --prefix "$prefix" >/dev/null ||
    fc_check_fail "cmake --install --strip $build"

installed=(bin/FaceCollection.dll bin/usbcamsdk.dll bin/fc-collect.exe
    lib/libFaceCollection.dll.a lib/libusbcamsdk.dll.a
    include/FaceCollection/FaceCollection.h include/usbcamsdk/USBCamSDK.h
    share/FaceCollection/examples/two-cameras.json share/FaceCollection/examples/lobby.json
    lib/cmake/FaceCollection/FaceCollectionConfig.cmake
    lib/cmake/FaceCollection/FaceCollectionConfigVersion.cmake
    lib/cmake/FaceCollection/FaceCollectionTargets.cmake lib/pkgconfig/FaceCollection.pc
    share/doc/FaceCollection/THIRD-PARTY-NOTICES.txt)
[ ! -e "$build/bin/usbcam-sim.exe" ] || installed+=(bin/usbcam-sim.exe)
# libjpeg-turbo's licence goes with the DLL that links it, when the prefix it came from has it.
jpeg_root=$(sed -n 's/^FC_TURBOJPEG_ROOT:PATH=//p' "$build/CMakeCache.txt")
[ ! -e "$jpeg_root/share/doc/libjpeg-turbo/LICENSE.md" ] ||
    installed+=(share/doc/FaceCollection/libjpeg-turbo/LICENSE.md)
# The face check: its DLL and the landmark model beside fc-collect.exe, and the licence texts
# of dlib (the model's too), libpng and zlib, which the DLL links statically.
face_check=no
if [ -e "$build/bin/fc-collect-facecheck.dll" ]; then
    face_check=yes
    installed+=(bin/fc-collect-facecheck.dll bin/shape_predictor_68_face_landmarks.dat
        share/doc/FaceCollection/dlib/LICENSE.txt share/doc/FaceCollection/dlib/copyright
        share/doc/FaceCollection/libpng/LICENSE share/doc/FaceCollection/zlib/copyright)
fi
for file in "${installed[@]}"; do
    [ -e "$prefix/$file" ] || fc_check_fail "$file is not installed"
done
# No manual pages or bash completions in a Windows install; the binaries are stripped.
for file in share/man share/bash-completion; do
    [ ! -e "$prefix/$file" ] || fc_check_fail "$file is installed on Windows"
done
stripped=(bin/FaceCollection.dll bin/usbcamsdk.dll bin/fc-collect.exe)
[ $face_check = no ] || stripped+=(bin/fc-collect-facecheck.dll)
for file in "${stripped[@]}"; do
    ! x86_64-w64-mingw32-objdump -h "$prefix/$file" | grep -q '\.debug_' ||
        fc_check_fail "$file is not stripped"
done
bash "$FC_SOURCE_DIR/tests/FaceCollection/windows/check_exported_symbols_windows.sh" \
    x86_64-w64-mingw32-objdump "$prefix/bin/FaceCollection.dll" >/dev/null ||
    fc_check_fail "the installed FaceCollection.dll does not export exactly the eight functions"

# Windows paths of host paths, as Wine shows them (drive Z: is the host's root).
windows_path() { echo "Z:${1//\//\\}"; }
# Runs a Windows program with the installed DLLs on its search path and a temporary data
# directory, control directory and home; the cameras come from the installed examples.
run_installed() {
    mkdir -p "$work/data" "$work/control"
    (cd "$work" && env -u DISPLAY FC_WINEPREFIX="$build/wine-prefix" \
        WINEPATH="$(windows_path "$prefix/bin")" FC_DATA_DIR="$(windows_path "$work/data")\\" \
        USBCAMSIM_CONTROL_DIR="$(windows_path "$work/control")" USBCAMSDK_V4L2=0 USBCAMSDK_DSHOW=0 \
        USBCAMSIM_DEVICES="$(windows_path "$prefix/share/FaceCollection/examples/two-cameras.json")" \
        "$runner" "$@" 2>>"$work/stderr.log") | tr -d '\r'
}

# The example client, a project of its own, finds only the installed package.
cmake -S "$FC_SOURCE_DIR/examples/minimal-client" -B "$work/client" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DFaceCollection_DIR="$prefix/lib/cmake/FaceCollection" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$work/client.log" 2>&1 &&
    cmake --build "$work/client" >>"$work/client.log" 2>&1 ||
    fc_check_fail "building the client against the installed package: $(cat "$work/client.log")"
output=$(run_installed "$work/client/minimal-client.exe") ||
    fc_check_fail "minimal-client.exe exited with an error: $output"
grep -q "^camera DESK-0001: Example Optics Desk Camera (type 1)$" <<<"$output" ||
    fc_check_fail "minimal-client.exe did not list the example cameras: $output"
picture=$(sed -n 's/^picture saved: //p' <<<"$output")
case $picture in
"$(windows_path "$work/data")\\"*.jpg) ;;
*) fc_check_fail "minimal-client.exe saved no picture in the data directory: $output" ;;
esac
host_picture=${picture#Z:}
host_picture=${host_picture//\\//}
[ "$(head -c 2 "$host_picture" | od -An -tx1 | tr -d ' ')" = ffd8 ] ||
    fc_check_fail "$host_picture is not a JPEG file"

listed=$(run_installed "$prefix/bin/fc-collect.exe" list) ||
    fc_check_fail "the installed fc-collect.exe list: $listed"
grep -q "DOOR-0002" <<<"$listed" || fc_check_fail "fc-collect.exe list: $listed"

# The installed face check loads its DLL and the model beside it: the example camera's scene
# has no face.
if [ $face_check = yes ]; then
    checked=$(run_installed "$prefix/bin/fc-collect.exe" check "$picture") && status=0 || status=$?
    [ "$status" -eq 1 ] && [ "$checked" = "$picture: no face" ] ||
        fc_check_fail "the installed fc-collect.exe check (exit $status): $checked $(cat "$work/stderr.log")"
fi

# The ZIP package: the installed tree under one top directory.
(cd "$build" && cpack -G ZIP -B "$work/package" >"$work/cpack.log" 2>&1) ||
    fc_check_fail "cpack -G ZIP: $(cat "$work/cpack.log")"
archive=$(find "$work/package" -maxdepth 1 -name 'FaceCollection-*-win64.zip' | head -n 1)
[ -n "$archive" ] || fc_check_fail "cpack made no FaceCollection-*-win64.zip"
listing=$(cd "$work" && cmake -E tar tf "$archive")
for file in "${installed[@]}"; do
    grep -qx "FaceCollection-[0-9.]*-win64/$file" <<<"$listing" ||
        fc_check_fail "$(basename "$archive") has no $file"
done
# Its pkg-config file finds the prefix from its own place, not from cpack's staging folder.
(cd "$work" && mkdir -p unzipped && cd unzipped && cmake -E tar xf "$archive") ||
    fc_check_fail "cannot unpack $(basename "$archive")"
for file in FaceCollection.dll usbcamsdk.dll fc-collect.exe; do
    unpacked=$(find "$work/unzipped" -name "$file" | head -n 1)
    [ -n "$unpacked" ] && ! x86_64-w64-mingw32-objdump -h "$unpacked" | grep -q '\.debug_' ||
        fc_check_fail "the ZIP's $file is missing or not stripped"
done
pc=$(find "$work/unzipped" -name FaceCollection.pc | head -n 1)
grep -qx 'prefix=${pcfiledir}/../..' "$pc" || fc_check_fail "the ZIP's FaceCollection.pc: $(cat "$pc")"
! grep -q "_CPack_Packages\|$work" "$pc" || fc_check_fail "the ZIP's FaceCollection.pc names a build folder"
[ "$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --variable=libdir FaceCollection)" -ef \
    "$(dirname "$pc")/.." ] || fc_check_fail "the ZIP's FaceCollection.pc gives another libdir"

echo "windows install check: passed (files, exports; client against the installed package and fc-collect.exe under Wine; $(basename "$archive"))"
