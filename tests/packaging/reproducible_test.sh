#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the program and its Debian package twice from this source with the "deb"
# preset, in two folders of different names, at different times and in different time
# zones, and requires the same bytes from both: the unstripped program and the .deb.
# Every entry of the package must carry the source's time. Where the two differ, says
# what differs (the build ids and paths, the ar members, the files and their times).
#   reproducible_test.sh SOURCE_DIR BUILD_DIR
# BUILD_DIR is the ctest build's, configured from the same source at the same commit:
# its choice of time is the one the packages must carry.
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d /tmp/ostrevan-reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# package DIR: configures and builds the program in DIR, then makes its package there.
package() {
    local dir=$1
    { cmake -S "$source" --preset deb -B "$dir" &&
      cmake --build "$dir" --target ostrevan -j2 &&
      (cd "$dir" && cpack -G DEB); } >"$dir.log" 2>&1 || fail "the build in $dir failed:
$(tail -20 "$dir.log")"
}
first=$work/one
second=$work/a-second-build-folder
package "$first"
sleep 1
TZ=Pacific/Kiritimati package "$second"

# The time everything carries: what the configuration chose, the same in both.
epoch() { sed -n 's/^ *set(ENV{SOURCE_DATE_EPOCH} \([0-9]*\))$/\1/p' "$1/CPackReproducible.cmake"; }
[ -n "$(epoch "$first")" ] || fail "the build chose no SOURCE_DATE_EPOCH"
[ "$(epoch "$first")" = "$(epoch "$second")" ] || fail "the two builds chose different times: $(epoch "$first"), $(epoch "$second")"
[ "$(epoch "$first")" = "$(epoch "$build")" ] || fail "the package build chose $(epoch "$first"), the build under test $(epoch "$build")"
when=$(epoch "$first")

one=$(echo "$first"/*.deb)
two=$(echo "$second"/*.deb)
[ -f "$one" ] && [ -f "$two" ] || fail "cpack made no single .deb in each folder: $one, $two"

# Each entry of the package, and the package's ar members, bear that time.
times=$( { ar tv "$one" | awk '{ print $6, $7, $8, $9 }' | while read -r when_text; do date -u -d "$when_text" +%s; done
           dpkg-deb --fsys-tarfile "$one" | tar -tv --full-time --utc | awk '{ print $4 " " $5 }' |
               while read -r when_text; do date -u -d "$when_text UTC" +%s; done; } | sort -u)
[ "$times" = "$when" ] || fail "the package's entries carry other times than $when ($(date -u -d "@$when")): $(echo $times)"

differ=""
if ! cmp -s "$first/app/ostrevan" "$second/app/ostrevan"; then
    differ="the unstripped program differs (build ids $(readelf -n "$first/app/ostrevan" | awk '/Build ID/ { print $3 }'),"
    differ+=" $(readelf -n "$second/app/ostrevan" | awk '/Build ID/ { print $3 }'))"$'\n'
    differ+=$(diff <(strings -a "$first/app/ostrevan" | grep /) <(strings -a "$second/app/ostrevan" | grep /) | head -10 || true)$'\n'
fi
if ! cmp -s "$one" "$two"; then
    differ+="the packages differ:"$'\n'
    differ+=$(diff <(ar tv "$one") <(ar tv "$two") || true)$'\n'
    differ+=$(diff <(dpkg-deb --fsys-tarfile "$one" | tar -tv --full-time) <(dpkg-deb --fsys-tarfile "$two" | tar -tv --full-time) || true)$'\n'
    differ+=$(diff <(dpkg-deb --info "$one") <(dpkg-deb --info "$two") || true)
fi
[ -z "$differ" ] || fail "two builds of the same source are not the same:
$differ"
echo "two builds in two folders gave the same program and the same package ($(sha256sum "$one" | cut -c1-16)...), every entry at $(date -u -d "@$when" +%FT%TZ)"
