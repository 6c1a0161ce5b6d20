// SPDX-License-Identifier: MIT
#include "x_session.h"

#include <X11/Xlib.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace e2e {

namespace {

// Errors on the test's connection are expected now and then (a window that went
// away during a walk of the tree); they are counted, not fatal.
int xErrors = 0;

// Xlib's default handler prints the error and ends the process, so this one replaces it. Xlib
// ignores the return value. ErrorTrap compares the running count to tell which stretch of requests
// failed.
int CountXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// Tells whether requests made during its lifetime failed. The count only grows and is never reset,
// so traps can nest: an error seen by an inner one also shows in the outer one.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy) : dpy_(dpy)
    {
        // X errors arrive asynchronously. This round trip brings in those of earlier requests
        // before the count is noted, so that they aren't blamed on what follows.
        XSync(dpy_, False);
        before_ = xErrors;
    }
    bool Failed()
    {
        // Waits until the server has answered everything sent so far. If the count was 3 at
        // construction and one request hit a window that is gone, it is now 4 and this gives true,
        // on later calls too.
        XSync(dpy_, False);
        return xErrors != before_;
    }

private:
    Display* dpy_;
    int before_;
};

// Reads the display number Xvfb writes to its -displayfd pipe.
std::string ReadDisplayNumber(int fd, ChildProcess& server, const std::string& logPath)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked on every pass, so a server that dies at startup is reported within about one
        // poll slice instead of after the full 15 seconds.
        if (left.count() <= 0 || !server.Running())
            throw std::runtime_error("Xvfb gave no display number: " + ReadFileText(logPath));
        pollfd p{fd, POLLIN, 0};
        // Sleeps at most 100 ms at a time, since a longer poll would delay the check on the
        // server's process.
        if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100))) > 0) {
            char buf[64];
            ssize_t n = read(fd, buf, sizeof buf);
            // The number may come in pieces, so text is gathered until a newline ends it. A read
            // of 0 means that no write end is open any more and no number can follow; a negative
            // result just leads to another pass.
            if (n > 0)
                text.append(buf, static_cast<std::size_t>(n));
            else if (n == 0)
                throw std::runtime_error("Xvfb closed its display pipe: " + ReadFileText(logPath));
        }
    }
    // Turns "99\n" into ":99", the form XOpenDisplay takes.
    return ":" + text.substr(0, text.find('\n'));
}

}  // namespace

XServer::XServer(const std::string& logPath, const XServerOptions& options)
{
    int fds[2];
    // Close-on-exec keeps both ends from leaking into programs started from this process; the
    // child gets the write end through passFd.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    SpawnOptions o;
    o.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp", "-noreset"};
    o.argv.insert(o.argv.end(), options.extraArgs.begin(), options.extraArgs.end());
    // The shell sets the limit, in KiB, and then execs the server, which inherits it. With the
    // three strings put in front, "Xvfb" becomes $0 and its arguments become "$@", so none of them
    // needs quoting. Because of exec the server takes over the shell's process, and process_
    // stands for Xvfb itself.
    if (options.addressSpaceKib > 0)
        o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", "ulimit -v " + std::to_string(options.addressSpaceKib) +
                                                            " && exec \"$0\" \"$@\""});
    o.outputPath = logPath;
    o.passFd = fds[1];
    try {
        process_ = ChildProcess(o);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // Must come before the reading: while this process held a write end of its own, the pipe would
    // never report its end if the server died.
    close(fds[1]);
    try {
        display_ = ReadDisplayNumber(fds[0], process_, logPath);
    } catch (...) {
        close(fds[0]);
        throw;
    }
    close(fds[0]);
}

