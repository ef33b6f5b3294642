#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB) in a build of the libraries and tools for /usr,
# installs them with apt-get as a client would, builds and runs the example client against the
# installed packages (find_package and pkg-config), checks the installed libraries, and removes
# the packages again; facecollection-tools needs no OpenCV or dlib, facecollection-facecheck (the
# face check's plug-in, when the build has it) brings dlib and libdlib-data. Needs root or sudo. Usage: check-deb.sh [BUILD_DIR] (default build-deb/).
# Run it after every test of a build tree: while the packages are installed, their libraries
# and headers are in the system directories.
set -euo pipefail
FC_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$FC_SOURCE_DIR/scripts/setup.sh"
source "$FC_SOURCE_DIR/scripts/client-checks.sh"
build=${1:-$FC_SOURCE_DIR/build-deb}
packages=(libfacecollection1 libfacecollection-dev facecollection-tools)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

fc_build "$build" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -- \
    FaceCollection usbcamsdk fc-collect usbcam-sim
face=no
if [ -e "$build/tools/fc-collect/fc-collect-facecheck.so" ]; then
    face=yes
    packages+=(facecollection-facecheck)
fi
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages" >"$build/cpack.log" 2>&1) ||
    fc_check_fail "cpack -G DEB: $(tail -n 30 "$build/cpack.log")"
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || fc_check_fail "cpack made ${#debs[@]} packages: ${debs[*]}"

depends=$(dpkg-deb -f "$build"/packages/facecollection-tools_*.deb Depends)
if grep -q opencv <<<"$depends"; then fc_check_fail "facecollection-tools depends on OpenCV: $depends"; fi
if [ "$face" = yes ]; then
    depends=$(dpkg-deb -f "$build"/packages/facecollection-facecheck_*.deb Depends)
    for needed in libdlib-data libdlib19 facecollection-tools; do
        grep -q "$needed" <<<"$depends" ||
            fc_check_fail "facecollection-facecheck does not depend on $needed: $depends"
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fc-deb-check.XXXXXX")
remove_packages() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap remove_packages EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${debs[@]}" >"$work/apt.log" 2>&1 || fc_check_fail "apt-get install ${debs[*]}: $(cat "$work/apt.log")"
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" | grep -q "install ok installed" ||
        fc_check_fail "$package is not installed"
done

libdir=$(dirname "$(dpkg -L libfacecollection1 | grep '/libFaceCollection\.so\.1$')")
# What the packages ship beside the programs: the file-format page and the notices (the face
# detector's data is a dependency of facecollection-facecheck, checked above).
dpkg -L facecollection-tools | grep -q '/man5/usbcamsdk-devices\.5' ||
    fc_check_fail "facecollection-tools has no usbcamsdk-devices(5)"
dpkg -L libfacecollection1 | grep -q '/THIRD-PARTY-NOTICES\.txt$' ||
    fc_check_fail "libfacecollection1 has no THIRD-PARTY-NOTICES.txt"
fc_check_libraries "$libdir"
fc_check_clients "$work" /usr/share
fc_check_loaded_from "$work/client-cmake/minimal-client" "$libdir"
fc_check_loaded_from "$work/minimal-client-pc" "$libdir"
listed=$(cd / && fc_client_env "$work" /usr/share -- fc-collect list)
grep -q "DOOR-0002" <<<"$listed" || fc_check_fail "the installed fc-collect list: $listed"
fc_check_face_plugin "$work" /usr/share "$face"

echo "deb check: passed (${packages[*]} installed with apt-get, clients built and run, removed)"
