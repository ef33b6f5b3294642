#!/usr/bin/env bash
# usbcam-sim.exe under Wine reaches a running fc-collect.exe watch: plug, list and unplug are
# answered by the watching process, which prints the events; when that process is killed (no
# clean-up of its own), the next usbcam-sim.exe finds its inbox stale and removes it.
#   usbcam_sim_under_wine.sh RUNNER FC_COLLECT_EXE USBCAM_SIM_EXE WORK_DIR
set -euo pipefail
runner=$1 fc_collect=$2 usbcam_sim=$3 work=$4
rm -rf "$work" && mkdir -p "$work/data" "$work/control"
windows_path() { echo "Z:${1//\//\\}"; }
export FC_DATA_DIR="$(windows_path "$work/data")\\"
export USBCAMSIM_CONTROL_DIR="$(windows_path "$work/control")"
export USBCAMSDK_V4L2=0 USBCAMSDK_DSHOW=0
cd "$work"
fail() {
    echo "FAILED: $*"
    for file in watch.txt watch.err sim.txt sim.err; do [ -f $file ] && { echo "--- $file"; cat $file; }; done
    exit 1
}
# The console's text mode ends lines with CR LF.
sim() { "$runner" "$usbcam_sim" "$@" >sim.raw 2>sim.err; local status=$?; tr -d '\r' <sim.raw >sim.txt; return $status; }
# Waits (at most about 20 s) until the watch has printed a line matching $1.
await_watch() {
    for _ in $(seq 200); do
        tr -d '\r' <watch.raw >watch.txt
        grep -q "$1" watch.txt && return 0
        kill -0 "$watch" 2>/dev/null || fail "fc-collect.exe watch ended before '$1'"
        sleep 0.1
    done
    fail "no line '$1' from fc-collect.exe watch"
}

"$runner" "$fc_collect" watch --seconds 60 >watch.raw 2>watch.err &
watch=$!
trap 'kill -9 $watch 2>/dev/null || true' EXIT
await_watch 'watching for camera events'

cat >cam.json <<'JSON'
{"manufacturer": "Tool", "deviceName": "Plugged", "serialNumber": "TOOL-1", "vid": "0x1d6b",
 "pid": "0x0103", "modes": [{"format": 101, "width": 320, "height": 240, "frameRates": [15]}]}
JSON
sim plug cam.json || fail "plug"
grep -q '^usbcam-sim: process [0-9]*: plugged camera TOOL-1' sim.txt || fail "plug answer"
await_watch 'camera TOOL-1 (Plugged) plugged in; attached now: VCAM0001, TOOL-1'
sim list || fail "list"
grep -q '^[0-9]* *fc-collect *VCAM0001 (Virtual Camera), TOOL-1 (Plugged)$' sim.txt ||
    fail "list answer"
sim unplug TOOL-1 || fail "unplug"
grep -q '^usbcam-sim: process [0-9]*: unplugged camera TOOL-1' sim.txt || fail "unplug answer"
await_watch 'camera TOOL-1 (Plugged) pulled out; attached now: VCAM0001'

# Killed, as a crash would end it: its inbox stays until someone finds its lock free.
kill -9 "$watch"
wait "$watch" 2>/dev/null || true
# And one whose owner could not remove its emptied directory (a tool had its lock file open).
mkdir control/.gone-proc-1-2
sim list || fail "list after the watch ended"
grep -q 'no running process of the camera SDK' sim.err || fail "stale inbox taken for live"
[ -z "$(ls -A control)" ] || fail "inbox left in control/: $(ls -A control)"
echo "plug, list and unplug reached fc-collect.exe watch; its stale inbox was removed"
