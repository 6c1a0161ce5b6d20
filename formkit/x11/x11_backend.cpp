// SPDX-License-Identifier: MIT
// The library's backend over Xlib. Each form is one top-level X window; its controls
// are painted by the shared form code into an off-screen pixmap, and each event's
// result is presented with a single CopyArea clipped to the damage, so nothing on
// screen is ever half-updated. Start reading at X11Backend::Run.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/icon.h"
#include "formkit/resources.h"
#include "formkit/x11/x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace formkit {

std::string ProgramName() { return program_invocation_short_name; }

namespace {

// ---- errors ----

// A lost connection cannot be recovered from; Xlib exits if this returns, so it does not.
int OnIoError(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the X server\n", ProgramName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

bool trapping = false;  // errors are expected, and ignored, while set

int OnXError(Display* dpy, XErrorEvent* e)
{
    // Taking the focus fails harmlessly when the window stopped being viewable on the
    // way; the request is sent without waiting for its answer, so its error lands here.
    if (e->request_code == X_SetInputFocus && e->error_code == BadMatch)
        return 0;
    if (trapping)
        return 0;
    char text[128];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d)\n", ProgramName().c_str(), text, e->request_code, e->minor_code);
    return 0;
}

// Runs requests whose failure is expected and harmless, and waits for their answers.
template <class F>
void Trapped(Display* dpy, F request)
{
    XSync(dpy, False);
    trapping = true;
    request();
    XSync(dpy, False);
    trapping = false;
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
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            c = ' ';
        if (c != ' ' || (!refusal.empty() && refusal.back() != ' '))
            refusal += c;
    }
    while (!refusal.empty() && refusal.back() == ' ')
        refusal.pop_back();
    return nullptr;
}

// ---- small helpers ----

enum AtomIndex {
    WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, NET_WM_NAME, NET_WM_ICON, NET_WM_PID,
    NET_FRAME_EXTENTS, NET_REQUEST_FRAME_EXTENTS, NET_SUPPORTED, NET_SUPPORTING_WM_CHECK, ATOM_COUNT
};

const char* const kAtomNames[ATOM_COUNT] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
    "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK",
};

// Reads a property of 32-bit items (Xlib hands them over as longs).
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

short Clamp16(std::int64_t v) { return static_cast<short>(std::clamp<std::int64_t>(v, -32768, 32767)); }
unsigned SizeFor16(std::int32_t v) { return static_cast<unsigned>(std::clamp<std::int32_t>(v, 1, 32767)); }
// The client size an X window can take: 1 to 32767 pixels each way.
TSize ClientSizeFor16(TSize s) { return {std::clamp(s.Width, 1, 32767), std::clamp(s.Height, 1, 32767)}; }

// One channel of a TrueColor visual: where its bits are and how many.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask)
    {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    unsigned long Place(std::uint8_t v) const
    {
        const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
        return scaled << shift;
    }
};

// The colours behind the system colours this backend paints with.
TColor ResolveSystemColor(TColor c)
{
    switch (static_cast<TSystemColor>(c & ~kSystemColor)) {
    case TSystemColor::BtnHighlight: return Rgb(255, 255, 255);
    case TSystemColor::BtnShadow: return Rgb(128, 128, 128);
    case TSystemColor::BtnFace: return Rgb(192, 192, 192);
    case TSystemColor::WindowText: return Rgb(0, 0, 0);
    }
    return Rgb(0, 0, 0);
}

class X11Backend;

// Fills rectangles on the window's pixmap. Each colour has a GC of its own, made the
// first time it is used, so changing colour costs no request, and Xlib joins
// consecutive fills of one colour into one request.
class PixmapCanvas final : public Canvas {
public:
    PixmapCanvas(Display* dpy, const Visual* visual) : dpy_(dpy), red_(visual->red_mask), green_(visual->green_mask), blue_(visual->blue_mask) {}
    ~PixmapCanvas() override
    {
        for (const auto& [pixel, gc] : gcs_)
            XFreeGC(dpy_, gc);
    }
    PixmapCanvas(const PixmapCanvas&) = delete;
    PixmapCanvas& operator=(const PixmapCanvas&) = delete;