WindowManager::WindowManager(XClient& client, const std::string& display, const std::string& rcPath,
                             const std::string& home, const std::string& logPath)
{
    SpawnOptions o;
    o.argv = {"openbox", "--sm-disable", "--config-file", rcPath};
    o.setEnv = {{"DISPLAY", display}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_CACHE_HOME", home + "/cache"},
                 {"XDG_DATA_HOME", home + "/data"}};
    o.outputPath = logPath;
    process_ = ChildProcess(o);
    // The predicate also turns true when openbox exits, which ends the wait early; the second
    // Running() check then tells that case from success.
    if (!WaitUntil(10s, [&] { return client.HasWindowManager() || !process_.Running(); }) || !process_.Running())
        throw std::runtime_error("openbox did not come up: " + ReadFileText(logPath));
    // openbox announces itself before it has finished starting, and a window mapped
    // meanwhile can stay unmanaged; a window of the test's own shows when it is ready.
    if (!client.ManagerFramesNewWindows(10s))
        throw std::runtime_error("openbox gives new windows no frame: " + ReadFileText(logPath));
}

XClient::XClient(const std::string& display)
{
    // The handler holds for the whole process, not for one connection, and is set before the first
    // request can fail.
    XSetErrorHandler(CountXError);
    // A server may not accept connections at once, so opening is retried every 20 ms for up to 5
    // seconds.
    WaitUntil(5s, [&] { return (dpy_ = XOpenDisplay(display.c_str())) != nullptr; }, 20ms);
    if (dpy_ == nullptr)
        throw std::runtime_error("cannot connect to X display " + display);
    int eventBase, errorBase, major, minor;
    // Every pointer movement, button and key below goes through XTEST, so its absence is reported
    // here and not at the first key.
    if (!XTestQueryExtension(dpy_, &eventBase, &errorBase, &major, &minor))
        throw std::runtime_error("the X server " + display + " has no XTEST extension");
}

XClient::~XClient()
{
    if (dpy_ != nullptr)
        XCloseDisplay(dpy_);
}

Window XClient::Root() const { return DefaultRootWindow(dpy_); }

void XClient::Sync() { XSync(dpy_, False); }

// Gives nothing if the window is gone, the property is absent or its items aren't 8 bits wide. In
// those cases *type is left as it was.
std::optional<std::string> XClient::StringProperty(Window w, const char* property, std::string* type)
{
    ErrorTrap trap(dpy_);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 4096 asks for up to 16384 bytes. AnyPropertyType
    // accepts STRING and UTF8_STRING alike, and the caller learns which through type.
    int rc = XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 4096, False, AnyPropertyType,
                                &actual, &format, &count, &after, &data);
    std::optional<std::string> out;
    // A missing property still returns Success, with actual set to None, so the return code alone
    // isn't enough. Building the string from count keeps embedded zero bytes, such as the one
    // between the two parts of WM_CLASS.
    if (rc == Success && !trap.Failed() && actual != None && format == 8)
        out = std::string(reinterpret_cast<char*>(data), count);
    if (out && type != nullptr) {
        char* name = XGetAtomName(dpy_, actual);
        *type = name ? name : "";
        if (name)
            XFree(name);
    }
    if (data)
        XFree(data);
    return out;
}

