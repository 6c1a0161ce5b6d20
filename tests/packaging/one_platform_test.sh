#!/bin/bash
# SPDX-License-Identifier: MIT
# On a machine with one windowing system's client libraries only, the program runs on
# that one; asked for one whose libraries are missing, it names the missing library on
# one line and ends with status 1. Each case runs the program in a private mount
# namespace (unshare --mount) with an empty file bound over each library it hides, so
# nothing on the machine changes.
#   one_platform_test.sh PROGRAM PROGRAM_SCREEN_TEST [WAYLAND_SCREEN_TEST]
set -euo pipefail
program=$1
screen_test=$2
wayland_test=${3:-}
x_start_check='Program/MainWindow.OpensAtItsPlaceWithASquareFieldAndOneCentredTile/*'
wayland_start_check='ProgramOnSway.OpensWithASquareFieldAndOneCentredTile'
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! unshare --mount true 2>/dev/null; then
    echo "skipped: no private mount namespace here (unshare --mount needs root)"
    exit 77
fi
work=$(mktemp -d /tmp/ostrevan-platform-XXXXXX)
trap 'rm -rf "$work"' EXIT
: >"$work/empty"

# The file the loader finds for a soname, as the program's dlopen would.
library() {
    local path
    path=$(/sbin/ldconfig -p | awk -v n="$1" '$1 == n && /x86-64/ && !seen++ { print $NF }')
    [ -n "$path" ] || fail "this machine has no $1"
    echo "$path"
}
x_libraries="$(library libX11.so.6)"
wayland_libraries="$(library libwayland-client.so.0) $(library libxkbcommon.so.0) $(library libdecor-0.so.0)"

# hidden LIBRARIES...: a command prefix that runs what follows with those libraries hidden.
cat >"$work/hide" <<'SCRIPT'
#!/bin/bash
set -e
empty=$1
shift
while [ "$1" != -- ]; do mount --bind "$empty" "$1"; shift; done
shift
exec "$@"
SCRIPT
chmod +x "$work/hide"
hidden() { echo "unshare --mount $work/hide $work/empty $* --"; }

# The hiding itself works: inside, a hidden library is an empty file; outside, it is not.
$(hidden $x_libraries) /bin/sh -c "test ! -s $x_libraries" || fail "$x_libraries is not hidden inside the namespace"
[ -s "$x_libraries" ] || fail "$x_libraries is hidden outside the namespace too"

# Only Xlib installed: asked for Wayland first, the program falls back to X and shows
# its start picture there.
OSTREVAN_E2E_COMMAND="env WAYLAND_DISPLAY=wayland-ostrevan-none $(hidden $wayland_libraries) $program" \
    "$screen_test" --gtest_filter="$x_start_check" >"$work/x.log" 2>&1 ||
    fail "without the Wayland libraries the program did not start on X:
$(tail -30 "$work/x.log")"
grep -q '^\[  PASSED  \]' "$work/x.log" || fail "the X start check ran no test: $(tail -5 "$work/x.log")"
echo "X without the Wayland libraries: starts"

# Only the Wayland libraries installed: the program shows its start picture on sway.
if [ -n "$wayland_test" ]; then
    OSTREVAN_E2E_COMMAND="$(hidden $x_libraries) $program" \
        "$wayland_test" --gtest_filter="$wayland_start_check" >"$work/wayland.log" 2>&1 ||
        fail "without libX11 the program did not start on sway:
$(tail -30 "$work/wayland.log")"
    if grep -q '^\[  SKIPPED \]' "$work/wayland.log"; then
        echo "Wayland without libX11: skipped, $(grep -m1 -i 'skip' "$work/wayland.log")"
    else
        grep -q '^\[  PASSED  \]' "$work/wayland.log" || fail "the sway start check ran no test: $(tail -5 "$work/wayland.log")"
        echo "Wayland without libX11: starts"
    fi
fi

# The platform asked for has its libraries hidden: one line names what is missing.
#   case name | WAYLAND_DISPLAY | libraries hidden | what the line names
cases=(
    "X asked for, no libX11|-|$x_libraries|libX11.so.6"
    "both asked for, neither's libraries|wayland-ostrevan-none|$x_libraries $wayland_libraries|libwayland-client.so.0;libX11.so.6"
    "both asked for, no xkbcommon nor libX11|wayland-ostrevan-none|$x_libraries $(library libxkbcommon.so.0)|libxkbcommon.so.0;libX11.so.6"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name wayland hide names <<<"$row"
    env_args=(-u WAYLAND_DISPLAY DISPLAY=:0)
    [ "$wayland" = - ] || env_args+=(WAYLAND_DISPLAY="$wayland")
    status=0
    env "${env_args[@]}" $(hidden $hide) "$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, not 1 ($(cat "$work/err"))"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: not one line on stderr: $(cat "$work/err")"
    IFS=';' read -ra wanted <<<"$names"
    for w in "${wanted[@]}"; do
        grep -qF "$w" "$work/err" || fail "$name: the line does not name $w: $(cat "$work/err")"
    done
    echo "$name: $(cat "$work/err")"
done
echo "each platform runs without the other's libraries, and a missing one is named"
