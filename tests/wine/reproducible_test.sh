#!/bin/bash
# SPDX-License-Identifier: MIT
# The Windows release built twice from this source, with the toolchain of the Windows
# build given, in two folders of different names, at different times and in
# different time zones: the executable, the zip and the installer must be the same
# bytes in both, carry the time the configuration chose (SOURCE_DATE_EPOCH, the last
# commit's by default) and name neither folder. Where they differ, says what differs.
#   reproducible_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d /tmp/ostrevan-windows-reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
toolchain=$(cache CMAKE_TOOLCHAIN_FILE)
objdump=$(cache CMAKE_OBJDUMP)
[ -n "$toolchain" ] || fail "$build is no cross build: its cache names no toolchain file"

# release DIR: configures and builds the program in DIR, then makes its release there.
release() {
    local dir=$1
    { cmake -S "$source" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=OFF &&
      cmake --build "$dir" --target ostrevan -j2 &&
      (cd "$dir" && cpack); } >"$dir.log" 2>&1 || fail "the build in $dir failed:
$(tail -20 "$dir.log")"
}
first=$work/one
second=$work/a-second-build-folder
release "$first"
sleep 1
TZ=Pacific/Kiritimati release "$second"

# The time everything carries: what the configuration chose, the same in both.
epoch() { sed -n 's/^ *set(ENV{SOURCE_DATE_EPOCH} \([0-9]*\))$/\1/p' "$1/CPackReproducible.cmake"; }
when=$(epoch "$first")
[ -n "$when" ] || fail "the build chose no SOURCE_DATE_EPOCH"
[ "$when" = "$(epoch "$second")" ] || fail "the two builds chose different times: $when, $(epoch "$second")"

exe=app/ostrevan.exe
name=$(cd "$first" && ls ostrevan-*-win*.exe)
zip=${name%.exe}.zip
[ -f "$first/$zip" ] || fail "the first build made no $zip"
for f in "$exe" "$name" "$zip"; do
    [ -f "$second/$f" ] || fail "the second build made no $f"
    cmp -s "$first/$f" "$second/$f" && continue
    case $f in
        *.zip) why=$(diff <(cd "$first" && TZ=UTC zipinfo -v "$f" | grep -v '^Archive') \
                          <(cd "$second" && TZ=UTC zipinfo -v "$f" | grep -v '^Archive') | head -20 || true) ;;
        *) why=$(diff <(cd "$first" && "$objdump" -x "$f") <(cd "$second" && "$objdump" -x "$f") | head -20 || true)
           why="${why:-$(stat -c %s "$first/$f") and $(stat -c %s "$second/$f") bytes, $({ cmp -l "$first/$f" "$second/$f" 2>/dev/null || true; } | wc -l) of them differing; the headers alike}" ;;
    esac
    fail "the two builds' $f differ:
$why"
done
echo "the two builds' $exe, $name and $zip are the same bytes"

# The time they carry: the executable's header, and every entry of the zip.
stamp=$("$objdump" -p "$first/$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
[ "$(date -u -d "$stamp" +%s 2>/dev/null)" = "$when" ] ||
    fail "the executable's time stamp is '$stamp', not $(date -u -d "@$when")"
times=$(TZ=UTC zipinfo -T "$first/$zip" | awk 'NF >= 8 && $1 ~ /^[-d]/ { print $(NF - 1) }' | sort -u)
[ "$times" = "$(TZ=UTC date -u -d "@$when" +%Y%m%d.%H%M%S)" ] ||
    fail "the zip's entries carry the times $(echo $times), not $(TZ=UTC date -u -d "@$when" +%Y%m%d.%H%M%S)"
# No folder of the build's in anything the release holds.
for f in "$exe" "$name" "$zip"; do
    for d in "$first" "$source"; do
        if grep -qaF "$d" "$first/$f"; then fail "$f names the folder $d"; fi
    done
done
echo "they carry the time $when ($(date -u -d "@$when" '+%F %T UTC')) and name no folder of the build's"
