#!/usr/bin/env bash
# fc-collect.exe under Wine: capture --count 3 saves three valid 1280x720 JPEGs, with the same
# output lines as on Linux; with --preview (on the X server of $DISPLAY, given by xvfb-run),
# the camera SDK draws into the tool's Win32 window; with --non-ascii, the data directory and
# the pictures are in a directory named "Jürgen" (a name of the active code page, 1252), and
# the camera SDK keeps its log there too.
#   fc_collect_under_wine.sh RUNNER FC_COLLECT_EXE WORK_DIR [--preview | --non-ascii]
set -euo pipefail
runner=$1 exe=$2 work=$3 mode=${4:-}
[ "$mode" != --non-ascii ] || work=$work/Jürgen
rm -rf "$work/data" "$work/control" "$work/pictures"
mkdir -p "$work/data"
windows_path() { echo "Z:${1//\//\\}"; }
export FC_DATA_DIR="$(windows_path "$work/data")\\"
export USBCAMSIM_CONTROL_DIR="$(windows_path "$work/control")"
export USBCAMSDK_V4L2=0 USBCAMSDK_DSHOW=0
cd "$work"
args=(capture --count 3)
if [ "$mode" = --preview ]; then
    args+=(--preview)
    # A Wine prefix of its own: Wine's desktop belongs to the prefix's server, and the headless
    # tests' server has none on this display.
    export FC_WINEPREFIX=$work/wine-prefix
fi
"$runner" "$exe" "${args[@]}" >out.txt 2>err.txt || {
    cat out.txt err.txt
    exit 1
}
# The console's text mode ends lines with CR LF.
tr -d '\r' <out.txt >out.lf && mv out.lf out.txt
cat out.txt
grep -q '^collecting from camera VCAM0001 (Virtual Camera) into Z:' out.txt
[ "$(grep -c '^picture [123] of 3 saved: Z:.*\\VCAM0001_[0-9-]*\.[0-9]*_000[123]\.jpg (1280x720)$' out.txt)" = 3 ]
shopt -s nullglob
pictures=(pictures/*.jpg)
[ ${#pictures[@]} = 3 ] || { echo "expected 3 pictures, found ${#pictures[@]}"; exit 1; }
for picture in "${pictures[@]}"; do
    # The whole file decodes (a text-mode write would have broken it) at the camera's size.
    [ "$(djpeg -pnm "$picture" | head -c 15 | sed -n 2p)" = "1280 720" ] ||
        { echo "$picture: not a 1280x720 JPEG"; exit 1; }
done
if [ "$mode" = --non-ascii ]; then
    logs=(data/USBCameraSDKLog/usbcamsdk-*.log)
    [ ${#logs[@]} = 1 ] || { echo "expected the camera SDK's log, found ${#logs[@]}"; exit 1; }
fi
if [ "$mode" = --preview ]; then
    grep -rq 'drawing into window' data/USBCameraSDKLog/ ||
        { echo "the SDK did not draw into the preview window"; cat data/USBCameraSDKLog/*; exit 1; }
fi
echo "three valid JPEGs${mode:+ ($mode)}"
