#!/bin/bash
# SPDX-License-Identifier: MIT
# Prepares the Wine prefix that runs a Windows executable: a 32-bit prefix (win32) for
# the 32-bit build, or a 64-bit one (win64), which runs 64- and 32-bit programs alike;
# made once (some fifteen seconds, with no display, so no dialog shows), then reused by
# every run. The prefix gets the classic Windows colour scheme, whose button shadow
# (128,128,128) the screen tests expect in the tiles' bevels; Wine's own default theme
# has (166,166,166).
# Usage: scripts/wine-prefix.sh [DIR [win32|win64]]   (default build/wine-prefix, win32);
# prints the prefix. Run the program in it with:
#   WINEPREFIX=DIR WINEDEBUG=-all wine build/windows/app/ostrevan.exe     (or build/windows64/...)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-${WINEPREFIX:-$PWD/build/wine-prefix}}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
arch=${2:-win32}
case $arch in win32|win64) ;; *) echo "wine-prefix: $arch is no prefix architecture (win32 or win64)" >&2; exit 2 ;; esac

if ! command -v wine >/dev/null 2>&1 || ! command -v wineboot >/dev/null 2>&1; then
    echo "wine-prefix: wine is not installed (apt-get install wine wine32 wine64)" >&2
    exit 1
fi

# The stamp names the Wine that made the prefix, and its architecture: another Wine
# would update it on its first start, inside a test's timing, so a new Wine makes it
# afresh here instead. (Wine refuses to turn a prefix into one of the other architecture.)
stamp=$prefix/.ostrevan-prefix-ready
version="$(wine --version 2>/dev/null || echo unknown) $arch"
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
    mkdir -p "$(dirname "$prefix")"
    start=$(date +%s)
    # Mono and Gecko are left out: nothing here needs .NET or HTML, and their installers would ask.
    if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >"$prefix.log" 2>&1; then
        echo "wine-prefix: wineboot failed to set up $prefix; see $prefix.log" >&2
        exit 1
    fi
    for setting in 'HKCU\Control Panel\Colors|ButtonHilight|255 255 255' \
                   'HKCU\Control Panel\Colors|ButtonShadow|128 128 128' \
                   'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager|ThemeActive|0'; do
        IFS='|' read -r key name value <<<"$setting"
        if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all \
            wine reg add "$key" /v "$name" /t REG_SZ /d "$value" /f >>"$prefix.log" 2>&1; then
            echo "wine-prefix: cannot set $name in $prefix; see $prefix.log" >&2
            exit 1
        fi
    done
    WINEPREFIX="$prefix" wineserver --wait
    if [ ! -e "$prefix/system.reg" ]; then
        echo "wine-prefix: wineboot left no registry in $prefix; see $prefix.log" >&2
        exit 1
    fi
    echo "$version" >"$stamp"
    echo "wine-prefix: made $prefix in $(( $(date +%s) - start )) s" >&2
fi
echo "$prefix"
