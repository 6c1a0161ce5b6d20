#!/bin/bash
# SPDX-License-Identifier: MIT
# The program's command line, answered with no display: --help and --version (on
# Windows /?, -? and -h too) on the output with status 0; anything else one line on
# the errors, naming it and pointing to the help option, with status 2. Every case runs beside a live X server, where a program
# that opened a window would stay until it was closed, and once more with neither
# DISPLAY nor WAYLAND_DISPLAY set.
#   command_line_test.sh VERSION PROGRAM_COMMAND [--windows]
# PROGRAM_COMMAND is a shell command; --windows: it is the Windows build run by wine
# ("... wine '/path/ostrevan.exe'"), whose lines end in CR LF, and which answers in a
# message box when it has nowhere to write.
set -euo pipefail
version=$1
program=$2
windows=${3:-}
if [ -n "$windows" ]; then
    exe=${program##* \'}
    exe=${exe%\'}
    wine_command=${program%" '$exe'"}
    # wine, or Wine's 64-bit loader wine64 for a 64-bit build.
    [ "$wine_command" != "$program" ] && [[ $wine_command == *wine || $wine_command == *wine64 ]] ||
        { echo "FAIL: '$program' does not end in wine '/path/to/the.exe'" >&2; exit 1; }
    # The prefix's wine server, beside the loader (its WINEPREFIX and WINEDEBUG kept).
    wineserver="${wine_command%wine*}wineserver"
fi
work=$(mktemp -d /tmp/ostrevan-command-line-XXXXXX)
server=""
session=""
# end_wine_session: ends the prefix's wine session and waits until it has gone.
end_wine_session() { timeout 60 bash -c "$wineserver -k; $wineserver -w" 2>/dev/null || true; }
cleanup() {
    # The wine session ends with the test, as every screen test's does, before its X
    # server: it would outlive the program by a second or so, and a test started in that
    # time would find it.
    if [ -n "$session" ]; then end_wine_session; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
checked=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run ARG...: the program with these arguments, its output, errors and status in $work.
run() {
    local status=0
    timeout 30 bash -c "$program \"\$@\"" program "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [ -n "$windows" ]; then sed -i 's/\r$//' "$work/out" "$work/err"; fi
    echo "$status" >"$work/status"
}

if [ -z "$windows" ]; then
    help_option=--help
    help_lines=('^Usage: ostrevan \[--help \| --version\]$'
                'field whose opposite edges are joined'
                'Left, Right, Up, Down +move the tile 5 pixels'
                'Ctrl, Shift, Alt +each held with an arrow moves it 5 pixels more'
                '^Close the window to quit'
                '^  --help +show this help and exit$'
                '^  --version +show the version and the licence and exit$')
else
    # Written for a message box, which wraps each paragraph itself: the version, the
    # keys, how to quit, and the Windows option; each paragraph one line.
    help_option=/?
    help_lines=("^Ostrevan ${version//./\\.}\$"
                'field whose opposite edges are joined: where the tile crosses an edge, the part beyond it shows at the opposite edge, so the whole tile is always on view\.$'
                '^The arrow keys move the tile 5 pixels .*\. Each of Ctrl, Shift and Alt held with an arrow moves it 5 pixels more\.$'
                '^To quit, close the window: its close button, or Alt\+F4\.$'
                '^ostrevan /\? shows this help, ostrevan --version the version and the licence\.$')
fi
version_lines=("^ostrevan ${version//./\\.}\$" '^Copyright \(c\) [0-9]{4}' 'MIT licence')

# expect WHERE ARG...: runs the program and checks the answer; WHERE names the setting.
#   help | version: status 0, that text on the output, nothing on the errors
#   refused:WORDS: status 2, nothing on the output, one line on the errors naming WORDS
expect() {
    local want=$1 where=$2
    shift 2
    local case="'$*' ($where)"
    checked=$((checked + 1))
    run "$@"
    local status
    status=$(cat "$work/status")
    case $want in
        help|version)
            [ "$status" = 0 ] || fail "$case: exit status $status, not 0; errors: $(cat "$work/err")"
            [ ! -s "$work/err" ] || fail "$case: wrote on the errors: $(cat "$work/err")"
            local -n lines=${want}_lines
            for line in "${lines[@]}"; do
                grep -Eq -- "$line" "$work/out" || fail "$case: no line matching /$line/ in: $(cat "$work/out")"
            done
            if [ -n "$windows" ] && grep -Eq '^ |DISPLAY' "$work/out"; then
                fail "$case: the text is laid out in columns, or speaks of Linux's displays: $(cat "$work/out")"
            fi ;;
        refused:*)
            local words=${want#refused:}
            [ "$status" = 2 ] || fail "$case: exit status $status, not 2; errors: $(cat "$work/err")"
            [ ! -s "$work/out" ] || fail "$case: wrote on the output: $(cat "$work/out")"
            [ "$(wc -l <"$work/err")" = 1 ] || fail "$case: not one line on the errors: $(cat "$work/err")"
            grep -Fq -- "ostrevan: $words" "$work/err" || fail "$case: the line does not say \"$words\": $(cat "$work/err")"
            grep -Fq -- "try 'ostrevan $help_option'" "$work/err" ||
                fail "$case: the line does not point to $help_option: $(cat "$work/err")"
            ;;
    esac
}

# The cases: what is expected, then the arguments. The first option decides; a word
# that is no option is refused when no option answered first.
cases=(
    "help --help"
    "version --version"
    "help --help --version"
    "version --version --help"
    "help file --help"
    "refused:unrecognised option '--bogus' --bogus"
    "refused:unrecognised option '--versio' --versio"
    "refused:unrecognised option '--bogus' --bogus --help"
    "refused:unexpected argument 'file' file"
    "refused:unexpected argument 'two' two words"
    "refused:unexpected argument '--help' -- --help"
)
# Windows programs answer /?, and often -? and -h; an option there may be written
# with a slash. Elsewhere a slash starts a path.
if [ -n "$windows" ]; then
    cases+=("help /?" "help -?" "help -h" "help file /?" "version --version /?"
            "refused:unrecognised option '/x' /x" "refused:unexpected argument '/?' -- /?")
else
    cases+=("refused:unrecognised option '-h' -h" "refused:unexpected argument '/?' /?")
fi
# each_case WHERE: runs every case in the current environment.
each_case() {
    local row want args
    local -  # the arguments are words, not patterns (/? is one)
    set -f
    for row in "${cases[@]}"; do
        want=${row%% -*}
        if [[ $want == refused:* ]]; then
            # The expected words end at the closing quote; the arguments follow it.
            want=${row%\' *}\'
            args=${row#"$want" }
        else
            want=${row%% *}
            args=${row#* }
        fi
        # shellcheck disable=SC2086  # the arguments are words
        expect "$want" "$1" $args
    done
    # Words no table row can hold: an empty one, bytes that are no UTF-8 (on Linux: a
    # Windows command line is UTF-16 text, and Wine makes such bytes '?'), a lone dash,
    # letters beyond ASCII, spaces, quotes and backslashes (which a Windows command line
    # must quote and escape), and display options of other X programs.
    expect "refused:unexpected argument ''" "$1" ""
    if [ -z "$windows" ]; then
        expect "refused:unexpected argument '"$'\xff\xfe'"'" "$1" $'\xff\xfe'
    fi
    expect "refused:unexpected argument '-'" "$1" -
    expect "refused:unexpected argument 'café fenêtre'" "$1" "café fenêtre"
    expect "refused:unrecognised option '--tuile=\"a b\"\\'" "$1" '--tuile="a b"\'
    expect "refused:unexpected argument 'x'" "$1" x 'y " z'

    expect "refused:unrecognised option '-display'" "$1" -display :9 --help
}

# Beside a live X server: the same answers, and no window stays open.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
# The Windows build started with no console and no standard handles (from Explorer,
# say; here by Wine's start) answers in a message box captioned Ostrevan; Return
# closes it, and the status is the answer's.
if [ -n "$windows" ]; then
    # A wine server that is still up from an earlier run may keep a desktop on another
    # display; wait until it has gone, so that the boxes come on this one. One that stays
    # has something else running in the prefix, and every box would go to its display.
    timeout 60 bash -c "$wineserver -w" ||
        { echo "FAIL: the prefix's wine session did not end within 60 s: is another test running in it?" >&2; exit 1; }
    session=yes
    for row in "0 --version" "0 /?" "2 file"; do
        want=${row%% *}
        arg=${row#* }
        bash -c "$wine_command start /wait /unix '$exe' \"\$1\" </dev/null >/dev/null 2>&1; echo \$? >'$work/box-status'" \
            program "$arg" &
        runner=$!
        box=""
        for _ in $(seq 100); do
            box=$(xdotool search --onlyvisible --name '^Ostrevan$' 2>/dev/null | head -1) && [ -n "$box" ] && break
            sleep 0.2
        done
        if [ -z "$box" ]; then
            fail "'$arg' with no console: no message box came; the windows: $(xwininfo -root -tree | grep -v "has no name" | tail -n +5)"
            kill "$runner" 2>/dev/null || true
            end_wine_session
            continue
        fi
        # A box that shows may not take keys yet (a loaded machine has seen the first
        # Return lost): Return again, a second apart, until it closes.
        for _ in $(seq 20); do
            xdotool mousemove --window "$box" 20 20 key Return 2>/dev/null || true
            for _ in $(seq 10); do [ -s "$work/box-status" ] && break; sleep 0.1; done
            [ -s "$work/box-status" ] && break
        done
        if [ "$(cat "$work/box-status" 2>/dev/null)" != "$want" ]; then
            fail "'$arg' with no console: exit status '$(cat "$work/box-status" 2>/dev/null)' once the box closed, not $want"
            end_wine_session
        fi
        wait "$runner" 2>/dev/null || true
        rm -f "$work/box-status"
    done
fi

each_case "with an X server"

unset DISPLAY
each_case "no display"

# An answer the output cannot take is a write error, said on the errors, status 1.
if [ -z "$windows" ] && [ -w /dev/full ]; then
    status=0
    bash -c "$program --help" >/dev/full 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "'--help' to a full disk: exit status $status, not 1"
    grep -q '^ostrevan: could not write to standard output: ' "$work/err" ||
        fail "'--help' to a full disk: no line saying so: $(cat "$work/err")"
fi


[ "$failures" = 0 ] || { echo "$failures of the command-line checks failed" >&2; exit 1; }
echo "the command line: $checked runs answered as expected, with no display and beside an X server"
