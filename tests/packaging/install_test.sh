#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what lands there: exactly the
# expected files, a desktop entry and metainfo that validate and agree with each
# other, a manual page and changelog of this version, and icons of the sizes their
# folders name, the 32 by 32 one being the program's own icon pixel for pixel.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
id=org.ostrevan.Ostrevan
prefix=$(mktemp -d /tmp/ostrevan-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/ostrevan
share/applications/$id.desktop
share/doc/ostrevan/changelog.gz
share/doc/ostrevan/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/24x24/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/ostrevan.1.gz
share/metainfo/$id.metainfo.xml"
got=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$got") || true)"
[ -x "$prefix/bin/ostrevan" ] || fail "bin/ostrevan is not executable"

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop_findings=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$desktop_findings" ] ||
    fail "desktop-file-validate finds fault with the desktop entry: $desktop_findings"
# appstreamcli at its most particular: nothing but one pedantic hint, that the id has
# capitals (the id is the desktop entry's name and the Wayland app id, fixed by now).
allowed_hint='P: org.ostrevan.Ostrevan:[0-9]+: cid-contains-uppercase-letter'
for check in "validate --pedantic --no-net $metainfo" "validate-tree --pedantic --no-net $prefix"; do
    findings=$(appstreamcli $check 2>&1) || fail "appstreamcli $check fails:
$findings"
    extra=$(grep -E '^[EWIP]: ' <<<"$findings" | grep -Ev "^$allowed_hint" || true)
    [ -z "$extra" ] || fail "appstreamcli $check finds more than the id's capitals:
$extra"
done
# What a software centre shows besides the name and description.
for element in '<project_license>MIT</project_license>' '<metadata_license>CC0-1.0</metadata_license>' \
               '<developer_name>[^<]' '<content_rating type="oars-1' '<release version=' \
               '<launchable type="desktop-id">'; do
    grep -q "$element" "$metainfo" || fail "the metainfo has no $element"
done
[ -n "$(sed -n 's/^GenericName=//p' "$desktop")" ] || fail "the desktop entry has no GenericName"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = ostrevan ] || fail "Exec is '$(key Exec)', not the installed program"
# The window's WM_CLASS class is Ostrevan; task bars match it with this key.
[ "$(key StartupWMClass)" = Ostrevan ] || fail "StartupWMClass is '$(key StartupWMClass)'"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)', not the installed icon's name"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the installed desktop entry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# The manual page reads without a complaint from man, and names this version; the
# changelog's latest entry is this version, released the day the metainfo says.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/ostrevan.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man complains about the manual page: $man_warnings"
zcat "$prefix/share/man/man1/ostrevan.1.gz" | grep -q "^\.TH OSTREVAN 1 .*\"Ostrevan $version\"" ||
    fail "the manual page does not name version $version"
changelog=$(zcat "$prefix/share/doc/ostrevan/changelog.gz")
[ "$(sed -n '1s/^ostrevan (\([^)]*\)).*/\1/p' <<<"$changelog")" = "$version" ] ||
    fail "the changelog's latest entry is not version $version: $(head -1 <<<"$changelog")"
released=$(sed -n 's/.*<release version="[^"]*" date="\([^"]*\)".*/\1/p' "$metainfo")
changelog_day=$(date -u -d "$(sed -n '0,/^ -- /s/^ -- .*>  //p' <<<"$changelog")" +%F)
[ "$changelog_day" = "$released" ] ||
    fail "the changelog's latest entry is of $changelog_day, the metainfo's release of $released"

for dir in "$prefix"/share/icons/hicolor/*x*/apps; do
    size=$(basename "$(dirname "$dir")")
    [ "$(identify -format '%wx%h' "$dir/$id.png")" = "$size" ] || fail "the icon in $size is not $size"
done
# The drawing, rendered at 256 by 256, is the 256 by 256 picture pixel for pixel.
cmp -s <(rsvg-convert -w 256 -h 256 "$prefix/share/icons/hicolor/scalable/apps/$id.svg" | convert - -depth 8 rgba:-) \
       <(convert "$prefix/share/icons/hicolor/256x256/apps/$id.png" -depth 8 rgba:-) ||
    fail "the scalable icon does not draw the 256x256 picture"
# The same pixels as the 32x32 image of the Windows icon the build draws.
windows_icon=$(mktemp /tmp/ostrevan-icon-XXXXXX.ico)
python3 "$source/scripts/make-icon.py" ico "$windows_icon"
same=0
cmp -s <(convert "ico:$windows_icon[3]" -depth 8 rgba:-) \
       <(convert "$prefix/share/icons/hicolor/32x32/apps/$id.png" -depth 8 rgba:-) || same=1
rm -f "$windows_icon"
[ "$same" = 0 ] || fail "the 32x32 icon is not the Windows icon's"
# And the committed icons are what the icon script draws today.
python3 - "$source" <<'PY' || fail "the committed icons differ from what scripts/make-icon.py draws; run it"
import pathlib, runpy, sys
root = pathlib.Path(sys.argv[1])
icon = runpy.run_path(str(root / "scripts" / "make-icon.py"))  # its functions; main() does not run
stale = [str(path.relative_to(root)) for path, data in icon["outputs"](root).items()
         if not path.exists() or path.read_bytes() != data]
print(" ".join(stale), file=sys.stderr)
sys.exit(1 if stale else 0)
PY
echo "installed and checked $(echo "$got" | wc -l) files"
