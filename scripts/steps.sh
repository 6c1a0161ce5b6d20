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

# Stages side by side. ostrevan_lane NAME COMMAND... starts COMMAND in the background,
# its output kept in NAME.log (beside the steps' logs) and the results it records
# (scripts/test-report) in a file of its own; ostrevan_wait_lanes then shows each
# lane's output whole as the lane ends, with how long it took, adds its results to
# OSTREVAN_TEST_RESULTS, and returns 1 if any lane failed.
ostrevan_lane_pids=()
ostrevan_lane_names=()
ostrevan_lanes_started=$(date +%s)

ostrevan_lane() {
    local name=$1
    shift
    : >"$OSTREVAN_LOG_DIR/$name.tsv"
    ( export OSTREVAN_TEST_RESULTS=$OSTREVAN_LOG_DIR/$name.tsv; "$@" ) >"$OSTREVAN_LOG_DIR/$name.log" 2>&1 &
    ostrevan_lane_pids+=("$!")
    ostrevan_lane_names+=("$name")
}

ostrevan_wait_lanes() {
    local status=0 ended lane_status i name took
    echo "== side by side: ${ostrevan_lane_names[*]}; each shows its output when it ends (meanwhile in $OSTREVAN_LOG_DIR/NAME.log)"
    while [ "${#ostrevan_lane_pids[@]}" -gt 0 ]; do
        lane_status=0
        wait -n -p ended "${ostrevan_lane_pids[@]}" || lane_status=$?
        for i in "${!ostrevan_lane_pids[@]}"; do
            [ "${ostrevan_lane_pids[$i]}" = "$ended" ] || continue
            name=${ostrevan_lane_names[$i]}
            unset "ostrevan_lane_pids[$i]" "ostrevan_lane_names[$i]"
            took=$(( $(date +%s) - ostrevan_lanes_started ))
            echo "== $name, side by side with the others, ended after $(( took / 60 )) min $(( took % 60 )) s:"
            cat "$OSTREVAN_LOG_DIR/$name.log"
            cat "$OSTREVAN_LOG_DIR/$name.tsv" >>"$OSTREVAN_TEST_RESULTS"
        done
        [ "$lane_status" -eq 0 ] || status=1
    done
    return "$status"
}
