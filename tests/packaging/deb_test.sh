#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack, installs it with dpkg into a scratch root,
# checks that its Depends name the package of every shared library the program
# needs, runs the screen tests' start check on the installed program, and removes it.
#   deb_test.sh BUILD_DIR PROGRAM_SCREEN_TEST [WAYLAND_SCREEN_TEST]
# With the third, the installed program passes the Wayland start check too, on sway.
set -euo pipefail
build=$1
screen_test=$2
wayland_test=${3:-}
wayland_start_check='ProgramOnSway.OpensWithASquareFieldAndOneCentredTile'
start_check='Program/MainWindow.OpensAtItsPlaceWithASquareFieldAndOneCentredTile/*'
work=$(mktemp -d /tmp/ostrevan-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:
$(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = ostrevan ] || fail "the package is called '$(field Package)'"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(field Version)" = "$version" ] || fail "the package's version is '$(field Version)', not $version"
arch=$(dpkg --print-architecture)
[ "$(field Architecture)" = "$arch" ] || fail "the package is for '$(field Architecture)', not $arch"

depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
echo "Depends names: $(echo $depends)"
# libdecor draws no frame without a plugin, and Debian's libdecor only recommends one.
grep -qF 'libdecor-0-plugin-1-cairo' <<<"$(field Depends)" ||
    fail "Depends names no plugin for libdecor: $(field Depends)"

# Installs it with dpkg into a scratch root whose package database holds just the
# packages Depends names, as this machine has them: dpkg checks the dependencies and
# their versions, unpacks and configures.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/available"
for p in $depends; do
    dpkg-query --status "$p:$arch" >>"$admin/status" 2>/dev/null || dpkg-query --status "$p" >>"$admin/status" 2>/dev/null ||
        fail "$p, which Depends names, is not installed here"
    echo >>"$admin/status"
    for list in /var/lib/dpkg/info/"$p".list /var/lib/dpkg/info/"$p":*.list; do
        if [ -f "$list" ]; then cp "$list" "$admin/info/"; fi
    done
done
dpkg --root="$root" --force-not-root --install "$deb" || fail "dpkg could not install the package"
[ "$(dpkg-query --admindir="$admin" --show --showformat='${Status}' ostrevan)" = "install ok installed" ] ||
    fail "dpkg does not have the package installed"
program=$root/usr/bin/ostrevan
[ -x "$program" ] || fail "the package has no /usr/bin/ostrevan"
for f in usr/share/applications/org.ostrevan.Ostrevan.desktop usr/share/metainfo/org.ostrevan.Ostrevan.metainfo.xml \
         usr/share/icons/hicolor/32x32/apps/org.ostrevan.Ostrevan.png usr/share/icons/hicolor/256x256/apps/org.ostrevan.Ostrevan.png \
         usr/share/man/man1/ostrevan.1.gz usr/share/doc/ostrevan/copyright usr/share/doc/ostrevan/changelog.gz; do
    [ -f "$root/$f" ] || fail "the package has no /$f"
done
if file "$program" | grep -q 'not stripped'; then fail "the packaged program is not stripped"; fi

# Every library the program itself needs (its NEEDED entries; theirs are their own
# packages' business), and every one it opens when it tries a backend (named in its
# text), belongs to a package that Depends names: then a machine that installs the
# package can start the program on either windowing system. No windowing system's
# library is NEEDED: the backend that is tried opens its own.
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
for lib in libX11 libxcb libwayland-client libxkbcommon libdecor-0; do
    if grep -q "^$lib\.so" <<<"$needed"; then fail "the program links $lib: $needed"; fi
done
# The package takes the system's C++ runtime, which the distribution keeps up to date.
grep -qx 'libstdc++\.so\.6' <<<"$needed" || fail "the packaged program does not use the system's libstdc++: $needed"
grep -qx 'libstdc++6' <<<"$depends" || fail "Depends does not name libstdc++6: $(field Depends)"
opened=$(grep -aoE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' "$program" | sort -u)
for lib in libX11.so.6 libwayland-client.so.0 libxkbcommon.so.0 libdecor-0.so.0; do
    grep -qx "$lib" <<<"$opened" || fail "the program does not open $lib"
done
opened=$(grep -vxF "$needed" <<<"$opened" || true)
resolved=$(ldd "$program"; for lib in $opened; do
    /sbin/ldconfig -p | awk -v n="$lib" '$1 == n && /x86-64/ && !seen++ { print "\t" n " => " $NF }'
done)
for name in $needed $opened; do
    # ldd lists the dynamic loader by its path alone, with no "=>".
    lib=$(awk -v n="$name" '($1 == n && $2 == "=>") { print $3 } ($2 != "=>" && $1 ~ ("/" n "$")) { print $1 }' <<<"$resolved")
    [ -n "$lib" ] && [ "$lib" != "not" ] || fail "the loader finds no $name"
    real=$(readlink -f "$lib")
    owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null) ||
        fail "no package owns $lib"
    owner=${owner%%:*}
    grep -qx "$owner" <<<"$depends" || fail "$name comes from $owner, which Depends does not name"
    echo "$name: $owner"
done

# The installed program passes the start check of the screen tests.
listed=$("$screen_test" --gtest_list_tests --gtest_filter="$start_check" | grep -c '^  ' || true)
[ "$listed" -ge 1 ] || fail "the screen tests have no start check matching $start_check"
OSTREVAN_E2E_COMMAND=$program "$screen_test" --gtest_filter="$start_check" ||
    fail "the packaged program failed the start check"
if [ -n "$wayland_test" ]; then
    listed=$("$wayland_test" --gtest_list_tests --gtest_filter="$wayland_start_check" | grep -c '^  ' || true)
    [ "$listed" -ge 1 ] || fail "the Wayland screen tests have no start check matching $wayland_start_check"
    OSTREVAN_E2E_COMMAND=$program "$wayland_test" --gtest_filter="$wayland_start_check" ||
        fail "the packaged program failed the Wayland start check"
fi

# And the package goes again without a trace.
dpkg --root="$root" --force-not-root --purge ostrevan >/dev/null || fail "dpkg could not remove the package"
left=$(cd "$root" && find . -path ./var -prune -o -type f -print)
[ -z "$left" ] || fail "removing the package left files behind: $left"
echo "installed, started and removed the package in a scratch root"
