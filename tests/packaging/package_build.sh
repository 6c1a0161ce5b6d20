#!/bin/bash
# SPDX-License-Identifier: MIT
# Makes the build the Debian package is made from: the "deb" preset (Debian's flags,
# the system's C++ runtime), configured from this source into a folder of the tests'
# own and built, for the packaging tests after it.
#   package_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
log=$build.log
{ cmake -S "$source" --preset deb -B "$build" && cmake --build "$build" -j2; } >"$log" 2>&1 ||
    { tail -30 "$log" >&2; echo "FAIL: the package build failed; its output: $log" >&2; exit 1; }
grep -E "^-- (Debian's flags|SOURCE_DATE_EPOCH)" "$log"
echo "built the package build in $build"
