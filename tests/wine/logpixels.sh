#!/bin/bash
# SPDX-License-Identifier: MIT
# Sets the screen resolution of a Wine prefix as Windows' display settings keep it:
# LogPixels in HKCU\Control Panel\Desktop (a DWORD, dots per inch); without DPI the
# value goes, and the system's default, 96, holds. Wine 8 reads it there first, then
# in HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts, which the
# prefix leaves unset. Each Wine process reads it as it starts; any process still
# running in the prefix is ended first, and so is the server after the change, so that
# the next program brings up a server and a desktop of its own on its own display.
#   logpixels.sh PREFIX [DPI]
set -euo pipefail
prefix=$1
dpi=${2:-}
case $dpi in '' | [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) ;; *) echo "logpixels: no resolution: $dpi" >&2; exit 2 ;; esac
export WINEPREFIX=$prefix WINEDEBUG=-all
key='HKCU\Control Panel\Desktop'
wineserver -k 2>/dev/null || true
wineserver -w
if [ -n "$dpi" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
else
    env -u DISPLAY -u WAYLAND_DISPLAY wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true
fi
now=$(env -u DISPLAY -u WAYLAND_DISPLAY wine reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' |
      sed -n 's/^ *LogPixels *REG_DWORD *0x//p' || true)
# Ended, not waited for: the server keeps its services 2.5 s after reg is gone, and
# writes the registry out as it ends either way.
wineserver -k
if [ -n "$dpi" ] && [ "$((16#${now:-0}))" != "$dpi" ]; then
    echo "logpixels: $prefix has LogPixels ${now:+0x$now}${now:-unset}, not $dpi" >&2
    exit 1
fi
if [ -z "$dpi" ] && [ -n "$now" ]; then
    echo "logpixels: $prefix keeps LogPixels 0x$now" >&2
    exit 1
fi
