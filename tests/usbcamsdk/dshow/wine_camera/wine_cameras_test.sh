#!/usr/bin/env bash
# fc-collect.exe with real cameras through Wine's DirectShow: the fake cameras of
# fake_wine_camera.so (LD_PRELOAD on the Wine loader) stand for a YUYV and an MJPEG webcam.
# Usage: wine_cameras_test.sh FC_COLLECT_EXE FAKE_LIBRARY WINE_RUN WORK_DIR
set -uo pipefail
exe=$1 fake=$2 wine_run=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
winpath() { echo "Z:${1//\//\\}"; }

# Runs fc-collect.exe with the fake cameras and a case's own directories; output in
# $work/$name.out, exit status in $status. Extra environment as NAME=VALUE arguments before
# "--".
run() {
    local name=$1
    shift
    local environment=()
    while [ "$1" != "--" ]; do environment+=("$1"); shift; done
    shift
    mkdir -p "$work/$name"
    timeout 120 env FC_DATA_DIR="$(winpath "$work/$name/data")" \
        USBCAMSIM_CONTROL_DIR="$(winpath "$work/$name/control")" USBCAMSIM_DEVICES= \
        FAKE_CAMERAS=yuyv,mjpeg FAKE_CAMERA_LOG="$work/$name/formats.log" "${environment[@]}" \
        LD_PRELOAD="$fake" "$wine_run" "$exe" "$@" >"$work/$name.out" 2>&1
    status=$?
}

# The colour of a pixel as "R,G,B".
pixel() { convert "$1" -format '%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]' -crop "1x1+$2+$3" info:; }
near() {  # near "R,G,B" "R,G,B": every channel within 48
    local IFS=,
    local a=($1) b=($2)
    for i in 0 1 2; do
        local d=$((a[i] - b[i]))
        [ "${d#-}" -le 48 ] || return 1
    done
}

run list -- list --json
[ "$status" -eq 0 ] || fail "list exited with $status: $(cat "$work/list.out")"
for name in "Fake YUYV Camera" "Fake MJPEG Camera"; do
    grep -q "\"deviceName\": \"$name\"" "$work/list.out" || fail "list has no $name: $(cat "$work/list.out")"
