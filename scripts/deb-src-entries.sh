#!/usr/bin/env bash
# deb-src-entries.sh FORMAT [APT_DIR] - the source-package entries that mirror the binary ones
# this machine already has, printed on standard output, so that `apt-get source` reaches the
# same archives as `apt-get install` and no archive is named here.
#
# FORMAT "sources": each enabled deb822 stanza of APT_DIR/sources.list.d/*.sources whose Types
# lists "deb" comes out once with "Types: deb-src" and its other fields as they are (comments
# dropped). FORMAT "list": each "deb ..." line of APT_DIR/sources.list and
# APT_DIR/sources.list.d/*.list comes out as "deb-src ...". APT_DIR defaults to /etc/apt.
set -euo pipefail
format=${1:?usage: deb-src-entries.sh sources|list [APT_DIR]}
apt_dir=${2:-/etc/apt}
shopt -s nullglob
case $format in
sources)
    files=("$apt_dir"/sources.list.d/*.sources)
    [ ${#files[@]} -gt 0 ] || exit 0
    # One stanza per paragraph (a file's end ends one too); a line starting with blanks
    # continues the field before it.
    awk '
        function flush() {
            if (n > 0 && binary && enabled) {
                if (printed++) print ""
                for (i = 1; i <= n; i++) print lines[i]
            }
            n = 0; binary = 0; enabled = 1
        }
        BEGIN { n = 0; binary = 0; enabled = 1; printed = 0 }
        FNR == 1 { flush() }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        {
            if (match($0, /^[Tt]ypes:/)) {
                split(substr($0, RLENGTH + 1), types, /[ \t]+/)
                for (t in types) if (types[t] == "deb") binary = 1
                lines[++n] = "Types: deb-src"
                next
            }
            if (match($0, /^[Ee]nabled:[ \t]*/) && tolower(substr($0, RLENGTH + 1)) ~ /^no/)
                enabled = 0
            lines[++n] = $0
        }
        END { flush() }
    ' "${files[@]}"
    ;;
list)
    files=()
    [ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
    files+=("$apt_dir"/sources.list.d/*.list)
    [ ${#files[@]} -gt 0 ] || exit 0
    sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' "${files[@]}"
    ;;
*)
    echo "deb-src-entries.sh: unknown format $format (sources or list)" >&2
    exit 2
    ;;
esac
