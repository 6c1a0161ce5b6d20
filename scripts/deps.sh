# SPDX-License-Identifier: MIT
# Sourced by the scripts in this folder: installs the Debian packages a task needs
# when they are missing: as root directly, otherwise through sudo, which asks for the
# user's password when it needs one; without sudo it says what is missing.

# Packages every build needs: the X11 backend's, and the Wayland backend's (the client
# library and wayland-scanner, the protocols' XML, xkbcommon, libdecor and its plugin
# that draws the frame where the compositor draws none), dpkg-dev, whose tools give
# the Debian changelog's date and Debian's compiler flags, and python3, which draws
# the icons (scripts/make-icon.py).
OSTREVAN_BUILD_PACKAGES="cmake g++ make pkg-config dpkg-dev libx11-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libdecor-0-dev libdecor-0-plugin-1-cairo python3"
# Packages the tests need on top of the build.
OSTREVAN_TEST_PACKAGES="libgtest-dev libxtst-dev xvfb xauth openbox x11-utils x11-xserver-utils desktop-file-utils appstream dpkg-dev file imagemagick python3 libxres-dev valgrind lintian man-db librsvg2-bin x11-xkb-utils xdotool"
# The Wayland screen tests on top: the compositors (sway, weston headless), wtype's
# virtual keyboard, grim's screenshots, and what the floor client is built from.
OSTREVAN_TEST_PACKAGES="$OSTREVAN_TEST_PACKAGES sway wtype grim weston wayland-utils util-linux libwayland-dev libwayland-bin libxkbcommon-dev wayland-protocols pkg-config"
# KDE's compositor headless for the same tests: KWin with its Breeze frame, the fake-input
# protocol the tests' typist speaks, a private D-Bus (libdbus for the tests' client of
# KWin's screenshot and scripting interfaces), and kscreen-doctor with Qt's Wayland
# platform to change the scale while the program runs.
OSTREVAN_TEST_PACKAGES="$OSTREVAN_TEST_PACKAGES kwin-wayland kwin-style-breeze plasma-wayland-protocols dbus-daemon libdbus-1-dev libkf5screen-bin qtwayland5"
# GNOME's compositor headless: mutter, and PipeWire, WirePlumber and GStreamer's
# PipeWire source with videoconvert to read its screen cast.
OSTREVAN_TEST_PACKAGES="$OSTREVAN_TEST_PACKAGES mutter libglib2.0-bin pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base"
# Packages that make the Debian package on top of the build: dpkg-buildflags and
# dpkg-shlibdeps, and file, which CPack finds the programs with.
OSTREVAN_PACKAGE_PACKAGES="dpkg-dev file"
# Packages the web build and its browser tests need on top of the tests': Debian's
# emscripten (its node and acorn come with it), chromium and firefox-esr; npm, for
# puppeteer-core, see ostrevan_ensure_npm.
OSTREVAN_WEB_PACKAGES="emscripten chromium firefox-esr nodejs"
# Packages the fuzz targets need: clang and its libFuzzer and sanitizer runtimes.
OSTREVAN_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"
# Packages the Windows builds (32- and 64-bit) and their screen tests under Wine need on
# top of the tests' (wine64 runs the 64-bit one; wine32, Wine's 32-bit loader, is an i386
# package: see ostrevan_ensure_i386), and what makes and checks the installers and zips.
OSTREVAN_WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32 wine64 nsis unzip icoutils"
# Packages the benchmark (bench/run) needs on top of the build: its X server, XTEST
# and the xcb libraries its driver reads the screen with, GoogleTest for its picture
# model's test, and sway with what the Wayland floor and driver are built from.
OSTREVAN_BENCH_PACKAGES="pkg-config xvfb strace libxtst-dev libxcb1-dev libxcb-xtest0-dev libxcb-res0-dev libgtest-dev sway wtype grim libwayland-dev libwayland-bin libxkbcommon-dev wayland-protocols"
# Packages scripts/make-pictures needs on top of the build.
OSTREVAN_PICTURE_PACKAGES="xvfb openbox fonts-dejavu-core x11-utils x11-xserver-utils xdotool imagemagick"

ostrevan_missing_packages() {
    local missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

# ostrevan_root_command LINE...: prints what runs a command as root (nothing when this
# is root already, else sudo, which may ask for a password); without sudo prints each
# LINE as the reason and fails.
ostrevan_root_command() {
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1; then
        echo sudo
        return 0
    fi
    local line
    for line in "$@"; do
        echo "ostrevan: $line" >&2
    done
    return 1
}

# ostrevan_ensure_packages PKG...: installs whatever of PKG... is not installed yet.
ostrevan_ensure_packages() {
    local missing
    missing=$(ostrevan_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local sudo
    sudo=$(ostrevan_root_command "these Debian packages are missing:$missing" \
        "install them as root: apt-get install$missing") || return 1
    echo "installing$missing${sudo:+ (through sudo, which may ask for your password)}" >&2
    # apt's output goes to the log where scripts keep their steps' (scripts/steps.sh),
    # unless they show everything.
    local log=/dev/stderr
    if [ -n "${OSTREVAN_LOG_DIR:-}" ] && [ "${OSTREVAN_VERBOSE:-0}" != 1 ]; then
        log=$OSTREVAN_LOG_DIR/packages.log
        : >"$log"
    fi
    # sudo clears the environment, so the front end is set on the far side of it.
    if ! { $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq &&
           $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
               --no-install-recommends $missing; } >>"$log" 2>&1; then
        echo "ostrevan: could not install$missing" >&2
        if [ "$log" != /dev/stderr ]; then
            tail -n 25 "$log" | sed 's/^/  | /' >&2
            echo "  apt's whole output: $log" >&2
        fi
        return 1
    fi
}

# ostrevan_ensure_i386: lets apt install i386 packages alongside the machine's own.
ostrevan_ensure_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    [ "$(dpkg --print-architecture)" = i386 ] && return 0
    local sudo
    sudo=$(ostrevan_root_command \
        "Wine's 32-bit loader needs the i386 architecture: run dpkg --add-architecture i386 as root") || return 1
    echo "ostrevan: adding the i386 architecture for Wine's 32-bit loader${sudo:+ (through sudo)}" >&2
    $sudo dpkg --add-architecture i386 || { echo "ostrevan: could not add the i386 architecture" >&2; return 1; }
}

# ostrevan_ensure_npm: npm, from Debian unless an npm is there already (a node from
# elsewhere, such as NodeSource's, brings its own, which Debian's npm would conflict with).
ostrevan_ensure_npm() {
    command -v npm >/dev/null 2>&1 && return 0
    ostrevan_ensure_packages npm
}