// Checks the format but not the type, so it also reads properties that hold window ids or atoms;
// HasWindowManager relies on that. A property that exists but is empty gives an empty vector, not
// nothing.
std::optional<std::vector<long>> XClient::CardinalProperty(Window w, const char* property)
{
    ErrorTrap trap(dpy_);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1 << 20, False, AnyPropertyType,
                                &actual, &format, &count, &after, &data);
    std::optional<std::vector<long>> out;
    if (rc == Success && !trap.Failed() && actual != None && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);  // Xlib hands format 32 as long
        out = std::vector<long>(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

std::optional<std::pair<std::string, std::string>> XClient::WmClass(Window w)
{
    ErrorTrap trap(dpy_);
    XClassHint hint{};
    if (!XGetClassHint(dpy_, w, &hint) || trap.Failed())
        return std::nullopt;
    std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return out;
}

// Walks breadth first with pending as the queue, so of several windows with the name the one
// nearest the root wins. The root itself is never compared.
std::optional<Window> XClient::FindWindowNamed(const std::string& name)
{
    std::vector<Window> pending{Root()};
    while (!pending.empty()) {
        Window w = pending.front();
        pending.erase(pending.begin());
        if (w != Root()) {
            auto net = StringProperty(w, "_NET_WM_NAME");
            auto plain = StringProperty(w, "WM_NAME");
            if ((net && *net == name) || (plain && *plain == name))
                return w;
        }
        ErrorTrap trap(dpy_);
        Window rootRet, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        // A window that vanished since it was queued adds no children, and the walk goes on with
        // the rest.
        if (XQueryTree(dpy_, w, &rootRet, &parent, &children, &n) && !trap.Failed())
            pending.insert(pending.end(), children, children + n);
        if (children)
            XFree(children);
    }
    return std::nullopt;
}

bool XClient::IsShowing(Window w)
{
    ErrorTrap trap(dpy_);
    XWindowAttributes a;
    // IsViewable means that the window and all its ancestors are mapped. A mapped client inside an
    // unmapped frame is IsUnviewable and doesn't count.
    return XGetWindowAttributes(dpy_, w, &a) && !trap.Failed() && a.map_state == IsViewable;
}

std::optional<ScreenRect> XClient::RectOnScreen(Window w)
{
    ErrorTrap trap(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a) || trap.Failed())
        return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which under a manager is usually a
    // frame, so the window's own origin is translated instead. A client at (1, 20) in a borderless
    // frame at (100, 50) gives (101, 70).
    if (!XTranslateCoordinates(dpy_, w, Root(), 0, 0, &x, &y, &child) || trap.Failed())
        return std::nullopt;
    return ScreenRect{x, y, a.width, a.height};
}

// Climbs one parent at a time until the parent is the root. If a query fails it returns the window
// reached so far, so a window that is already gone comes back as itself, just like one without a
// frame.
Window XClient::TopLevel(Window w)
{
    for (;;) {
        ErrorTrap trap(dpy_);
        Window rootRet, parent = None;
        Window* children = nullptr;
        unsigned int n = 0;
        bool ok = XQueryTree(dpy_, w, &rootRet, &parent, &children, &n) && !trap.Failed();
        if (children)
            XFree(children);
        if (!ok || parent == None || parent == rootRet)
            return w;
        w = parent;
    }
}

std::optional<std::pair<int, int>> XClient::OuterCorner(Window topLevel)
{
    ErrorTrap trap(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, topLevel, &a) || trap.Failed())
        return std::nullopt;
    // These coordinates are relative to the parent, so they are screen coordinates only for a
    // child of the root, such as TopLevel returns.
    return std::pair<int, int>{a.x, a.y};
}

bool XClient::HasWindowManager()
{
    auto check = CardinalProperty(Root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->empty())
        return false;
    // The root's property can outlive the manager that set it. The window it names must therefore
    // still exist and carry the same property pointing to itself.
    auto self = CardinalProperty(static_cast<Window>((*check)[0]), "_NET_SUPPORTING_WM_CHECK");
    return self && !self->empty() && (*self)[0] == (*check)[0];
}

