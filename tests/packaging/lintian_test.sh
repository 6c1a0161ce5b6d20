#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack and runs lintian on it, pedantic, with its
# informational and experimental tags: no error and no warning, and none of the tags
# of a binary built without Debian's hardening or stripped less than Debian strips.
# Twice: with the Maintainer this build was configured with (the default, unless a
# packager set one), and with one the test sets itself, which must reach the
# package's Maintainer field.
#   lintian_test.sh BUILD_DIR        (the package build: the "deb" preset's)
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/ostrevan-lintian-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# lint NAME [CPACK_ARG...]: builds the package into $work/NAME and lints it.
lint() {
    local name=$1
    shift
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 ||
        fail "cpack failed:
$(cat "$work/$name.log")"
    deb=$(echo "$work/$name"/*.deb)
    [ -f "$deb" ] || fail "cpack made no single .deb in $work/$name"
    echo "== lintian on the package with Maintainer: $(dpkg-deb --field "$deb" Maintainer)"
    # lintian says once that it runs as root; that is no finding about the package.
    local status=0
    lintian --pedantic --display-info --display-experimental --fail-on error,warning "$deb" \
        >"$work/$name.tags" 2> >(grep -v 'running with root privileges' >&2) || status=$?
    cat "$work/$name.tags"
    [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in the package (status $status)"
    # hardening-no-bindnow, -no-fortify-functions, -no-relro, -no-pie, ...
    local kept
    kept=$(grep -E ': (hardening-[a-z-]+|binary-has-unneeded-section)( |$)' "$work/$name.tags" || true)
    [ -z "$kept" ] || fail "the program is not built and stripped as Debian builds it:
$kept"
}

lint configured
maintainer="Test Packager <packager@ostrevan.invalid>"
lint own -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer"
[ "$(dpkg-deb --field "$deb" Maintainer)" = "$maintainer" ] ||
    fail "the package's Maintainer is '$(dpkg-deb --field "$deb" Maintainer)', not the one given"
echo "lintian finds no error, no warning and no hardening or stripping tag in the package"
