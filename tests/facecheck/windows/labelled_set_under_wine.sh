#!/usr/bin/env bash
# fc-collect.exe's face check under Wine gives the Linux build's verdicts on the labelled set:
# `check --json` over all of its pictures, and `capture --face` with a virtual camera showing
# the first picture of each label, against the Linux fc-collect on the same files. Prints the
# goals of the set as the Windows build reaches them, and how far its measures are from Linux's.
#   labelled_set_under_wine.sh RUNNER FC_COLLECT_EXE HOST_TOOLS_FILE WORK_DIR
# HOST_TOOLS_FILE names the Linux build's set maker and fc-collect, one a line. Exit 77 (skipped)
# when a package picture of the set is not installed.
set -euo pipefail
runner=$1 exe=$2 host_tools=$3 work=$4
{ read -r maker && read -r linux_fc_collect; } <"$host_tools"
for program in "$maker" "$linux_fc_collect"; do
    [ -x "$program" ] || { echo "the Linux build's $program is not built"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work/set" "$work/data" "$work/control"
windows_path() { echo "Z:${1//\//\\}"; }
export USBCAMSDK_V4L2=0 USBCAMSDK_DSHOW=0
started=$SECONDS
status=0
"$maker" "$work/set" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || { echo "making the set failed"; exit 1; }
echo "set made in $((SECONDS - started)) s: $(wc -l <"$work/set/labels.tsv") pictures"

# check: the same verdicts for every picture.
started=$SECONDS
FC_DATA_DIR=$work/data "$linux_fc_collect" check --json "$work/set" >"$work/linux.json" || true
linux_seconds=$((SECONDS - started))
started=$SECONDS
(cd "$work" && FC_DATA_DIR="$(windows_path "$work/data")\\" \
    "$runner" "$exe" check --json "$(windows_path "$work/set")" >windows.json 2>windows.err) || true
windows_seconds=$((SECONDS - started))
echo "check: Linux $linux_seconds s, Windows under Wine $windows_seconds s"
python3 - "$work" <<'PYTHON'
import json, sys
work = sys.argv[1]
labels = dict(line.rstrip("\n").split("\t") for line in open(f"{work}/set/labels.tsv"))
def verdicts(name):
    document = json.load(open(f"{work}/{name}.json", encoding="utf-8"))
    return {p["path"].replace("\\", "/").rsplit("/", 1)[-1][:-4]: p for p in document["pictures"]}
linux, windows = verdicts("linux"), verdicts("windows")
failures = []
if set(linux) != set(labels) or set(windows) != set(labels):
    failures.append(f"pictures: {len(labels)} labelled, {len(linux)} on Linux, {len(windows)} on Windows")
largest = {}
for name in sorted(labels):
    l, w = linux.get(name, {}), windows.get(name, {})
    for field in ("verdict", "error", "faces"):
        if l.get(field) != w.get(field):
            failures.append(f"{name} ({labels[name]}): {field} {l.get(field)} on Linux, {w.get(field)} on Windows")
    for measure, value in l.get("scores", {}).items():
        other = w.get("scores", {}).get(measure, value)
        largest[measure] = max(largest.get(measure, 0.0), abs(float(value) - float(other)))
def count(label, test):
    pictures = [windows[n] for n in labels if labels[n] == label and n in windows]
    return f"{sum(1 for p in pictures if test(p))} of {len(pictures)}"
good = lambda p: p.get("good", False)
print("goals on Windows:")
print(f"  no-face pictures with a face reported: {count('noface', lambda p: len(p.get('faces', [])) > 0)}")
print(f"  animals, sculptures and drawings good: {count('nonhuman', good)}")
print(f"  good frontal faces kept:               {count('good', good)}")
print(f"  motion-blurred faces good:             {count('motion', good)}")
print(f"  rotated frames good:                   {count('rotated', good)}")
print(f"  tilted heads good:                     {count('tilted', good)}")
print("largest difference of a measure, Windows against Linux: " +
      ", ".join(f"{m} {d:.3g}" for m, d in sorted(largest.items())))
for failure in failures:
    print("DIFFERENT:", failure)
sys.exit(1 if failures else 0)
PYTHON

# capture --face: a camera showing the first picture of each label; the same saved or refused
# line on both systems.
started=$SECONDS
reasons() { sed -n 's/^attempt 1 of 1 refused: \([^;]*\).*/refused: \1/p; s/^picture 1 of 1 saved: .*/saved/p'; }
failed=0
while read -r name label; do
    for system in linux windows; do
        dir=$work/capture-$system
        rm -rf "$dir" && mkdir -p "$dir/data" "$dir/control"
        picture=$work/set/$name.jpg
        [ $system = linux ] || picture=$(windows_path "$picture")
        python3 -c 'import json, sys; json.dump({"cameras": [{"serialNumber": "SET-1",
            "vid": "0x1d6b", "pid": "0x0102", "picture": sys.argv[1], "modes": [{"format": 101,
            "width": 640, "height": 480, "frameRates": [30]}]}]}, open(sys.argv[2], "w"))' \
            "$picture" "$dir/devices.json"
        arguments=(capture --face --count 1 --attempts 1 --interval 0 --out shots)
        if [ $system = linux ]; then
            (cd "$dir" && FC_DATA_DIR=$dir/data USBCAMSIM_DEVICES=$dir/devices.json \
                USBCAMSIM_CONTROL_DIR=$dir/control "$linux_fc_collect" "${arguments[@]}" \
                >out.txt 2>err.txt) || true
        else
            (cd "$dir" && FC_DATA_DIR="$(windows_path "$dir/data")\\" \
                USBCAMSIM_DEVICES="$(windows_path "$dir/devices.json")" \
                USBCAMSIM_CONTROL_DIR="$(windows_path "$dir/control")" \
                "$runner" "$exe" "${arguments[@]}" >out.txt 2>err.txt) || true
        fi
        tr -d '\r' <"$dir/out.txt" | reasons >"$work/$system.capture"
    done
    linux_line=$(cat "$work/linux.capture") windows_line=$(cat "$work/windows.capture")
    echo "capture --face $name ($label): Linux ${linux_line:-nothing}, Windows ${windows_line:-nothing}"
    if [ -z "$linux_line" ] || [ "$linux_line" != "$windows_line" ]; then
        failed=1
        cat "$work/capture-windows/out.txt" "$work/capture-windows/err.txt"
    fi
done < <(sort -u -k2,2 "$work/set/labels.tsv" | sort)
echo "capture --face: $((SECONDS - started)) s"
[ "$failed" -eq 0 ] || { echo "capture --face gave other verdicts on Windows"; exit 1; }
echo "fc-collect.exe gives the Linux verdicts on the labelled set"