    void Attach(Drawable target, TSize size)
    {
        target_ = target;
        size_ = size;
    }

    void FillRect(const TRect& r, TColor c) override
    {
        const TRect clipped = Intersect(r, {0, 0, size_.Width, size_.Height});
        if (clipped.IsEmpty())
            return;
        XFillRectangle(dpy_, target_, GcFor(PixelOf(c)), static_cast<int>(clipped.Left), static_cast<int>(clipped.Top),
                       static_cast<unsigned>(clipped.Width()), static_cast<unsigned>(clipped.Height()));
    }

    unsigned long PixelOf(TColor c) const
    {
        if (IsSystemColor(c))
            c = ResolveSystemColor(c);
        return red_.Place(RedOf(c)) | green_.Place(GreenOf(c)) | blue_.Place(BlueOf(c));
    }

private:
    GC GcFor(unsigned long pixel)
    {
        for (const auto& [p, gc] : gcs_)
            if (p == pixel)
                return gc;
        XGCValues v{};
        v.foreground = pixel;
        v.graphics_exposures = False;
        const GC gc = XCreateGC(dpy_, target_, GCForeground | GCGraphicsExposures, &v);
        gcs_.emplace_back(pixel, gc);
        return gc;
    }

    Display* dpy_;
    Channel red_, green_, blue_;
    Drawable target_ = None;
    TSize size_;
    std::vector<std::pair<unsigned long, GC>> gcs_;
};

class X11Window final : public NativeWindow {
public:
    X11Window(X11Backend& backend, const WindowSpec& spec, WindowEvents& events);
    ~X11Window() override;

    TFrame Frame() const override { return frame_; }
    TSize SetClientSize(TSize client) override;
    void SetPosition(std::int32_t left, std::int32_t top) override;
    void SetCaption(const std::string& caption) override;
    void Invalidate() override { needsPaint_ = true; }
    void Show() override;

    Window Handle() const { return window_; }
    // The window manager has gone: no frame, and nobody else to give the focus.
    void Unmanaged();
    bool Closed() const { return closed_; }
    // Handles one event for this window.
    void Dispatch(XEvent& ev);
    // Paints and presents whatever the form has damaged.
    void PaintPending();

private:
    void EnsurePixmap(TSize size);
    void ReadFrameExtents();
    void RequestFrameExtents();
    void OnKeyPress(XKeyEvent& key);

    X11Backend& backend_;
    Display* dpy_;
    WindowEvents& events_;
    Window window_ = None;
    Pixmap pixmap_ = None;
    TSize pixmapSize_;
    GC copyGc_ = nullptr;
    PixmapCanvas canvas_;
    TSize client_;
    TFrame frame_;
    bool needsPaint_ = false;
    bool closed_ = false;
    bool mapped_ = false;
    std::vector<XRectangle> clip_;
};

class X11Backend final : public Backend {
public:
    X11Backend();
    ~X11Backend() override;

    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override;
    int Run(NativeWindow& main) override;
    int ScreenDpi() override;

    Display* Dpy() const { return dpy_; }
    Atom AtomOf(AtomIndex i) const { return atoms_[i]; }
    Visual* TheVisual() const { return visual_; }
    int Depth() const { return depth_; }
    Window Root() const { return root_; }
    // Whether a window manager is running, and whether it answers frame-extent requests.
    bool HaveWindowManager() const { return haveWm_; }
    bool WmAnswersFrameRequests() const { return wmAnswersFrameRequests_; }
    void Forget(X11Window* w) { windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end()); }
    void Remember(X11Window* w) { windows_.push_back(w); }
    void CheckWindowManager();
    TShiftState ShiftFromState(unsigned state) const;
    unsigned NumLockMask() const { return numLockMask_; }
    void ReadModifierMapping();

