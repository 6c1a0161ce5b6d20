// SPDX-License-Identifier: MIT
// The connection to the X server: opening it, with its error handlers, visual,
// atoms and keyboard extension in place.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace formkit::x11 {

namespace {

const char* const kAtomNames[ATOM_COUNT] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
    "_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
};

// XOpenDisplay waits without end for a server that takes the connection and never
// answers it (one that is stopped, or no X server at all). An alarm bounds the wait:
// its handler writes the line made before the wait and ends the program.
constexpr unsigned kSetupSeconds = 5;

struct {
    int fd = STDERR_FILENO;
    std::string line;
} setupAlarm;

void OnSetupAlarm(int)
{
    [[maybe_unused]] const ssize_t written = write(setupAlarm.fd, setupAlarm.line.data(), setupAlarm.line.size());
    _exit(1);
}

// Opens the display DISPLAY names. A server's reason for refusing comes back in
// refusal, on one line; what Xlib says on a connection that opens is passed on. The
// line a silent server ends the program with starts with why Wayland failed, if it did.
Display* OpenDisplay(std::string& refusal, const std::string& waylandFailure)
{
    const char* name = XDisplayName(nullptr);
    setupAlarm.line = ProgramName() + ": " + (waylandFailure.empty() ? "" : waylandFailure + "; ") + "the X server '" +
                      (name ? name : "") + "' accepted the connection but did not answer in " +
                      std::to_string(kSetupSeconds) + " s\n";
    Display* dpy = nullptr;
    const std::string text = CaptureStderr([&](int stderrFd) {
        setupAlarm.fd = stderrFd;
        struct sigaction action{}, previous{};
        action.sa_handler = OnSetupAlarm;
        sigaction(SIGALRM, &action, &previous);
        alarm(kSetupSeconds);
        dpy = XOpenDisplay(nullptr);
        alarm(0);
        sigaction(SIGALRM, &previous, nullptr);
    });
    if (dpy) {
        std::fputs(text.c_str(), stderr);
        return dpy;
    }
    refusal = OneLine(text);
    return nullptr;
}

}  // namespace

void OpenX11Display(X11Display& d, const std::string& waylandFailure)
{
    SetErrorHandlers();
    std::string refusal;
    d.dpy = OpenDisplay(refusal, waylandFailure);
    if (!d.dpy) {
        const char* name = XDisplayName(nullptr);
        if (!name || !*name)
            throw EPlatformError("cannot open a display: DISPLAY is not set");
        throw EPlatformError(std::string("cannot open display \"") + name + "\"" + (refusal.empty() ? "" : ": " + refusal));
    }
    d.root = DefaultRootWindow(d.dpy);
    ChooseVisual(d);
    XInternAtoms(d.dpy, const_cast<char**>(kAtomNames), ATOM_COUNT, False, d.atoms);
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    // Xlib has asked for the extension already; the keyboard's map waits (ReadKeyboard).
    d.xkb = XkbUseExtension(d.dpy, &major, &minor);
}

}  // namespace formkit::x11
