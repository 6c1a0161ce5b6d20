// SPDX-License-Identifier: MIT
// The X server's errors: the handler for a lost connection, the handler for a failed
// request, and RequestsFail, which runs requests whose failure is harmless and says
// whether they failed.
#include "formkit/backend.h"
#include "formkit/x11/x11_display.h"

#include <X11/Xproto.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace formkit::x11 {

namespace {

// A lost connection cannot be recovered from; Xlib exits if this returns, so it does not.
int OnIoError(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the X server\n", ProgramName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The requests RequestsFail runs (their serial numbers, first to last) and whether
// one of them failed. Xlib's error handler is one per process, so this is too.
struct WatchedRequests {
    unsigned long first = 1;
    unsigned long last = 0;
    bool failed = false;
} watched;

int OnXError(Display* dpy, XErrorEvent* e)
{
    // Taking the focus fails harmlessly when the window stopped being viewable on the
    // way; the request is sent without waiting for its answer, so its error lands here.
    if (e->request_code == X_SetInputFocus && e->error_code == BadMatch)
        return 0;
    if (e->serial >= watched.first && e->serial <= watched.last) {
        watched.failed = true;
        return 0;
    }
    char text[128];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d)\n", ProgramName().c_str(), text, e->request_code, e->minor_code);
    return 0;
}

}  // namespace

void SetErrorHandlers()
{
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnXError);
}

bool RequestsFail(Display* dpy, const std::function<void()>& requests)
{
    // Open-ended while the requests run: one that waits for its reply (a property read)
    // has its error handled before the range's end is known.
    watched = {NextRequest(dpy), ULONG_MAX, false};
    requests();
    watched.last = NextRequest(dpy) - 1;
    XSync(dpy, False);
    const bool failed = watched.failed;
    watched = {};
    return failed;
}

}  // namespace formkit::x11
