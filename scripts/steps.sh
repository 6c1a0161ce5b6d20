# SPDX-License-Identifier: MIT
# Sourced by scripts/run and scripts/test: each step says on one line what it does,
# and keeps its whole output in build/logs/STEP.log; a step that fails shows the last
# lines of its log and where the log is. With OSTREVAN_VERBOSE=1 (the scripts' -v)
# every step's output shows as it comes, and is kept all the same.

OSTREVAN_LOG_DIR=${OSTREVAN_LOG_DIR:-$PWD/build/logs}
export OSTREVAN_LOG_DIR
mkdir -p "$OSTREVAN_LOG_DIR"

# ostrevan_step NAME WHAT COMMAND...: prints WHAT, runs COMMAND with its output in
# NAME.log, and returns its status.
ostrevan_step() {
    local log=$OSTREVAN_LOG_DIR/$1.log what=$2 status=0
    shift 2
    echo "$what"
    if [ "${OSTREVAN_VERBOSE:-0}" = 1 ]; then
        { "$@" 2>&1 | tee "$log"; status=${PIPESTATUS[0]}; } || true
        return "$status"
    fi
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        ostrevan_show_log "$log" "$status"
    fi
    return "$status"
}

# ostrevan_show_log LOG STATUS: the failed step's last lines, and where the rest is.
ostrevan_show_log() {
    echo "  failed (exit status $2); its last lines:" >&2
    tail -n 25 "$1" | sed 's/^/  | /' >&2
    echo "  the whole output: $1" >&2
}
