#!/usr/bin/env bash
# Makes the host links that the Windows picture copier's test must refuse to read (Wine
# cannot make links itself; it shows these through drive Z:).
#   make_copier_links.sh DIR
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
printf '\xff\xd8\xff\xe0a picture\xff\xd9' >"$dir/real.jpg"
printf 'a secret\n' >"$dir/secret.txt"
ln -s real.jpg "$dir/link-to-jpeg.jpg"
ln -s secret.txt "$dir/link-to-secret.jpg"
