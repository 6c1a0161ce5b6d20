#!/bin/bash
# SPDX-License-Identifier: MIT
# Prepares the Wine prefix that runs the Windows executable: a 32-bit prefix made once
# (some fifteen seconds, with no display, so no dialog shows), then reused by every run.
# The prefix gets the classic Windows colour scheme, whose button shadow (128,128,128)
# the screen tests expect in the tiles' bevels; Wine's own default theme has (166,166,166).
# Usage: scripts/wine-prefix.sh [DIR]   (default build/wine-prefix); prints the prefix.
# Run the program in it with: WINEPREFIX=DIR WINEDEBUG=-all wine build/windows/app/ostrevan.exe
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-${WINEPREFIX:-$PWD/build/wine-prefix}}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac

if ! command -v wine >/dev/null 2>&1 || ! command -v wineboot >/dev/null 2>&1; then
    echo "wine-prefix: wine is not installed (apt-get install wine wine32)" >&2
    exit 1
fi

# The stamp names the Wine that made the prefix: another one would update it on its
# first start, inside a test's timing, so a new Wine makes it afresh here instead.
stamp=$prefix/.ostrevan-prefix-ready
version=$(wine --version 2>/dev/null || echo unknown)
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
    mkdir -p "$(dirname "$prefix")"
    start=$(date +%s)
    # Mono and Gecko are left out: nothing here needs .NET or HTML, and their installers would ask.
    if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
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
