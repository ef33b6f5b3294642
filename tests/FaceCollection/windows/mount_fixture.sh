#!/usr/bin/env bash
# Sets up (or, with "remove", takes away) from the Linux side the mount that the Windows form of
# the purge's mount test needs: a tmpfs mounted on a directory inside a snapshot directory,
# which Wine shows as a plain directory of another volume. Where mounts are not allowed, the
# file DIR/no-mount says so and the test is skipped, as the Linux form is.
#   DIR/data/snapshot/old.jpg
#   DIR/data/snapshot/mounted/            a tmpfs holding kept.jpg and sub/kept-too.jpg
set -euo pipefail
dir=$1
mountpoint -q "$dir/data/snapshot/mounted" 2>/dev/null && umount "$dir/data/snapshot/mounted"
[ "${2:-}" = remove ] && exit 0
rm -rf "$dir"
mkdir -p "$dir/data/snapshot/mounted"
echo data >"$dir/data/snapshot/old.jpg"
if mount -t tmpfs -o size=1m fc-test-mount "$dir/data/snapshot/mounted" 2>/dev/null; then
    mkdir -p "$dir/data/snapshot/mounted/sub"
    echo data >"$dir/data/snapshot/mounted/kept.jpg"
    echo data >"$dir/data/snapshot/mounted/sub/kept-too.jpg"
else
    echo "mounts are not allowed here" >"$dir/no-mount"
fi
