#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs one fuzzer over its seeds for a bounded number of inputs and prints its figures.
#   run-fuzzer.sh FUZZER FOUND_DIR SEED_DIR [libFuzzer options...]
# FOUND_DIR keeps the inputs the fuzzer adds. With OSTREVAN_FULL=1 it runs for
# OSTREVAN_FUZZ_SECONDS (default 120) instead of 200,000 inputs.
set -euo pipefail
fuzzer=$1 found=$2 seeds=$3
shift 3
mkdir -p "$found"
if [ "${OSTREVAN_FULL:-0}" = 1 ]; then
    bound=(-max_total_time="${OSTREVAN_FUZZ_SECONDS:-120}")
else
    bound=(-runs="${OSTREVAN_FUZZ_RUNS:-200000}")
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$fuzzer" "${bound[@]}" -print_final_stats=1 "$@" "$found" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$log"
    exit "$status"
fi
# The last progress line carries the coverage (cov: edges, ft: features).
grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
