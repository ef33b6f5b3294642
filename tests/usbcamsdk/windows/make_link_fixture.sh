#!/usr/bin/env bash
# Prepares, from the Linux side, the link that the Windows form of the snapshot-over-a-link
# test needs (Wine cannot make links; it shows a host link to a file as that file):
#   DIR/outside.txt                 "not a picture"
#   DIR/planted.jpg -> DIR/outside.txt
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
printf 'not a picture' >"$dir/outside.txt"
ln -s "$dir/outside.txt" "$dir/planted.jpg"