private:
    Display* dpy_ = nullptr;
    Window root_ = None;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Atom atoms_[ATOM_COUNT] = {};
    bool haveWm_ = false;
    bool wmAnswersFrameRequests_ = false;
    Window wmCheck_ = None;  // the running manager's check window, watched for its end
    unsigned altMask_ = Mod1Mask;
    unsigned numLockMask_ = Mod2Mask;
    std::vector<X11Window*> windows_;
};

// ---- X11Backend ----

X11Backend::X11Backend()
{
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnXError);
    std::string refusal;
    dpy_ = OpenDisplay(refusal);
    if (!dpy_) {
        const char* name = XDisplayName(nullptr);
        if (!name || !*name)
            throw EPlatformError("cannot open a display: DISPLAY is not set");
        throw EPlatformError(std::string("cannot open display \"") + name + "\"" + (refusal.empty() ? "" : ": " + refusal));
    }
    const int screen = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen);
    visual_ = DefaultVisual(dpy_, screen);
    depth_ = DefaultDepth(dpy_, screen);
    if (visual_->c_class != TrueColor && visual_->c_class != DirectColor)
        throw EPlatformError("the X server's default visual has no true colour");
    XInternAtoms(dpy_, const_cast<char**>(kAtomNames), ATOM_COUNT, False, atoms_);

    // A held key then comes as presses alone, not as a release and a press each time.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    ReadModifierMapping();
    // A window manager that starts or ends shows on the root's properties.
    XSelectInput(dpy_, root_, PropertyChangeMask);
    CheckWindowManager();
}

X11Backend::~X11Backend()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

// Which ModN bits Alt and NumLock sit on in this server's modifier map.
void X11Backend::ReadModifierMapping()
{
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    if (!map)
        return;
    altMask_ = 0;
    numLockMask_ = 0;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (!code)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(dpy_, code, 0, 0);
            if (sym == XK_Alt_L || sym == XK_Alt_R)
                altMask_ |= 1u << mod;
            if (sym == XK_Num_Lock)
                numLockMask_ |= 1u << mod;
        }
    if (!altMask_)
        altMask_ = Mod1Mask;
    XFreeModifiermap(map);
}

// A running manager names its check window on the root, and the window names itself.
void X11Backend::CheckWindowManager()
{
    const bool hadWm = haveWm_;
    haveWm_ = false;
    wmAnswersFrameRequests_ = false;
    wmCheck_ = None;
    const auto check = ReadCardinals(dpy_, root_, atoms_[NET_SUPPORTING_WM_CHECK], XA_WINDOW);
    std::vector<unsigned long> self;
    if (!check.empty())
        Trapped(dpy_, [&] {
            self = ReadCardinals(dpy_, check[0], atoms_[NET_SUPPORTING_WM_CHECK], XA_WINDOW);
            // A manager that dies without tidying up still destroys its check window.
            XSelectInput(dpy_, check[0], StructureNotifyMask);
        });
    if (self.empty() || self[0] != check[0]) {
        if (hadWm)
            for (X11Window* w : windows_)
                w->Unmanaged();
        return;
    }
    haveWm_ = true;
    wmCheck_ = check[0];
    for (unsigned long a : ReadCardinals(dpy_, root_, atoms_[NET_SUPPORTED], XA_ATOM))
        if (a == atoms_[NET_REQUEST_FRAME_EXTENTS])
            wmAnswersFrameRequests_ = true;
}

TShiftState X11Backend::ShiftFromState(unsigned state) const
{
    TShiftState s;
    if (state & ShiftMask)
        s << ssShift;
    if (state & ControlMask)
        s << ssCtrl;
    if (state & altMask_)
        s << ssAlt;
    return s;
}

