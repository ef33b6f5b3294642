#!/usr/bin/env bash
# The deb-src entries that the Windows build adds come from the machine's own binary entries:
# their archives, suites, components and keys, in both formats, and nothing for an entry that
# is disabled or has no binary type.
set -euo pipefail
script=${1:?usage: deb_src_entries_test.sh path/to/deb-src-entries.sh}
apt=$(mktemp -d)
trap 'rm -rf "$apt"' EXIT
mkdir -p "$apt/sources.list.d"
cat >"$apt/sources.list.d/main.sources" <<'SOURCES'
Types: deb
# a comment that is not copied
URIs: http://mirror-one.example.invalid/os
Suites: stable stable-updates
Components: main
Signed-By: /usr/share/keyrings/one.gpg

Types: deb
URIs: http://mirror-two.example.invalid/os-security
Suites: stable-security
Components: main contrib
Enabled: no
SOURCES
cat >"$apt/sources.list.d/extra.sources" <<'SOURCES'
Types: deb
URIs: http://mirror-three.example.invalid/extra
Suites: stable
Components: main
SOURCES
printf '%s\n' '# deb http://commented.example.invalid/os stable main' \
    'deb [signed-by=/k.gpg] http://mirror-four.example.invalid/os stable main' >"$apt/sources.list"
printf '%s\n' 'deb http://mirror-five.example.invalid/os stable main' >"$apt/sources.list.d/five.list"

fail=0
check() {  # name expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAILED: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
        fail=1
    fi
}
check "deb822 stanzas" "Types: deb-src
URIs: http://mirror-three.example.invalid/extra
Suites: stable
Components: main

Types: deb-src
URIs: http://mirror-one.example.invalid/os
Suites: stable stable-updates
Components: main
Signed-By: /usr/share/keyrings/one.gpg" "$("$script" sources "$apt")"
check "one-line entries" "deb-src [signed-by=/k.gpg] http://mirror-four.example.invalid/os stable main
deb-src http://mirror-five.example.invalid/os stable main" "$("$script" list "$apt")"
empty=$(mktemp -d)
check "no entries at all" "" "$("$script" sources "$empty")$("$script" list "$empty")"
rmdir "$empty"
[ $fail -eq 0 ] && echo "deb-src entries: all cases passed"
exit $fail