bool XClient::ManagerFramesNewWindows(std::chrono::milliseconds timeout)
{
    // A window mapped while the manager is still starting may stay unmanaged for
    // good, so each probe gets a short while, and a fresh probe follows.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // At least one probe is made even with a zero timeout, and the last one may run up to 500 ms
    // past the deadline.
    do {
        Window probe = XCreateSimpleWindow(dpy_, Root(), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(dpy_, probe);
        XSync(dpy_, False);
        // A manager adds a frame by reparenting the window into it, so the probe's top level is
        // then no longer the probe itself.
        bool framed = WaitUntil(500ms, [&] { return TopLevel(probe) != probe; });
        XDestroyWindow(dpy_, probe);
        XSync(dpy_, False);
        if (framed)
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Sends a request about w to the window manager in the form EWMH lays down: the event goes to the
// root, with the masks a manager listens on, while its window field names w. It returns without
// waiting for any effect, so callers have to poll for the result.
void XClient::SendToRoot(Window w, const char* message, const std::array<long, 5>& data)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, message, False);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(dpy_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
}

// May also give None or PointerRoot, which are not real windows, when no particular window has the
// focus.
Window XClient::FocusedWindow()
{
    Window w = None;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
}

void XClient::MovePointer(int x, int y)
{
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, 0);
    // The sync makes the server process the motion before the caller goes on, so a button pressed
    // next lands at the new position.
    XSync(dpy_, False);
}

void XClient::DragPointer(int x, int y, int dx, int dy)
{
    MovePointer(x, y);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XSync(dpy_, False);
    constexpr int kMoves = 10;
    for (int i = 1; i <= kMoves; ++i) {
        std::this_thread::sleep_for(15ms);
        // Multiplying before dividing keeps the rounding from adding up: with dx = 25 the first
        // step is at x + 2 and the tenth exactly at x + 25.
        MovePointer(x + dx * i / kMoves, y + dy * i / kMoves);
    }
    std::this_thread::sleep_for(15ms);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XSync(dpy_, False);
}

bool XClient::Focus(Window w, std::chrono::milliseconds timeout)
{
    if (auto r = RectOnScreen(w))
        MovePointer(r->x + r->width / 2, r->y + r->height / 2);
    if (HasWindowManager()) {
        SendToRoot(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});  // 2: asked for by a pager, as a user would
    } else {
        // Setting the focus on a window that isn't viewable is an X error; it is only counted.
        ErrorTrap trap(dpy_);
        XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
        // Called for its round trip; the answer is not needed, as the wait below decides by the
        // focus the server reports.
        trap.Failed();
    }
    return WaitUntil(timeout, [&] { return FocusedWindow() == w; });
}

// Gives only the key, not the modifiers its symbol needs: XK_A and XK_a normally share a key, so a
// capital takes kShift as well. Throws when the current layout has no key for the symbol; HasKey
// asks the same without throwing.
unsigned XClient::KeyCodeOf(unsigned long keysym)
{
    KeyCode code = XKeysymToKeycode(dpy_, keysym);
    if (code == 0)
        throw std::runtime_error(std::string("the keyboard has no key for ") + XKeysymToString(keysym));
    return code;
}

bool XClient::HasKey(unsigned long keysym) { return XKeysymToKeycode(dpy_, keysym) != 0; }

// The key stays down for the server until KeyUp is called with the same symbol, and may
// auto-repeat meanwhile.
void XClient::KeyDown(unsigned long keysym)
{
    XTestFakeKeyEvent(dpy_, KeyCodeOf(keysym), True, 0);
    XFlush(dpy_);
}

void XClient::KeyUp(unsigned long keysym)
{
    XTestFakeKeyEvent(dpy_, KeyCodeOf(keysym), False, 0);
    XFlush(dpy_);
}

void XClient::TapKeycode(unsigned keycode)
{
    XTestFakeKeyEvent(dpy_, keycode, True, 0);
    XTestFakeKeyEvent(dpy_, keycode, False, 0);
    XFlush(dpy_);
}

bool XClient::LockGroup(int group)
{
    XkbLockGroup(dpy_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(dpy_, False);
    // The state is read back from the server, as the lock request itself returns no result from
    // it.
    return WaitUntil(2s, [&] {
        XkbStateRec state{};
        return XkbGetState(dpy_, XkbUseCoreKbd, &state) == Success && state.locked_group == group;
    });
}

void XClient::Tap(unsigned long keysym, unsigned modifiers)
{
    const std::pair<unsigned, unsigned long> mods[] = {{kCtrl, XK_Control_L},  {kShift, XK_Shift_L},
                                                       {kAlt, XK_Alt_L},       {kRightCtrl, XK_Control_R},
                                                       {kRightShift, XK_Shift_R}, {kRightAlt, XK_Alt_R}};
    constexpr int kMods = sizeof mods / sizeof mods[0];
    // Modifiers go down in table order and come up in reverse, as fingers would. For kCtrl |
    // kShift the order is Control down, Shift down, key down, key up, Shift up, Control up.
    for (const auto& [bit, sym] : mods)
        if (modifiers & bit)
            XTestFakeKeyEvent(dpy_, KeyCodeOf(sym), True, 0);
    unsigned code = KeyCodeOf(keysym);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    for (int i = kMods - 1; i >= 0; --i)
        if (modifiers & mods[i].first)
            XTestFakeKeyEvent(dpy_, KeyCodeOf(mods[i].second), False, 0);
    // One flush for the whole chord, so that the server sees the press and the
    // release together and never auto-repeats in between.
    XFlush(dpy_);
}

void XClient::SetAutoRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
{
    // Repeat can be switched off altogether, in which case a new rate alone would have no effect.
    XAutoRepeatOn(dpy_);
    XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, static_cast<unsigned>(delay.count()),
                         static_cast<unsigned>(interval.count()));
    XSync(dpy_, False);
}