std::unique_ptr<NativeWindow> X11Backend::OpenWindow(const WindowSpec& spec, WindowEvents& events)
{
    return std::make_unique<X11Window>(*this, spec, events);
}

// Xft.dpi from the server's resource database, as desktops set it; 96 without one.
int X11Backend::ScreenDpi()
{
    const char* resources = XResourceManagerString(dpy_);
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

// Dispatches events until the main window closes. The pending paint waits until the
// events already read have been handled, so a burst of keys is presented in few
// steps, each a state the handlers left; looking for more on the socket would cost a
// system call per event.
int X11Backend::Run(NativeWindow& main)
{
    auto& mainWindow = static_cast<X11Window&>(main);
    XEvent ev;
    while (!mainWindow.Closed()) {
        XNextEvent(dpy_, &ev);
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            ReadModifierMapping();
            continue;
        }
        if ((ev.type == PropertyNotify && ev.xproperty.window == root_ &&
             ev.xproperty.atom == atoms_[NET_SUPPORTING_WM_CHECK]) ||
            (ev.type == DestroyNotify && wmCheck_ != None && ev.xdestroywindow.window == wmCheck_))
            CheckWindowManager();
        for (X11Window* w : windows_)
            if (w->Handle() == ev.xany.window)
                w->Dispatch(ev);
        if (QLength(dpy_) == 0)
            for (X11Window* w : windows_)
                w->PaintPending();
    }
    return 0;
}

// ---- X11Window ----

X11Window::X11Window(X11Backend& backend, const WindowSpec& spec, WindowEvents& events)
    : backend_(backend), dpy_(backend.Dpy()), events_(events), canvas_(backend.Dpy(), backend.TheVisual()),
      client_(ClientSizeFor16(spec.Client))
{
    XSetWindowAttributes attrs{};
    attrs.background_pixel = canvas_.PixelOf(spec.Color);
    attrs.border_pixel = 0;
    attrs.bit_gravity = NorthWestGravity;
    attrs.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask | PropertyChangeMask | FocusChangeMask;
    attrs.colormap = CopyFromParent;
    window_ = XCreateWindow(dpy_, backend.Root(), Clamp16(spec.Left), Clamp16(spec.Top), SizeFor16(client_.Width),
                            SizeFor16(client_.Height), 0, backend.Depth(), InputOutput, backend.TheVisual(),
                            CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask, &attrs);
    backend_.Remember(this);

    // Placed where asked, frame corner first, and never made to take a fixed size.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | USPosition | PWinGravity;
    size->x = spec.Left;
    size->y = spec.Top;
    size->win_gravity = NorthWestGravity;
    XWMHints* wm = XAllocWMHints();
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XClassHint* cls = XAllocClassHint();
    std::string resName = ProgramName();
    std::string resClass = resName;
    if (!resClass.empty())
        resClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(resClass[0])));
    cls->res_name = resName.data();
    cls->res_class = resClass.data();
    XSetWMNormalHints(dpy_, window_, size);
    XSetWMHints(dpy_, window_, wm);
    XSetClassHint(dpy_, window_, cls);
    // The host goes with the process id, so a manager can tell whose process it is.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty text{};
        if (XStringListToTextProperty(names, 1, &text)) {
            XSetWMClientMachine(dpy_, window_, &text);
            XFree(text.value);
        }
    }
    XFree(size);
    XFree(wm);
    XFree(cls);
    SetCaption(spec.Caption);

    Atom protocols[] = {backend.AtomOf(WM_DELETE_WINDOW)};
    XSetWMProtocols(dpy_, window_, protocols, 1);
    const long pid = getpid();
    XChangeProperty(dpy_, window_, backend.AtomOf(NET_WM_PID), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (const auto ico = LookupResource("MAINICON"))
        if (const auto icon = DecodeIcon(*ico)) {
            std::vector<long> data{icon->Width, icon->Height};
            data.insert(data.end(), icon->Argb.begin(), icon->Argb.end());
            XChangeProperty(dpy_, window_, backend.AtomOf(NET_WM_ICON), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        }

    XGCValues gcv{};
    gcv.graphics_exposures = False;
    copyGc_ = XCreateGC(dpy_, window_, GCGraphicsExposures, &gcv);
    EnsurePixmap(client_);
    RequestFrameExtents();
}

X11Window::~X11Window()
{
    backend_.Forget(this);
    if (pixmap_)
        XFreePixmap(dpy_, pixmap_);
    XFreeGC(dpy_, copyGc_);
    XDestroyWindow(dpy_, window_);
    XFlush(dpy_);
}

// The pixmap only ever grows: what it holds outside the damage is never presented.
void X11Window::EnsurePixmap(TSize size)
{
    if (pixmap_ && size.Width <= pixmapSize_.Width && size.Height <= pixmapSize_.Height)
        return;
    const TSize grown{std::max(size.Width, pixmapSize_.Width), std::max(size.Height, pixmapSize_.Height)};
    if (pixmap_)
        XFreePixmap(dpy_, pixmap_);
    pixmap_ = XCreatePixmap(dpy_, window_, SizeFor16(grown.Width), SizeFor16(grown.Height), static_cast<unsigned>(backend_.Depth()));
    pixmapSize_ = grown;
}

// Before the window is shown, asks the manager what frame it will add, waiting a
// little for the answer; later changes arrive as property changes.
void X11Window::RequestFrameExtents()
{
    if (!backend_.HaveWindowManager()) {
        frame_ = {};
        return;
    }
    if (backend_.WmAnswersFrameRequests()) {
        XEvent req{};
        req.xclient.type = ClientMessage;
        req.xclient.window = window_;
        req.xclient.message_type = backend_.AtomOf(NET_REQUEST_FRAME_EXTENTS);
        req.xclient.format = 32;
        XSendEvent(dpy_, backend_.Root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &req);
        XFlush(dpy_);
        const Atom extents = backend_.AtomOf(NET_FRAME_EXTENTS);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        for (;;) {
            XEvent ev;
            if (XCheckTypedWindowEvent(dpy_, window_, PropertyNotify, &ev)) {
                if (ev.xproperty.atom == extents)
                    break;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left.count()));
            XEventsQueued(dpy_, QueuedAfterReading);
        }
    }
    ReadFrameExtents();
}

