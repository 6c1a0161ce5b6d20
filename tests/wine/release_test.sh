#!/bin/bash
# SPDX-License-Identifier: MIT
# The Windows release under Wine, for the architecture of the Windows build given:
# makes the installer and the zip with CPack, checks the executable (stripped, with
# its version resource and its manifest as Windows reads them) and the installer's
# version resource, and the icons of both and of the uninstaller; refuses a quoted
# /D=; installs silently into a Wine prefix of the test's own and checks exactly what
# it leaves (the files, the one Start-menu shortcut, the Apps & features entry in the
# registry view of the build's architecture), runs the screen tests' start check on
# the installed program; installs over it while it runs, and over an install in
# another folder; uninstalls with the entry's QuietUninstallString while it runs;
# fails, with status 2, to uninstall or install over a file held open; installs into
# and uninstalls from a folder whose name an ANSI installer could not spell; installs
# by hand, page by page, which runs the program; after each uninstall checks that
# nothing is left behind; on 64-bit Windows, given the other architecture's build,
# installs over an install of that; and, for the 64-bit release, checks that its
# installer refuses a 32-bit Windows.
#   release_test.sh WINDOWS_BUILD_DIR PROGRAM_SCREEN_TEST SOURCE_DIR [win32|win64]
# The last names the prefix's architecture when it is not the build's: win64 puts the
# 32-bit release on 64-bit Windows, into Program Files (x86) and the 32-bit registry.
set -euo pipefail
build=$1
screen_test=$2
source=$3
prefix_arch=${4:-}
start_check='Program/MainWindow.OpensAtItsPlaceWithASquareFieldAndOneCentredTile/*'
work=$(mktemp -d /tmp/ostrevan-release-XXXXXX)
prefix=$work/prefix
display_server=""
cleanup() {
    local p
    for p in "$prefix" "$work/prefix32"; do
        [ -d "$p" ] && WINEPREFIX=$p wineserver -k 2>/dev/null || true
    done
    if [ -n "$display_server" ]; then kill "$display_server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# winemenubuilder would copy Start-menu entries into the user's own desktop menus.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
wine_in() { env -u DISPLAY -u WAYLAND_DISPLAY wine "$@"; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The executable and its architecture: no symbols or debugging sections.
exe=$build/app/ostrevan.exe
objdump=$(cache CMAKE_OBJDUMP)
nm=$(cache CMAKE_NM)
case $("$objdump" -f "$exe") in
    *'file format pei-x86-64'*) arch=win64 ;;
    *'file format pei-i386'*) arch=win32 ;;
    *) fail "$exe is no PE executable for x86 or x86-64" ;;
esac
if "$objdump" -h "$exe" | grep -q '\.debug'; then fail "$exe has debugging sections"; fi
"$nm" "$exe" 2>&1 | grep -q 'no symbols' || fail "$exe has a symbol table"
echo "ostrevan.exe ($arch): $(stat -c %s "$exe") bytes, stripped"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:
$(cat "$work/cpack.log")"
version=$(cache CMAKE_PROJECT_VERSION)
release=ostrevan-$version-$arch
installer=$work/out/$release.exe
zip=$work/out/$release.zip
[ -f "$installer" ] || fail "cpack made no installer $release.exe"
[ -f "$zip" ] || fail "cpack made no zip $release.zip"
echo "installer: $(stat -c %s "$installer") bytes; zip: $(stat -c %s "$zip") bytes"

# The zip: the executable as built, the licence and the read-me, in one folder.
listing=$(cd "$work" && unzip -Z1 "$zip" | LC_ALL=C sort)
expected="$release/LICENSE.txt
$release/README.txt
$release/ostrevan.exe"
[ "$listing" = "$expected" ] || fail "the zip holds:
$listing"
unzip -q "$zip" -d "$work/unzipped"
cmp -s "$exe" "$work/unzipped/$release/ostrevan.exe" || fail "the zip's ostrevan.exe is not the build's"
grep -q "Permission is hereby granted" "$work/unzipped/$release/LICENSE.txt" ||
    fail "the zip's LICENSE.txt is not the licence"

