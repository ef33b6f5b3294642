#!/usr/bin/env bash
# fc-collect.exe's face check when something is wrong, under Wine: a model file that is
# missing, not a model or a folder is named in one line (exit 3); without its DLL, or with a
# file that is no DLL in its place, `check` and `capture --face` say so (exit 2) and `list`
# still works; a refused picture is kept as NAME.rejected.jpg with --keep-rejected.
#   face_check_failures_under_wine.sh RUNNER FC_COLLECT_EXE WORK_DIR
set -euo pipefail
runner=$1 exe=$2 work=$3
rm -rf "$work" && mkdir -p "$work/data" "$work/control" "$work/folder.dat"
windows_path() { echo "Z:${1//\//\\}"; }
export USBCAMSDK_V4L2=0 USBCAMSDK_DSHOW=0
export FC_DATA_DIR="$(windows_path "$work/data")\\"
export USBCAMSIM_CONTROL_DIR="$(windows_path "$work/control")"
printf 'not a model\n' >"$work/notes.dat"
printf 'x' >"$work/picture.jpg"
failed=0
# expect NAME STATUS TEXT COMMAND...: the command's exit status and its one line of errors.
expect() {
    local name=$1 status=$2 text=$3 got
    shift 3
    (cd "$work" && "$runner" "$@" >out.txt 2>err.txt) && got=0 || got=$?
    tr -d '\r' <"$work/err.txt" >"$work/err.lf"
    if [ "$got" != "$status" ] || [ "$(wc -l <"$work/err.lf")" != 1 ] ||
        ! grep -qF -- "$text" "$work/err.lf" || [ -s "$work/out.txt" ]; then
        echo "FAILED: $name: exit $got (expected $status), stderr: $(cat "$work/err.lf")," \
            "stdout: $(cat "$work/out.txt")"
        failed=1
    else
        echo "ok: $name"
    fi
}
for face in "check picture.jpg" "capture --face --out shots"; do
    for model in missing.dat notes.dat folder.dat; do
        case $model in
        missing.dat) cause=missing ;;
        notes.dat) cause="it does not load as a face landmark model" ;;
        *) cause="not a regular file" ;;
        esac
        path=$(windows_path "$work/$model")
        # shellcheck disable=SC2086 # the command's words
        FC_FACE_CASCADE=$path expect "$face, model $model" 3 \
            "fc-collect: cannot load the face detector file $path: $cause; FC_FACE_CASCADE names it; unset it for the one beside fc-collect.exe" \
            "$exe" $face
    done
done

# fc-collect.exe and its DLLs in a folder of their own, without the face check's DLL.
bin=$work/bin
mkdir -p "$bin"
exe_dir=$(dirname "$exe")
cp "$exe" "$exe_dir/FaceCollection.dll" "$exe_dir/usbcamsdk.dll" "$bin/"
copy=$bin/$(basename "$exe")
for plugin in missing "not a DLL"; do
    if [ "$plugin" = missing ]; then
        text="fc-collect: the face check is not installed: no fc-collect-facecheck.dll in $(windows_path "$bin") (install the FaceCheck component)"
    else
        printf 'not a DLL\n' >"$bin/fc-collect-facecheck.dll"
        text="fc-collect: the face check cannot be loaded: $(windows_path "$bin")\\fc-collect-facecheck.dll: "
    fi
    for face in "check picture.jpg" "capture --face --out shots"; do
        # shellcheck disable=SC2086
        expect "$face, plug-in $plugin" 2 "$text" "$copy" $face
    done
    (cd "$work" && "$runner" "$copy" list >list.txt 2>&1) && grep -q VCAM0001 "$work/list.txt" ||
        { echo "FAILED: list without the plug-in: $(cat "$work/list.txt")"; failed=1; }
done
[ ! -e "$work/shots" ] || { echo "FAILED: pictures were saved: $(ls "$work/shots")"; failed=1; }

# The default camera's scene has no face: the one attempt is refused and kept.
(cd "$work" && "$runner" "$exe" capture --face --count 1 --attempts 1 --interval 0 \
    --keep-rejected --out kept >out.txt 2>err.txt) || true
tr -d '\r' <"$work/out.txt" >"$work/out.lf"
shopt -s nullglob
kept=("$work"/kept/*.jpg)
if [ ${#kept[@]} = 1 ] && [[ ${kept[0]} == *.rejected.jpg ]] &&
    grep -q "^attempt 1 of 1 refused: no face; kept as .*\\\\$(basename "${kept[0]}")$" "$work/out.lf"; then
    echo "ok: --keep-rejected kept $(basename "${kept[0]}")"
else
    echo "FAILED: --keep-rejected: $(ls "$work/kept" 2>&1); $(cat "$work/out.lf" "$work/err.txt")"
    failed=1
fi
exit $failed