void X11Window::Unmanaged()
{
    frame_ = {};
    if (mapped_)
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
}

void X11Window::ReadFrameExtents()
{
    const auto v = ReadCardinals(dpy_, window_, backend_.AtomOf(NET_FRAME_EXTENTS), XA_CARDINAL);
    if (v.size() >= 4)
        frame_ = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[1]),
                  static_cast<std::int32_t>(v[3])};
    else
        frame_ = {};
}

TSize X11Window::SetClientSize(TSize client)
{
    client_ = ClientSizeFor16(client);
    EnsurePixmap(client_);
    XResizeWindow(dpy_, window_, SizeFor16(client_.Width), SizeFor16(client_.Height));
    return client_;
}

void X11Window::SetPosition(std::int32_t left, std::int32_t top)
{
    XMoveWindow(dpy_, window_, Clamp16(left), Clamp16(top));
}

void X11Window::SetCaption(const std::string& caption)
{
    XChangeProperty(dpy_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XChangeProperty(dpy_, window_, backend_.AtomOf(NET_WM_NAME), backend_.AtomOf(UTF8_STRING), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
}

void X11Window::Show()
{
    XMapWindow(dpy_, window_);
    XFlush(dpy_);
}

void X11Window::Dispatch(XEvent& ev)
{
    switch (ev.type) {
    case KeyPress:
        OnKeyPress(ev.xkey);
        break;
    case Expose:
        events_.Exposed({ev.xexpose.x, ev.xexpose.y, std::int64_t{ev.xexpose.x} + ev.xexpose.width,
                         std::int64_t{ev.xexpose.y} + ev.xexpose.height});
        break;
    case ConfigureNotify: {
        const TSize size{ev.xconfigure.width, ev.xconfigure.height};
        if (size != client_) {
            client_ = size;
            EnsurePixmap(size);
        }
        events_.ClientResized(size);
        break;
    }
    case MapNotify:
        mapped_ = true;
        // With no window manager nobody else gives the new window the focus.
        if (!backend_.HaveWindowManager())
            XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
        break;
    case UnmapNotify:
        mapped_ = false;
        break;
    case ReparentNotify:
        // Back on the root: the manager has gone, or is about to.
        if (ev.xreparent.parent == backend_.Root())
            backend_.CheckWindowManager();
        break;
    case PropertyNotify:
        if (ev.xproperty.atom == backend_.AtomOf(NET_FRAME_EXTENTS))
            ReadFrameExtents();
        break;
    case ClientMessage:
        if (ev.xclient.message_type == backend_.AtomOf(WM_PROTOCOLS) &&
            static_cast<Atom>(ev.xclient.data.l[0]) == backend_.AtomOf(WM_DELETE_WINDOW)) {
            events_.CloseRequested();
            closed_ = true;
        }
        break;
    default:
        break;
    }
}

// Picks the symbol the key stands for, with NumLock deciding on the keypad, and
// hands the form its virtual-key code and the modifiers held. X reports the state
// from before the event, so a modifier key's own press adds its own flag.
void X11Window::OnKeyPress(XKeyEvent& key)
{
    const unsigned group = XkbGroupForCoreState(key.state);
    KeySym sym = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(key.keycode), static_cast<int>(group), 0);
    const KeySym shifted = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(key.keycode), static_cast<int>(group), 1);
    // The keypad gives digits only with NumLock on and Shift up; otherwise it is the
    // navigation keys, Shift or not, as on the program's original platform.
    if (IsKeypadKey(sym) && IsKeypadKey(shifted) && (key.state & backend_.NumLockMask()) && !(key.state & ShiftMask))
        sym = shifted;
    const Word vk = x11::KeyFromKeysym(sym);
    if (!vk)
        return;
    TShiftState shift = backend_.ShiftFromState(key.state);
    if (vk == VK_SHIFT)
        shift << ssShift;
    else if (vk == VK_CONTROL)
        shift << ssCtrl;
    else if (vk == VK_MENU)
        shift << ssAlt;
    events_.KeyDown(vk, shift);
}