namespace {

// The position of the mask's lowest set bit: 11 for 0xF800. An empty mask gives 0 and does not
// loop forever.
int ShiftOf(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// The number of set bits, which for a channel mask is its depth: 6 for 0x07E0.
int BitsOf(unsigned long mask)
{
    int n = 0;
    for (; mask; mask >>= 1)
        n += static_cast<int>(mask & 1);
    return n;
}

// The colour each pixel value of the image stands for: from the channel masks on a
// TrueColor visual, else as the window's colormap holds it.
class PixelColours {
public:
    PixelColours(Display* dpy, const XWindowAttributes& a, const XImage& image)
        : dpy_(dpy), colormap_(a.colormap), trueColour_(a.visual->c_class == TrueColor),
          masks_{image.red_mask, image.green_mask, image.blue_mask}
    {
    }

    // Returns the colour as 0xRRGGBB whatever the depth of the screen.
    Rgb Of(unsigned long pixel)
    {
        if (trueColour_) {
            Rgb rgb = 0;
            for (unsigned long mask : masks_) {
                // Moves the channel down to bit 0 and scales it to 0..255. With a 5-bit channel
                // max is 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. The masks are
                // stored red, green, blue, so each shift by 8 puts them in the right byte.
                const unsigned long v = (pixel & mask) >> ShiftOf(mask), max = mask >> ShiftOf(mask);
                rgb = (rgb << 8) | static_cast<Rgb>(max == 255 ? v : v * 255 / max);
            }
            return rgb;
        }
        // XQueryColor is a round trip to the server, so each distinct pixel value is asked for
        // once. Grab makes a new object for every picture, so a colormap changed between two grabs
        // is read afresh.
        const auto known = lookedUp_.find(pixel);
        if (known != lookedUp_.end())
            return known->second;
        XColor c{};
        c.pixel = pixel;
        XQueryColor(dpy_, colormap_, &c);
        // XColor channels have 16 bits, of which the upper 8 are kept: 0xFFFF becomes 0xFF.
        const Rgb rgb = (Rgb{c.red} >> 8 << 16) | (Rgb{c.green} >> 8 << 8) | (Rgb{c.blue} >> 8);
        lookedUp_.emplace(pixel, rgb);
        return rgb;
    }

private:
    Display* dpy_;
    Colormap colormap_;
    bool trueColour_;
    unsigned long masks_[3];
    std::map<unsigned long, Rgb> lookedUp_;
};

}  // namespace

// Gives nothing for a window that isn't viewable, since XGetImage fails on one. A part must lie
// within the window for the same reason.
std::optional<Picture> XClient::Grab(Window w, const ScreenRect* part)
{
    ErrorTrap trap(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a) || trap.Failed() || a.map_state != IsViewable)
        return std::nullopt;
    const ScreenRect area = part ? *part : ScreenRect{0, 0, a.width, a.height};
    XImage* image = XGetImage(dpy_, w, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    // The window can shrink or vanish after its size was read. The server then rejects the
    // rectangle, and the trap turns that into an empty result.
    if (trap.Failed() || image == nullptr) {
        if (image)
            XDestroyImage(image);
        return std::nullopt;
    }
    PixelColours colours(dpy_, a, *image);
    Picture p(area.width, area.height, 0);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            p.At(x, y) = colours.Of(XGetPixel(image, x, y));
    XDestroyImage(image);
    return p;
}

// A 16-bit TrueColor screen with masks 0xF800, 0x07E0 and 0x001F gives 5, 6, 5.
std::optional<std::array<int, 3>> XClient::ChannelBits(Window w)
{
    ErrorTrap trap(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a) || trap.Failed())
        return std::nullopt;
    const Visual* v = a.visual;
    if (v->c_class == TrueColor)
        return std::array<int, 3>{BitsOf(v->red_mask), BitsOf(v->green_mask), BitsOf(v->blue_mask)};
    // Other visuals pick colours through a colormap, so the visual's bits_per_rgb stands for all
    // three channels.
    return std::array<int, 3>{v->bits_per_rgb, v->bits_per_rgb, v->bits_per_rgb};
}

