#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command on a private Xvfb that picks its own free display (-displayfd), as
# the screen tests' servers do, and ends the server after it; the command's status is
# this script's. Usage: on-xvfb.sh SCREEN COMMAND... (SCREEN as in -screen 0 WxHxD)
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
number=
read -r -t 15 number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "on-xvfb.sh: Xvfb gave no display number: $(tr '\n' ' ' <"$dir/log")" >&2
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
