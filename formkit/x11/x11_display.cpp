// SPDX-License-Identifier: MIT
// The connection to the X server: opening it, its error handlers, the atoms the
// backend names, and the screen's resolution.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>  // program_invocation_short_name
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace formkit {

std::string ProgramName() { return program_invocation_short_name; }

namespace x11 {

namespace {

const char* const kAtomNames[ATOM_COUNT] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
    "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK",
};

// A lost connection cannot be recovered from; Xlib exits if this returns, so it does not.
int OnIoError(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the X server\n", ProgramName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The requests RequestsFail runs (their serial numbers, first to last) and whether
// one of them failed.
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

// Folds a text's white space into single spaces, trimmed, so it reads as one line.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            c = ' ';
        if (c != ' ' || (!line.empty() && line.back() != ' '))
            line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Xlib writes a server's reason for refusing a connection straight to stderr, on
// lines of its own; catch that text, so that the refusal is one line that carries it.
// The text goes through a pipe that never blocks: more than it holds would be lost,
// not hang the program.
Display* OpenDisplay(std::string& refusal)
{
    std::fflush(stderr);
    int pipeFds[2];
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (saved >= 0)
            close(saved);
        return XOpenDisplay(nullptr);
    }
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    Display* dpy = XOpenDisplay(nullptr);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    if (dpy) {
        std::fputs(text.c_str(), stderr);
        return dpy;
    }
    refusal = OneLine(text);
    return nullptr;
}

// The TrueColor visual with the most colour bits, the shallowest of equals (no
// unused or alpha bits); nothing if the screen has none.
std::optional<XVisualInfo> BestTrueColor(Display* dpy)
{
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(dpy);
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* infos = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &wanted, &count);
    std::optional<XVisualInfo> best;
    auto colourBits = [](const XVisualInfo& v) { return std::popcount(v.red_mask | v.green_mask | v.blue_mask); };
    for (int i = 0; i < count; ++i) {
        const XVisualInfo& v = infos[i];
        if (!best || colourBits(v) > colourBits(*best) || (colourBits(v) == colourBits(*best) && v.depth < best->depth))
            best = v;
    }
    if (infos)
        XFree(infos);
    return best;
}

// Picks the visual: the default one where it is TrueColor (a DirectColor default
// shows what its colormap holds, which is not the colour a pixel names).
void ChooseVisual(X11Display& d)
{
    const int screen = DefaultScreen(d.dpy);
    d.visual = DefaultVisual(d.dpy, screen);
    d.depth = DefaultDepth(d.dpy, screen);
    d.colormap = DefaultColormap(d.dpy, screen);
    if (d.visual->c_class == TrueColor)
        return;
    if (const auto best = BestTrueColor(d.dpy)) {
        d.visual = best->visual;
        d.depth = best->depth;
        d.colormap = XCreateColormap(d.dpy, d.root, d.visual, AllocNone);
    }
}

}  // namespace

void OpenX11Display(X11Display& d)
{
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnXError);
    std::string refusal;
    d.dpy = OpenDisplay(refusal);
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
    d.xkb = XkbUseExtension(d.dpy, &major, &minor);
    // A held key then comes as presses alone, not as a release and a press each time.
    Bool supported = False;
    if (d.xkb)
        XkbSetDetectableAutoRepeat(d.dpy, True, &supported);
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

std::vector<unsigned long> ReadCardinals(Display* dpy, Window w, Atom property, Atom type)
{
    std::vector<unsigned long> out;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && actualType == type)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return out;
}

int ReadScreenDpi(Display* dpy)
{
    const char* resources = XResourceManagerString(dpy);
    if (!resources)
        return 96;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    int dpi = 96;
    char* type = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double d = std::strtod(value.addr, nullptr);
        if (d >= 24 && d <= 960)
            dpi = static_cast<int>(std::lround(d));
    }
    if (db)
        XrmDestroyDatabase(db);
    return dpi;
}

}  // namespace x11

}  // namespace formkit