"$source/scripts/wine-prefix.sh" "$prefix" "${prefix_arch:-$arch}" >/dev/null
drive=$prefix/drive_c
# Where a program of the build's architecture goes, and the registry view it is seen
# in: a 64-bit prefix keeps 32-bit programs in Program Files (x86), their keys in the
# 32-bit view. reg.exe runs as the prefix's own (64-bit in a 64-bit prefix).
if [ "$arch" = win32 ] && [ -d "$drive/windows/syswow64" ]; then
    program_files='Program Files (x86)'
else
    program_files='Program Files'
fi
view=/reg:${arch#win}
other_view=/reg:$([ "$arch" = win64 ] && echo 32 || echo 64)
dir_win="C:\\$program_files\\Ostrevan"
dir=$drive/$program_files/Ostrevan
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrevan'

# Everything in the prefix but Windows' own folder, which Wine keeps up itself, and
# the empty folder that every NSIS uninstall leaves in Temp for its copy (~nsuN.tmp),
# which the next start of Windows removes.
snapshot() { (cd "$drive" && find . -path ./windows -prune -o -print | grep -Ev '^\./users/[^/]+/Temp/~nsu[^/]*\.tmp$' |
             LC_ALL=C sort); }
before=$(snapshot)

# A version resource, as Windows reads it for a file's properties.
version_of() {
    local report
    report=$(wine_in "$build/tests/version_report.exe" "$(winepath -w "$1")" | tr -d '\r') ||
        fail "the version resource of $(basename "$1") cannot be read: $report"
    echo "$report"
}
report=$(version_of "$exe")
echo "$report"
for line in "FileDescription=Ostrevan" "ProductName=Ostrevan" "FileVersion=$version" "ProductVersion=$version" \
            "version=$version.0"; do
    grep -qx "$line" <<<"$report" || fail "the version resource lacks $line"
done
grep -q '^LegalCopyright=Copyright (c) [0-9]' <<<"$report" || fail "the version resource has no copyright"
# The installer's own: the product, its version, who makes it, what it is.
report=$(version_of "$installer")
echo "$report" | sed 's/^/installer: /'
for line in "ProductName=Ostrevan" "FileVersion=$version" "ProductVersion=$version" "version=$version.0" \
            "CompanyName=The Ostrevan developers" "FileDescription=Ostrevan $version installer ($arch)" \
            "OriginalFilename=$release.exe"; do
    grep -qx "$line" <<<"$report" || fail "the installer's version resource lacks $line"
done
grep -q '^LegalCopyright=Copyright (c) [0-9]' <<<"$report" || fail "the installer's version resource has no copyright"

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

# check_icon FILE WHAT: the icon Windows shows for the file (its icon group) holds the
# picture at 16, 20, 24, 32, 40, 48, 64 and 256 pixels in 32-bit colour, each image
# pixel for pixel what scripts/make-icon.py draws at its size.
check_icon() {
    local file=$1 what=$2 out
    out=$(mktemp -d "$work/icon-XXXXXX")
    wrestool -x -t 14 -o "$out/" "$file" 2>/dev/null || true
    local group
    group=$(find "$out" -name '*.ico' | head -1)
    [ -n "$group" ] || fail "$what carries no icon"
    local sizes
    sizes=$(icotool -l "$group" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1/p' | tr '\n' ' ')
    [ "$sizes" = "16 20 24 32 40 48 64 256 " ] || fail "$what's icon holds other images:
$(icotool -l "$group")"
    icotool -x -o "$out" "$group" || fail "$what's icon cannot be read"
    python3 - "$source/scripts/make-icon.py" "$out" <<'COMPARE' || fail "$what's icon is not the picture make-icon.py draws"
import pathlib, re, runpy, subprocess, sys
icon = runpy.run_path(sys.argv[1])  # its functions; main() does not run
for png in sorted(pathlib.Path(sys.argv[2]).glob("*.png")):
    n = int(re.search(r"_(\d+)x\d+x32\.png$", png.name).group(1))
    got = subprocess.run(["convert", str(png), "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    want = b"".join(bytes(pixel) for row in icon["rgba"](n) for pixel in row)
    if got != want:
        sys.exit(f"the {n} by {n} image differs")
COMPARE
    echo "$what: the icon at 16 to 256 pixels, in 32-bit colour, as drawn"
}
check_icon "$exe" ostrevan.exe
check_icon "$installer" "the installer"

# install [ARG...]: runs the installer silently and waits for it and what it started.
install() {
    wine_in "$installer" /S "$@" || fail "the silent install $* failed"
    timeout 120 wineserver -w || fail "the installer did not end"
}
# entry: the Apps & features entry, in the build's own registry view, one value a
# line as NAME|TYPE|VALUE (REG_SZ or REG_DWORD, in decimal). reg export writes it in
# UTF-16, as it is: reg query would print it in the console's code page.
entry() {
    wine_in reg export "$key" "$(winepath -w "$work/entry.reg")" /y "$view" >/dev/null 2>&1 || return 1
    python3 - "$work/entry.reg" <<'PARSE'
import re, sys
text = open(sys.argv[1], encoding="utf-16").read()
for name, data in re.findall(r'^"((?:[^"\\]|\\.)*)"=(.*?)\r?$', text, re.M):
    if data.startswith('"'):
        print(name + "|REG_SZ|" + re.sub(r"[\\](.)", r"\1", data[1:-1]))
    elif data.startswith("dword:"):
        print(f"{name}|REG_DWORD|{int(data[6:], 16)}")
    else:
        print(f"{name}|other|{data}")
PARSE
}
value() { sed -n "s/^$1|[^|]*|//p" <<<"$2"; }
# An X server of the test's own, for the program's windows; its name in $display.
display=""
start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    display_server=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    display=:$(cat "$work/display")
}
# show_installed WIN_EXE [ARG...]: starts the installed program on the test's display
# (its process in $shown) and waits for a window captioned Ostrevan.
show_installed() {
    [ -n "$display" ] || start_display
    local exe_win=$1
    shift
    DISPLAY=$display wine start /wait /unix "$(winepath -u "$exe_win")" "$@" </dev/null >/dev/null 2>&1 &
    shown=$!
    for _ in $(seq 100); do
        DISPLAY=$display xdotool search --onlyvisible --name '^Ostrevan$' >/dev/null 2>&1 && return
        sleep 0.2
    done
    fail "$exe_win $* showed no window"
}
# installed DIR_WIN DIR: exactly the release's files in DIR, one shortcut to them in
# the Start menu, and an entry that names them all.
installed() {
    local win=$1 path=$2 f
    for f in ostrevan.exe LICENSE.txt README.txt Uninstall.exe; do
        [ -f "$path/$f" ] || fail "the installer put no $f in $win"
    done
    cmp -s "$exe" "$path/ostrevan.exe" || fail "the installed ostrevan.exe is not the build's"
    local programs=./ProgramData/Microsoft/Windows/Start\ Menu/Programs
    local rel=${path#"$drive"/}
    local want
    want=$( (echo "$before"
             printf '%s\n' "./$rel" "./$rel/LICENSE.txt" "./$rel/README.txt" "./$rel/Uninstall.exe" "./$rel/ostrevan.exe" \
                          "$programs/Ostrevan.lnk") | LC_ALL=C sort -u)
    local now
    now=$(snapshot)
    [ "$now" = "$want" ] || fail "the install in $win left other files than the release's and its one shortcut:
$(diff <(echo "$want") <(echo "$now") || true)"
    # The link keeps its folder (the working folder) and the file's name in UTF-16.
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
sys.exit(not all(s.encode("utf-16-le") in d for s in sys.argv[2:]))' \
        "$drive/${programs#./}/Ostrevan.lnk" "$win" "ostrevan.exe" ||
        fail "the Start-menu shortcut does not lead to $win\\ostrevan.exe"

    local e size
    e=$(entry) || fail "nothing is registered in Apps & features ($key, $view)"
    echo "$e"
    while IFS='|' read -r name type data; do
        grep -q "^$name|$type|" <<<"$e" || fail "the entry has no $name of type $type"
        [ "$(value "$name" "$e")" = "$data" ] || fail "the entry's $name is '$(value "$name" "$e")', not '$data'"
    done <<EOF
DisplayName|REG_SZ|Ostrevan
DisplayVersion|REG_SZ|$version
Publisher|REG_SZ|The Ostrevan developers
DisplayIcon|REG_SZ|$win\\ostrevan.exe
InstallLocation|REG_SZ|$win
UninstallString|REG_SZ|"$win\\Uninstall.exe"
QuietUninstallString|REG_SZ|"$win\\Uninstall.exe" /S
NoModify|REG_DWORD|1
NoRepair|REG_DWORD|1
EOF
    grep -q "^EstimatedSize|REG_DWORD|[0-9]*$" <<<"$e" || fail "the entry has no EstimatedSize DWORD"
    # In KiB: the files' sizes added up, each rounded down or up.
    size=$(value EstimatedSize "$e")
    local bytes
    bytes=$(cat "$path"/* | wc -c)
    [ "$size" -ge $((bytes / 1024 - 4)) ] && [ "$size" -le $((bytes / 1024 + 4)) ] ||
        fail "the entry's EstimatedSize is $size KiB for $bytes bytes"
    [ "$(wine_in reg query "${key%\\*}" "$view" | tr -d '\r' | grep -ci 'ostrevan')" -eq 1 ] ||
        fail "Apps & features has more than the one entry of Ostrevan"
    if [ "$arch" = win64 ] || [ -d "$drive/windows/syswow64" ]; then
        if wine_in reg query "$key" "$other_view" >/dev/null 2>&1; then
            fail "the entry is also in the other registry view ($other_view)"
        fi
    fi
}
# uninstall: runs what the entry gives for a silent uninstall, as Windows does, then
# checks that the prefix is as before the first install.
uninstall() {
    local e quiet program
    e=$(entry) || fail "no entry to uninstall by"
    quiet=$(value QuietUninstallString "$e")
    program=${quiet#\"}
    program=${program%%\"*}
    [ "$quiet" = "\"$program\" /S" ] || fail "the QuietUninstallString is not a quoted program and /S: $quiet"
    # The uninstaller copies itself away and returns at once; wineserver -w waits for the copy.
    wine_in "$program" /S || fail "the silent uninstall ($quiet) failed"
    timeout 120 wineserver -w || fail "the uninstaller did not end"
    # Its copy in Temp is removed by the next start of Windows, as it asked: start it again.
    wine_in wineboot --restart || fail "wineboot --restart failed"
    timeout 60 wineserver -w || fail "the restart did not end"
    local after
    after=$(snapshot)
    [ "$after" = "$before" ] || fail "the uninstall left files behind:
$(diff <(echo "$before") <(echo "$after") || true)"
    # A key of the program's, or a value naming its folder, its executable or its vendor
    # (the user's own name may hold the word, so that alone says nothing).
    local left
    left=$(grep -iE '^\[[^]]*ostrevan|ostrevan\.exe|ostrevan\\+uninstall\.exe|ostrevan developers' "$prefix"/*.reg || true)
    [ -z "$left" ] || fail "the uninstall left Ostrevan in the registry:
$left"
}

# A folder given quoted ("/D=...", as a shell passes one with spaces, and as Wine
# passes this one) is no folder NSIS reads: the installer says so, ends with status 2
# and installs nothing, rather than installing into the default folder.
status=0
wine_in "$installer" /S '/D=C:\Ostrevan elsewhere' || status=$?
timeout 120 wineserver -w || fail "the installer did not end"
[ "$status" -eq 2 ] || fail "given a quoted /D=, the installer ended with status $status, not 2"
[ "$(snapshot)" = "$before" ] || fail "given a quoted /D=, the installer installed:
$(diff <(echo "$before") <(snapshot) || true)"
echo "a quoted /D= is refused with status 2, and nothing is installed"

install
installed "$dir_win" "$dir"
echo "installed into $dir_win"
check_icon "$dir/Uninstall.exe" "the uninstaller"

# The installed program passes the screen tests' start check.
listed=$("$screen_test" --gtest_list_tests --gtest_filter="$start_check" | grep -c '^  ' || true)
[ "$listed" -ge 1 ] || fail "the screen tests have no start check matching $start_check"
OSTREVAN_E2E_COMMAND="env WINEPREFIX='$prefix' WINEDEBUG=-all wine '$dir_win\\ostrevan.exe'" \
OSTREVAN_E2E_WINDOW_REPORT="env WINEPREFIX='$prefix' WINEDEBUG=-all wine '$build/tests/window_report.exe'" \
OSTREVAN_E2E_END_SESSION= \
    "$screen_test" --gtest_filter="$start_check" || fail "the installed program failed the start check"
timeout 60 wineserver -w || fail "the installed program's processes did not end"

# Over the install, while the program runs: the silent installer closes it, as its
# close button would (the program ends with status 0); the earlier install goes by its
# own uninstaller, the new one takes its place. Uninstalled while the program runs:
# the silent uninstaller closes it in the same way, and then removes everything.
show_installed "$dir_win\\ostrevan.exe"
install
status=0
wait "$shown" || status=$?
[ "$status" -eq 0 ] || fail "the program the installer closed ended with status $status"
installed "$dir_win" "$dir"
echo "installed over the install in $dir_win while the program ran, which closed"
show_installed "$dir_win\\ostrevan.exe"
uninstall
# The uninstall waited for the Wine session, the program's too.
status=0
wait "$shown" || status=$?
[ "$status" -eq 0 ] || fail "the program the uninstaller closed ended with status $status"
echo "uninstalled while the program ran, which closed; nothing is left behind"

# Over an install in another folder: the new one goes there too, and nothing stays
# in the default folder. (The folders given with /D have no spaces: Wine quotes such
# an argument, and /D must come unquoted.)
other_win='C:\Ostrevan-elsewhere'
install "/D=$other_win"
installed "$other_win" "$drive/Ostrevan-elsewhere"
# A file it cannot remove (the program's, while the program shows its --version in a
# box, which is no window of the program's to close): the uninstaller, run in place
# (_?=) for its status, says so and ends with status 2, and the file, the shortcut and
# the entry stay, so that it can be uninstalled again.
show_installed "$other_win\\ostrevan.exe" --version
status=0
wine_in "$drive/Ostrevan-elsewhere/Uninstall.exe" /S "_?=$other_win" || status=$?
[ "$status" -eq 2 ] || fail "the uninstall that could not remove ostrevan.exe ended with status $status, not 2"
[ -f "$drive/Ostrevan-elsewhere/ostrevan.exe" ] || fail "ostrevan.exe went although the program ran"
entry >/dev/null || fail "the uninstall that could not remove ostrevan.exe removed the entry"
[ -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrevan.lnk" ] ||
    fail "the uninstall that could not remove ostrevan.exe removed the shortcut"
# Nor is anything installed over what is left: the installer ends with status 2 too.
status=0
wine_in "$installer" /S || status=$?
[ "$status" -eq 2 ] || fail "the install over an install that could not be removed ended with status $status, not 2"
entry >/dev/null || fail "the install over an install that could not be removed removed the entry"
wineserver -k 2>/dev/null || true
timeout 60 wineserver -w || fail "the program's box did not end"
echo "an uninstall that cannot remove the program's file ends with status 2 and keeps the entry; an install over it too"
install
installed "$other_win" "$drive/Ostrevan-elsewhere"
uninstall
echo "installed into $other_win, over it, and uninstalled"

# A folder named in letters outside every ANSI code page of Western Windows: only a
# Unicode installer can write it, and its uninstaller find it again.
unicode_win='C:\Ωστρεβαν-試験'
install "/D=$unicode_win"
installed "$unicode_win" "$drive/Ωστρεβαν-試験"
uninstall
echo "installed into $unicode_win and uninstalled"

# Installed by hand: Return on each page (the licence's I Agree, Install, and Finish
# with "Run Ostrevan" ticked, as the last page comes) installs into the default folder
# and starts the program, through Explorer; uninstalled as before, which closes it.
[ -n "$display" ] || start_display
DISPLAY=$display wine "$installer" </dev/null >/dev/null 2>&1 &
by_hand=$!
ran=""
for _ in $(seq 60); do
    if DISPLAY=$display xdotool search --onlyvisible --name '^Ostrevan$' >/dev/null 2>&1; then ran=yes; break; fi
    setup=$(DISPLAY=$display xdotool search --onlyvisible --name '^Ostrevan Setup' 2>/dev/null | head -1 || true)
    if [ -n "$setup" ]; then DISPLAY=$display xdotool key --window "$setup" Return 2>/dev/null || true; fi
    sleep 1
done
[ -n "$ran" ] || fail "Return on each of the installer's pages did not end with Ostrevan running"
# The installer's own temporary files go as it ends, just after it starts the program.
wait "$by_hand" || fail "the installer, run by hand, ended with status $?"
installed "$dir_win" "$dir"
uninstall
echo "installed by hand, page by page, which ran Ostrevan, and uninstalled"

# Over an install of the other architecture (the build in OSTREVAN_WINDOWS_OTHER_BUILD_DIR,
# where there is one), on 64-bit Windows: the earlier install goes, wherever it was and
# in whichever registry view, and the new one is the only one, in its own Program Files.
other_build=${OSTREVAN_WINDOWS_OTHER_BUILD_DIR:-}
if [ -n "$other_build" ] && [ -d "$drive/windows/syswow64" ]; then
    cpack --config "$other_build/CPackConfig.cmake" -G NSIS -B "$work/other" >"$work/cpack-other.log" 2>&1 ||
        fail "cpack failed for $other_build:
$(cat "$work/cpack-other.log")"
    other_installer=$(echo "$work"/other/ostrevan-*-win*.exe)
    [ -f "$other_installer" ] && [ "$(basename "$other_installer")" != "$release.exe" ] ||
        fail "$other_build made no installer of the other architecture"
    wine_in "$other_installer" /S || fail "the silent install of $(basename "$other_installer") failed"
    timeout 120 wineserver -w || fail "the other installer did not end"
    wine_in reg query "$key" "$other_view" >/dev/null 2>&1 || fail "$(basename "$other_installer") registered nothing"
    install
    installed "$dir_win" "$dir"
    uninstall
    echo "installed over an install of $(basename "$other_installer"), which went, and uninstalled"
fi

# The 64-bit installer on a 32-bit Windows: it says it is the wrong one, and installs
# nothing (NSIS's status for an install the script aborted is 2).
if [ "$arch" = win64 ]; then
    wineserver -k 2>/dev/null || true
    small=$work/prefix32
    "$source/scripts/wine-prefix.sh" "$small" win32 >/dev/null
    status=0
    WINEPREFIX=$small wine_in "$installer" /S || status=$?
    WINEPREFIX=$small timeout 60 wineserver -w || fail "the installer did not end on 32-bit Windows"
    [ "$status" -eq 2 ] || fail "on 32-bit Windows the 64-bit installer ended with status $status, not 2"
    if (cd "$small/drive_c" && find . -iname '*ostrevan*' | grep -q .); then
        fail "on 32-bit Windows the 64-bit installer left files: $(cd "$small/drive_c" && find . -iname '*ostrevan*')"
    fi
    if grep -qi 'ostrevan' "$small"/*.reg; then fail "on 32-bit Windows the 64-bit installer wrote to the registry"; fi
    WINEPREFIX=$small wineserver -k 2>/dev/null || true
    echo "on 32-bit Windows the 64-bit installer refuses, with status 2, and installs nothing"
fi
echo "the $arch release installs, starts, installs over itself and uninstalls, leaving nothing behind"