// A manager may intercept the request and change or refuse the size, so success means that the
// window was seen to have exactly the size asked for. A window that goes away meanwhile gives
// false once the time is up.
bool XClient::ResizeClient(Window w, int width, int height, std::chrono::milliseconds timeout)
{
    XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy_);
    return WaitUntil(timeout, [&] {
        auto r = RectOnScreen(w);
        return r && r->width == width && r->height == height;
    });
}

Window XClient::MapCover(const ScreenRect& r)
{
    XSetWindowAttributes a{};
    // Override-redirect makes the server map the window directly without passing the request to
    // the manager, so it gets no frame and stays exactly at r.
    a.override_redirect = True;
    // The server paints the background itself, so the cover turns black without any drawing or
    // event handling here. The caller has to end it with DestroyCover.
    a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
    Window cover = XCreateWindow(dpy_, Root(), r.x, r.y, static_cast<unsigned>(r.width),
                                 static_cast<unsigned>(r.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy_, cover);
    XSync(dpy_, False);
    return cover;
}

void XClient::DestroyCover(Window cover)
{
    XDestroyWindow(dpy_, cover);
    XSync(dpy_, False);
}

void XClient::SendDeleteWindow(Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created w, not to the manager.
    // That client decides whether to close, so the window may still exist afterwards.
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XFlush(dpy_);
}

void XClient::DestroyWindow(Window w)
{
    XDestroyWindow(dpy_, w);
    XSync(dpy_, False);
}

// The 2 marks the request as coming from a pager, standing for the user.
void XClient::RequestClose(Window w) { SendToRoot(w, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0}); }

void XClient::RequestMaximized(Window w, bool maximized)
{
    // The first value is the action, 1 to add the states and 0 to remove them. Both directions
    // travel in one message, so the manager can change them together. The 2 again marks a pager as
    // the source.
    SendToRoot(w, "_NET_WM_STATE",
               {maximized ? 1 : 0, static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
}

// A local server keeps a socket file named after its display number, so the first number without
// one is taken: if X4095 exists and X4094 doesn't, the result is ":4094". The search goes no lower
// than 100.
std::string DisplayWithNoServer()
{
    int n = 4095;
    while (n > 100 && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
        --n;
    return ":" + std::to_string(n);
}

std::optional<Window> WaitForWindow(XClient& x, ChildProcess& program, const std::string& name,
                                    std::chrono::milliseconds timeout)
{
    std::optional<Window> found;
    // The wait also ends when the program exits, so up alone doesn't mean that a window was found.
    const bool up = WaitUntil(timeout, [&] {
        if (!program.Running())
            return true;
        found = x.FindWindowNamed(name);
        return found && x.IsShowing(*found);
    }, std::chrono::milliseconds(20));
    // Checks everything again, since the program may have ended or hidden its window since the
    // last poll.
    if (!up || !program.Running() || !found || !x.IsShowing(*found))
        return std::nullopt;
    return found;
}

}  // namespace e2e
