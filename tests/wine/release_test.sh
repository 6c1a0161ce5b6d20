#!/bin/bash
# SPDX-License-Identifier: MIT
# The Windows release under Wine: makes the installer and the zip with CPack, checks
# the executable (stripped, with its version resource and its manifest as Windows
# reads them), installs silently into a Wine prefix of the test's own, runs the screen
# tests' start check on the installed program, checks its Start-menu shortcut and its
# Add/Remove Programs entry, uninstalls silently and checks that nothing is left behind.
#   release_test.sh WINDOWS_BUILD_DIR PROGRAM_SCREEN_TEST SOURCE_DIR
set -euo pipefail
build=$1
screen_test=$2
source=$3
start_check='Program/MainWindow.OpensAtItsPlaceWithASquareFieldAndOneCentredTile/*'
work=$(mktemp -d /tmp/ostrevan-release-XXXXXX)
prefix=$work/prefix
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# winemenubuilder would copy Start-menu entries into the user's own desktop menus.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
wine_in() { env -u DISPLAY -u WAYLAND_DISPLAY wine "$@"; }

# The executable: no symbols or debugging sections, and the version resource.
exe=$build/app/ostrevan.exe
sections=$(i686-w64-mingw32-objdump -h "$exe")
if grep -q '\.debug' <<<"$sections"; then fail "$exe has debugging sections"; fi
i686-w64-mingw32-nm "$exe" 2>&1 | grep -q 'no symbols' || fail "$exe has a symbol table"
echo "ostrevan.exe: $(stat -c %s "$exe") bytes, stripped"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:
$(cat "$work/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer=$work/out/ostrevan-$version-win32.exe
zip=$work/out/ostrevan-$version-win32.zip
[ -f "$installer" ] || fail "cpack made no installer $(basename "$installer")"
[ -f "$zip" ] || fail "cpack made no zip $(basename "$zip")"
echo "installer: $(stat -c %s "$installer") bytes; zip: $(stat -c %s "$zip") bytes"

# The zip: the executable as built, the licence and the read-me, in one folder.
listing=$(cd "$work" && unzip -Z1 "$zip" | LC_ALL=C sort)
expected="ostrevan-$version-win32/LICENSE.txt
ostrevan-$version-win32/README.txt
ostrevan-$version-win32/ostrevan.exe"
[ "$listing" = "$expected" ] || fail "the zip holds:
$listing"
unzip -q "$zip" -d "$work/unzipped"
cmp -s "$exe" "$work/unzipped/ostrevan-$version-win32/ostrevan.exe" || fail "the zip's ostrevan.exe is not the build's"
grep -q "Permission is hereby granted" "$work/unzipped/ostrevan-$version-win32/LICENSE.txt" ||
    fail "the zip's LICENSE.txt is not the licence"

"$source/scripts/wine-prefix.sh" "$prefix" >/dev/null
drive=$prefix/drive_c
# Everything in the prefix before the install but the registry, which Wine rewrites on its own.
snapshot() { (cd "$drive" && find . -path ./windows -prune -o -print | LC_ALL=C sort); }
before=$(snapshot)

# The version resource, as Windows reads it for the file's properties.
report=$(wine_in "$build/tests/version_report.exe" "$(winepath -w "$exe")" | tr -d '\r') ||
    fail "the version resource cannot be read: $report"
echo "$report"
for line in "FileDescription=Ostrevan" "ProductName=Ostrevan" "FileVersion=$version" "ProductVersion=$version" \
            "version=$version.0"; do
    grep -qx "$line" <<<"$report" || fail "the version resource lacks $line"
done
grep -q '^LegalCopyright=Copyright (c) [0-9]' <<<"$report" || fail "the version resource has no copyright"

# The manifest, as Windows reads it before it starts the program: aware of the
# system's resolution, with the user's own rights, written for Windows 7, 8, 8.1 and 10/11.
manifest=$(wine_in "$build/tests/manifest_report.exe" "$(winepath -w "$exe")" | tr -d '\r') ||
    fail "the manifest cannot be read: $manifest"
echo "$manifest"
for line in dpiAware=true dpiAwareness=system "runLevel=asInvoker uiAccess=0" \
            'supportedOS={35138b9a-5d96-4fbd-8e2d-a2440225f93a}' 'supportedOS={4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
            'supportedOS={1f676c76-80e1-4239-95bb-83d0f6d0da78}' 'supportedOS={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -qxF "$line" <<<"$manifest" || fail "the manifest lacks $line"
done

wine_in "$installer" /S || fail "the silent install failed"
timeout 120 wineserver -w || fail "the installer did not end"
dir=$drive/Program\ Files/Ostrevan
for f in ostrevan.exe LICENSE.txt Uninstall.exe; do
    [ -f "$dir/$f" ] || fail "the installer put no $f in Program Files\\Ostrevan"
done
cmp -s "$exe" "$dir/ostrevan.exe" || fail "the installed ostrevan.exe is not the build's"
shortcut=$(cd "$drive" && find . -path '*/Start Menu/Programs/Ostrevan/Ostrevan.lnk')
[ -n "$shortcut" ] || fail "the installer made no Start-menu shortcut Ostrevan\\Ostrevan.lnk"
echo "Start-menu shortcut: ${shortcut#./}"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrevan'
entry=$(wine_in reg query "$key" | tr -d '\r') || fail "nothing is registered in Add/Remove Programs ($key)"
echo "$entry"
for name in DisplayName UninstallString DisplayVersion Publisher DisplayIcon; do
    grep -Eq "^ +$name +REG_" <<<"$entry" || fail "the Add/Remove Programs entry has no $name"
done
grep -Eq "^ +DisplayVersion +REG_SZ +$version\$" <<<"$entry" || fail "the entry's DisplayVersion is not $version"

# The installed program passes the screen tests' start check.
listed=$("$screen_test" --gtest_list_tests --gtest_filter="$start_check" | grep -c '^  ' || true)
[ "$listed" -ge 1 ] || fail "the screen tests have no start check matching $start_check"
OSTREVAN_E2E_COMMAND="env WINEPREFIX='$prefix' WINEDEBUG=-all wine 'C:\\Program Files\\Ostrevan\\ostrevan.exe'" \
OSTREVAN_E2E_WINDOW_REPORT="env WINEPREFIX='$prefix' WINEDEBUG=-all wine '$build/tests/window_report.exe'" \
OSTREVAN_E2E_END_SESSION= \
    "$screen_test" --gtest_filter="$start_check" || fail "the installed program failed the start check"
timeout 60 wineserver -w || fail "the installed program's processes did not end"

# The uninstaller copies itself away and returns at once; wineserver -w waits for the copy.
wine_in "$dir/Uninstall.exe" /S || fail "the silent uninstall failed"
timeout 120 wineserver -w || fail "the uninstaller did not end"
# Its copy in Temp is removed by the next start of Windows, as it asked: start it again.
wine_in wineboot --restart || fail "wineboot --restart failed"
timeout 60 wineserver -w || fail "the restart did not end"
# What stays is the empty folder NSIS made in Temp for that copy (~nsuN.tmp), as on
# Windows after every NSIS uninstall; nothing is in it.
after=$(snapshot | grep -Ev '^\./users/[^/]+/Temp/~nsu[^/]*\.tmp$' || true)
[ "$after" = "$before" ] || fail "the uninstall left files behind:
$(diff <(echo "$before") <(echo "$after") || true)"
# A key of the program's, or a value naming its folder, its executable or its vendor
# (the user's own name may hold the word, so that alone says nothing).
traces='^\[[^]]*ostrevan|program files\\+ostrevan|ostrevan\.exe|ostrevan developers'
left=$(grep -iE "$traces" "$prefix"/*.reg || true)
[ -z "$left" ] || fail "the uninstall left Ostrevan in the registry:
$left"
echo "installed, started and uninstalled the Windows release, leaving nothing behind"
