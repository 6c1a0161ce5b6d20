#!/bin/bash
# Prepares the Wine prefix that runs the Windows executable: a 32-bit prefix made once
# (some ten seconds, with no display, so no dialog shows), then reused by every run.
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

stamp=$prefix/.ostrevan-prefix-ready
if [ ! -e "$stamp" ]; then
    mkdir -p "$(dirname "$prefix")"
    start=$(date +%s)
    # Mono and Gecko are left out: nothing here needs .NET or HTML, and their installers would ask.
    if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >"$prefix.log" 2>&1; then
        echo "wine-prefix: wineboot failed to set up $prefix; see $prefix.log" >&2
        exit 1
    fi
    WINEPREFIX="$prefix" wineserver --wait
    if [ ! -e "$prefix/system.reg" ]; then
        echo "wine-prefix: wineboot left no registry in $prefix; see $prefix.log" >&2
        exit 1
    fi
    touch "$stamp"
    echo "wine-prefix: made $prefix in $(( $(date +%s) - start )) s" >&2
fi
echo "$prefix"
