#!/usr/bin/env bash
# Checks of an installed FaceCollection, shared by check-install.sh (a temporary prefix) and
# check-deb.sh (the Debian packages in /usr). Sourced; every function exits the script on a
# failed check (set -e), with a message naming it.

FC_SOURCE_DIR=${FC_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

fc_check_fail() {
    echo "install check failed: $*" >&2
    exit 1
}

# The environment of a client run: a temporary data directory, control directory and home, no
# real cameras, no X display; the cameras come from the installed example devices file.
# fc_client_env WORK DATADIR -- program [arguments...]
fc_client_env() {
    local work=$1 datadir=$2
    shift 3
    mkdir -p "$work/data" "$work/control" "$work/home"
    env -u DISPLAY -u LOG4CXX_CONFIGURATION \
        HOME="$work/home" FC_DATA_DIR="$work/data/" USBCAMSIM_CONTROL_DIR="$work/control" \
        USBCAMSDK_V4L2=0 USBCAMSIM_DEVICES="$datadir/FaceCollection/examples/two-cameras.json" \
        "$@"
}

# Runs a built client and checks that it saved a JPEG inside the temporary data directory.
# fc_run_client WORK DATADIR PROGRAM
fc_run_client() {
    local work=$1 datadir=$2 program=$3 output picture
    output=$(cd / && fc_client_env "$work" "$datadir" -- "$program") ||
        fc_check_fail "$program exited with $?: $output"
    picture=$(sed -n 's/^picture saved: //p' <<<"$output")
    case $picture in
    "$work/data/"*.jpg) ;;
    *) fc_check_fail "$program saved no picture in $work/data: $output" ;;
    esac
    [ "$(head -c 2 "$picture" | od -An -tx1 | tr -d ' ')" = ffd8 ] ||
        fc_check_fail "$picture is not a JPEG file"
    grep -q "^camera DESK-0001: Example Optics Desk Camera (type 1)$" <<<"$output" ||
        fc_check_fail "$program did not list the example cameras: $output"
}

# Both libraries of a program come from LIBDIR: fc_check_loaded_from PROGRAM LIBDIR
fc_check_loaded_from() {
    local expected name path
    expected=$(readlink -f "$2")
    for name in libFaceCollection.so.1 libusbcamsdk.so.1; do
        path=$(ldd "$1" | awk -v name="$name" '$1 == name { print $3 }')
        [ -n "$path" ] && [ "$(dirname "$(readlink -f "$path")")" = "$expected" ] ||
            fc_check_fail "$1 loads $name from '$path', not from $2"
    done
}

# The client built with find_package(FaceCollection CONFIG) and with pkg-config, both run.
# fc_check_clients WORK DATADIR [CMAKE_PREFIX_PATH]
fc_check_clients() {
    local work=$1 datadir=$2 prefix=${3:-}
    local example=$FC_SOURCE_DIR/examples/minimal-client
    cmake -S "$example" -B "$work/client-cmake" ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        >"$work/client-cmake.log" 2>&1 ||
        fc_check_fail "configuring the find_package client: $(cat "$work/client-cmake.log")"
    cmake --build "$work/client-cmake" >>"$work/client-cmake.log" 2>&1 ||
        fc_check_fail "building the find_package client: $(cat "$work/client-cmake.log")"
    fc_run_client "$work" "$datadir" "$work/client-cmake/minimal-client"

    local flags libdir
    flags=$(pkg-config --cflags --libs FaceCollection) || fc_check_fail "pkg-config FaceCollection"
    libdir=$(pkg-config --variable=libdir FaceCollection)
    # shellcheck disable=SC2086 # flags is a list of words
    c++ -std=c++17 -Wall -Wextra -Werror "$example/main.cpp" $flags -Wl,-rpath,"$libdir" \
        -o "$work/minimal-client-pc" || fc_check_fail "building the pkg-config client"
    fc_run_client "$work" "$datadir" "$work/minimal-client-pc"
}

# The eight exports of the component, nothing else; the SDK's C functions of the contract and
# its usbsim:: controls, nothing else; the SONAMEs and the unversioned links for linking.
# fc_check_libraries LIBDIR
fc_check_libraries() {
    local libdir=$1 name soname
    for name in FaceCollection usbcamsdk; do
        soname=$(readelf -d "$libdir/lib$name.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "lib$name.so.1" ] || fc_check_fail "lib$name.so.1 has the SONAME '$soname'"
        [ "$(readlink -f "$libdir/lib$name.so")" = "$(readlink -f "$libdir/lib$name.so.1")" ] ||
            fc_check_fail "$libdir/lib$name.so does not lead to lib$name.so.1"
    done
    bash "$FC_SOURCE_DIR/tests/FaceCollection/check_exported_symbols.sh" \
        "$libdir/libFaceCollection.so.1" >/dev/null ||
        fc_check_fail "libFaceCollection.so.1 exports more or less than the eight exports"

    local symbols extra missing
    symbols=$(nm -D --defined-only "$libdir/libusbcamsdk.so.1" | awk '{ print $2, $3 }')
    extra=$(awk '$1 != "T" || ($2 !~ /^USB_/ && $2 !~ /^_ZN6usbsim/)' <<<"$symbols" | c++filt)
    [ -z "$extra" ] || fc_check_fail "libusbcamsdk.so.1 also exports: $extra"
    missing=$(for function in USB_Init USB_SetLogToFile USB_GetDeviceCountEx USB_EnumDevices \
        USB_Login USB_Logout USB_SetDeviceConfig USB_GetDeviceConfig USB_StartPreview \
        USB_StopChannel USB_Capture USB_GetLastError USB_GetErrorMsg USB_Cleanup; do
        grep -qx "T $function" <<<"$symbols" || echo "$function"
    done)
    [ -z "$missing" ] || fc_check_fail "libusbcamsdk.so.1 lacks: $missing"
}

# fc-collect on PATH links no OpenCV library, takes a picture, and `check` assesses it through
# the face check's plug-in ("no face" on the test scene, exit 1), or with no plug-in installed
# says so (exit 2): fc_check_face_plugin WORK DATADIR yes|no
fc_check_face_plugin() {
    local work=$1 datadir=$2 expected=$3 program output status=0
    program=$(command -v fc-collect) || fc_check_fail "no fc-collect on PATH"
    if ldd "$program" | grep -q opencv; then
        fc_check_fail "$program links OpenCV: $(ldd "$program" | grep opencv)"
    fi
    output=$(cd / && fc_client_env "$work" "$datadir" -- fc-collect capture --count 1 \
        --out "$work/shots" 2>&1) || fc_check_fail "fc-collect capture: $output"
    output=$(cd / && fc_client_env "$work" "$datadir" -- fc-collect check "$work/shots" 2>&1) ||
        status=$?
    case $expected:$status in
    yes:1) grep -q ": no face$" <<<"$output" || fc_check_fail "fc-collect check: $output" ;;
    no:2) grep -q "face check" <<<"$output" || fc_check_fail "fc-collect check: $output" ;;
    *) fc_check_fail "fc-collect check exited with $status (face check: $expected): $output" ;;
    esac
}