done
serials=$(grep -o '"serialNumber": "[^"]*"' "$work/list.out" | sort -u | wc -l)
[ "$serials" -eq 2 ] || fail "the two cameras have no distinct serials: $(cat "$work/list.out")"
grep -q 'real, @device:' "$work"/list/data/USBCameraSDKLog/*.log ||
    fail "the SDK log does not name the real cameras' monikers"
run list-again -- list --json
cmp -s <(grep serialNumber "$work/list.out") <(grep serialNumber "$work/list-again.out") ||
    fail "the serials changed between two runs"

# One camera of each kind: two pictures of the camera's size, colour bars in place and upright.
for camera in "Fake-YUYV-Camera-0 640x480 YUYV" "Fake-MJPEG-Camera-1 1280x720 MJPG"; do
    set -- $camera
    serial=$1 size=$2 fourcc=$3
    run "capture-$serial" -- capture --count 2 --serial "$serial" --out "$(winpath "$work/capture-$serial/pictures")"
    [ "$status" -eq 0 ] || { fail "capture from $serial exited with $status: $(cat "$work/capture-$serial.out")"; continue; }
    pictures=("$work/capture-$serial"/pictures/*.jpg)
    [ "${#pictures[@]}" -eq 2 ] || fail "capture from $serial saved ${#pictures[@]} pictures"
    width=${size%x*} height=${size#*x}
    for picture in "${pictures[@]}"; do
        [ "$(identify -format '%wx%h' "$picture" 2>/dev/null)" = "$size" ] ||
            fail "$picture is not a JPEG of $size"
        near "$(pixel "$picture" $((width / 16)) $((height / 8)))" 255,255,255 || fail "$picture: no white bar top left"
        near "$(pixel "$picture" $((width * 3 / 16)) $((height / 8)))" 255,255,0 || fail "$picture: no yellow bar second"
        near "$(pixel "$picture" $((width * 13 / 16)) $((height / 8)))" 0,0,255 || fail "$picture: no blue bar seventh"
        near "$(pixel "$picture" $((width / 2)) $((height * 15 / 16)))" 0,0,255 || fail "$picture: the blue band is not at the bottom"
    done
    grep -q "S_FMT $fourcc $size" "$work/capture-$serial/formats.log" ||
        fail "the camera was never set to $size: $(cat "$work/capture-$serial/formats.log" 2>/dev/null)"
done

# USBCAMSDK_DSHOW=0: no real camera, the default virtual camera instead.
run off USBCAMSDK_DSHOW=0 -- list --json
grep -q Fake "$work/off.out" && fail "USBCAMSDK_DSHOW=0 still lists the fake cameras"
grep -q '"serialNumber": "VCAM0001"' "$work/off.out" || fail "USBCAMSDK_DSHOW=0: no default virtual camera: $(cat "$work/off.out")"

# A camera that another program streams from: a named error, at once.
run busy FAKE_CAMERA_BUSY=0 -- capture --serial Fake-YUYV-Camera-0 --out "$(winpath "$work/busy/pictures")"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "capture from a busy camera exited with $status"
grep -q 'error 19: the camera is busy' "$work"/busy/data/USBCameraSDKLog/*.log ||
    fail "the SDK log names no busy camera: $(cat "$work"/busy/data/USBCameraSDKLog/*.log)"
[ -z "$(ls -A "$work/busy/pictures" 2>/dev/null)" ] || fail "a busy camera gave pictures"

# Pulled out during the capture: a named error and no hang.
run unplug FAKE_CAMERA_UNPLUG_AFTER=30 -- capture --count 40 --interval 100 --serial Fake-YUYV-Camera-0 \
    --out "$(winpath "$work/unplug/pictures")"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "capture during an unplug exited with $status"
grep -qi 'pulled out\|unplugged' "$work/unplug.out" || fail "no unplug error named: $(cat "$work/unplug.out")"

# Plugged in and pulled out while fc-collect watches: events 31 with status 1 and 0, from the
# SDK's re-enumeration (Wine sends no device notifications). The control file pulls the fake
# cameras out while it says so; one camera, so that each change is one event.
mkdir -p "$work/watch"
echo unplugged >"$work/watch/control"
: >"$work/watch.out"  # there before tail reads it
timeout 60 env FC_DATA_DIR="$(winpath "$work/watch/data")" \
    USBCAMSIM_CONTROL_DIR="$(winpath "$work/watch/control-dir")" USBCAMSIM_DEVICES= \
    FAKE_CAMERAS=yuyv FAKE_CAMERA_CONTROL="$work/watch/control" LD_PRELOAD="$fake" \
    "$wine_run" "$exe" watch --seconds 50 >>"$work/watch.out" 2>&1 &
watcher=$!
seen() {  # waits up to 20 s for a line of the watch's output
    timeout 20 grep -q -m1 "$1" < <(tail --pid="$watcher" -n +1 -f "$work/watch.out")
}
if seen 'watching for camera events'; then
    rm -f "$work/watch/control"
    seen 'Fake-YUYV-Camera-0 (Fake YUYV Camera).* plugged in' ||
        fail "no plug-in seen: $(cat "$work/watch.out")"
    echo unplugged >"$work/watch/control"
    seen 'Fake-YUYV-Camera-0 (Fake YUYV Camera).* pulled out' ||
        fail "no unplug seen: $(cat "$work/watch.out")"
else
    fail "the watch did not start: $(cat "$work/watch.out")"
fi
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null

[ "$failures" -eq 0 ] && echo "wine cameras: all cases passed"
exit $((failures > 0))
