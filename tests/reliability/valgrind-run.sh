#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs test suites once with the program under valgrind memcheck, then sums up what
# memcheck found over every run of the program: errors, and memory the program lost.
#   valgrind-run.sh PROGRAM SUITE...
# Only with OSTREVAN_FULL=1 (else it reports itself skipped, status 77): memcheck
# makes the suites several times slower.
set -uo pipefail
if [ "${OSTREVAN_FULL:-0}" != 1 ]; then
    echo "valgrind run: only with OSTREVAN_FULL=1"
    exit 77
fi
program=$1
shift
logs=$(mktemp -d /tmp/ostrevan-valgrind-XXXXXX)
trap 'rm -rf "$logs"' EXIT
export OSTREVAN_E2E_COMMAND="valgrind --tool=memcheck --suppressions=$(cd "$(dirname "$0")" && pwd)/libdecor.supp \
--leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --error-exitcode=97 --log-file=$logs/memcheck.%p.log $program"
status=0
for suite in "$@"; do
    echo "== $(basename "$suite") with the program under memcheck"
    "$suite" || status=1
done

runs=0 errors=0 definite=0 indirect=0
for log in "$logs"/memcheck.*.log; do
    [ -e "$log" ] || continue
    runs=$((runs + 1))
    e=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$log" | tr -d , | tail -1)
    d=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d , | tail -1)
    i=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d , | tail -1)
    errors=$((errors + ${e:-0})) definite=$((definite + ${d:-0})) indirect=$((indirect + ${i:-0}))
    if [ "${e:-0}" != 0 ] || [ "${d:-0}" != 0 ] || [ "${i:-0}" != 0 ]; then
        echo "== memcheck found something in $(basename "$log"):"
        cat "$log"
    fi
done
echo "memcheck: $runs runs of the program, $errors errors, $definite bytes definitely lost, $indirect bytes indirectly lost"
if [ "$runs" -eq 0 ]; then
    echo "memcheck: the program never ran under valgrind"
    exit 1
fi
[ "$errors" -eq 0 ] && [ "$definite" -eq 0 ] && [ "$indirect" -eq 0 ] || status=1
exit "$status"
