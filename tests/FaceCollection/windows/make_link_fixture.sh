#!/usr/bin/env bash
# Prepares, from the Linux side, the directory links that the Windows form of the purge's link
# tests needs where a Windows program cannot make a junction (Wine 8 refuses
# FSCTL_SET_REPARSE_POINT): Wine shows a host link to a directory as a directory reparse
# point (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), as Windows shows a junction,
# and a host link to a file as a file.
#   DIR/outside/{precious.jpg,sub/more.jpg}   what the links point to
#   DIR/data/snapshot/link-to-dir  -> DIR/outside
#   DIR/data/snapshot/link-to-file -> DIR/outside/precious.jpg
#   DIR/data-linked/snapshot       -> DIR/outside-linked   (a snapshot directory that is a link)
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir/outside/sub" "$dir/data/snapshot" "$dir/outside-linked" "$dir/data-linked"
echo data >"$dir/outside/precious.jpg"
echo data >"$dir/outside/sub/more.jpg"
echo data >"$dir/outside-linked/precious.jpg"
ln -s "$dir/outside" "$dir/data/snapshot/link-to-dir"
ln -s "$dir/outside/precious.jpg" "$dir/data/snapshot/link-to-file"
ln -s "$dir/outside-linked" "$dir/data-linked/snapshot"
# For the directory swapped for a link while the purge runs (snapshot_purge_safety_test.cpp;
# Wine moves what a host link points to, not the link, so the test swaps real directories):
#   DIR/swap/data/                                 the data directory
#   DIR/swap/decoy/snapshot/a -> DIR/swap/outside  (files f0 ... f19), swapped in for data/
mkdir -p "$dir/swap/data" "$dir/swap/outside" "$dir/swap/decoy/snapshot"
for i in $(seq 0 19); do echo data >"$dir/swap/outside/f$i"; done
ln -s "$dir/swap/outside" "$dir/swap/decoy/snapshot/a"