// One CopyArea, clipped to the damaged rectangles, presents the whole result at once.
void X11Window::PaintPending()
{
    if (!needsPaint_)
        return;
    needsPaint_ = false;
    canvas_.Attach(pixmap_, pixmapSize_);
    const std::span<const TRect> damage = events_.PaintDamage(canvas_);
    if (damage.empty())
        return;
    clip_.clear();
    TRect box;
    for (const TRect& r : damage) {
        const TRect c = Intersect(r, {0, 0, std::min(client_.Width, pixmapSize_.Width), std::min(client_.Height, pixmapSize_.Height)});
        if (c.IsEmpty())
            continue;
        clip_.push_back({static_cast<short>(c.Left), static_cast<short>(c.Top), static_cast<unsigned short>(c.Width()),
                         static_cast<unsigned short>(c.Height())});
        box = Union(box, c);
    }
    if (clip_.empty())
        return;
    XSetClipRectangles(dpy_, copyGc_, 0, 0, clip_.data(), static_cast<int>(clip_.size()), Unsorted);
    XCopyArea(dpy_, pixmap_, window_, copyGc_, static_cast<int>(box.Left), static_cast<int>(box.Top),
              static_cast<unsigned>(box.Width()), static_cast<unsigned>(box.Height()), static_cast<int>(box.Left),
              static_cast<int>(box.Top));
    XFlush(dpy_);
}

}  // namespace

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<X11Backend>(); }

}  // namespace formkit
