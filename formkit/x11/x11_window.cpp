// SPDX-License-Identifier: MIT
// A form's top-level X window: made in the steps of x11_hints.cpp, its events turned
// into calls on the form, and the form's damage painted: what the form changed by
// itself straight on the window, in one write the server carries out at once;
// what the server exposed composed in an off-screen pixmap and presented with a
// single CopyArea clipped to the damage. Either way nothing on screen is ever
// half-updated.
#include "formkit/errors.h"
#include "formkit/x11/x11_backend.h"

#include <utility>

namespace formkit::x11 {

X11Window::X11Window(X11Backend& backend, const WindowSpec& spec, WindowEvents& events)
    : backend_(backend), display_(backend.Server()), dpy_(display_.dpy), events_(events),
      canvas_(display_), client_(ClientSizeFor16(spec.client))
{
    window_ = CreateTopLevel(display_, spec, client_, canvas_.PixelOf(spec.color));
    parent_ = display_.root;
    backend_.Remember(this);
    // What the manager must know before the window is mapped; the rest, and the
    // pixmap, wait until the first picture is on the screen (AfterFirstPicture). The
    // icon is among the first: a manager that finds none when it takes the window on
    // (openbox) writes a default icon of its own, which can land after ours.
    SetHints(display_, window_, spec);
    SetTitle(display_, window_, spec.caption);
    SetIcon(display_, window_);
    SetProtocols(display_, window_);

    // The window's events are selected as it is mapped (Show): until then the
    // properties just set and the size the form settles on before it shows would each
    // come back as an event that tells nothing new, each one a write of the server's
    // and a wake-up of ours before the first picture. Asking a manager for the frame
    // needs its answer now.
    if (display_.haveWm)
        SelectEvents(display_, window_);
    frame_ = RequestFrameExtents(display_, window_);
}

// Once the first picture is on the screen: the pixmap exposures are composed in
// (whose making waits for the server's answer), whether a manager runs (with the
// atoms that takes), and the host and process the manager may show. The keyboard's
// map waits for the first key.
void X11Window::AfterFirstPicture()
{
    shown_ = true;
    EnsurePixmap(client_);
    backend_.ReadWindowManagerOnce();
    SetClientMachine(display_, window_);
    XFlush(dpy_);
}

void X11Window::ManagerRead()
{
    if (display_.haveWm)
        frame_ = ReadFrameExtents(display_, window_);
    else if (mapped_)
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
}

X11Window::~X11Window()
{
    backend_.Forget(this);
    if (pixmap_)
        XFreePixmap(dpy_, pixmap_);
    if (copyGc_)
        XFreeGC(dpy_, copyGc_);
    XDestroyWindow(dpy_, window_);
    XFlush(dpy_);
}

// A server out of memory may refuse a pixmap as large as the client: then the old
// one goes and the client's size alone is tried again; if that fails too, the window
// goes without (and is painted on directly) until a later resize brings a size the
// server can make.
void X11Window::EnsurePixmap(TSize client)
{
    if (!shown_)
        return;
    const auto fitted = FittedSurface(pixmapSize_, client);
    if (!fitted || ReplacePixmap(*fitted) || !pixmap_)
        return;
    XFreePixmap(dpy_, pixmap_);
    pixmap_ = None;
    pixmapSize_ = {};
    ReplacePixmap(client);
}

// Makes a pixmap of the size in place of the current one; false, keeping the current
// one, if the server cannot.
bool X11Window::ReplacePixmap(TSize size)
{
    const TSize made = ClientSizeFor16(size);
    Pixmap fresh = None;
    if (RequestsFail(dpy_, [&] {
            fresh = XCreatePixmap(dpy_, window_, static_cast<unsigned>(made.Width), static_cast<unsigned>(made.Height),
                                  static_cast<unsigned>(display_.depth));
        }))
        return false;
    if (pixmap_)
        XFreePixmap(dpy_, pixmap_);
    pixmap_ = fresh;
    pixmapSize_ = made;
    return true;
}

void X11Window::Unmanaged()
{
    frame_ = {};
    if (mapped_)
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
}

TSize X11Window::SetClientSize(TSize client)
{
    client_ = ClientSizeFor16(client);
    EnsurePixmap(client_);
    XResizeWindow(dpy_, window_, static_cast<unsigned>(client_.Width), static_cast<unsigned>(client_.Height));
    return client_;
}

void X11Window::SetPosition(std::int32_t left, std::int32_t top) { XMoveWindow(dpy_, window_, Clamp16(left), Clamp16(top)); }

void X11Window::SetCaption(const std::string& caption) { SetTitle(display_, window_, caption); }

void X11Window::Show()
{
    SelectEvents(display_, window_);
    XMapWindow(dpy_, window_);
    XFlush(dpy_);
}

void X11Window::Dispatch(XEvent& ev)
{
    switch (ev.type) {
    case KeyPress: {
        const KeyDown key = backend_.Translate(ev.xkey);
        events_.KeyDown(key.key, key.shift);
        break;
    }
    case Expose:
        // Raised before the requests of a paint of the whole window (the first
        // picture, on the map): that paint covers it.
        if (ev.xexpose.serial < paintedWholeFrom_)
            break;
        exposed_ = true;
        events_.Exposed({ev.xexpose.x, ev.xexpose.y, std::int64_t{ev.xexpose.x} + ev.xexpose.width,
                         std::int64_t{ev.xexpose.y} + ev.xexpose.height});
        break;
    case ConfigureNotify:
        OnConfigure(ev.xconfigure);
        break;
    case MapNotify:
        OnMap();
        break;
    case UnmapNotify:
        mapped_ = false;
        break;
    case DestroyNotify:
        // Another client destroyed the window: there is nothing left to show or type
        // on, and no close to wait for.
        if (ev.xdestroywindow.window == window_)
            throw EPlatformError("the window was destroyed by another program");
        break;
    case ReparentNotify:
        parent_ = ev.xreparent.parent;
        // Back on the root: the manager has gone, or is about to.
        if (parent_ == display_.root)
            backend_.WindowManagerChanged();
        break;
    case PropertyNotify:
        if (ev.xproperty.atom == display_.atoms[NET_FRAME_EXTENTS])
            frame_ = ReadFrameExtents(display_, window_);
        break;
    case ClientMessage:
        OnClientMessage(ev.xclient);
        break;
    default:
        break;
    }
}

void X11Window::OnConfigure(const XConfigureEvent& ev)
{
    const TSize size{ev.width, ev.height};
    if (size != client_) {
        client_ = size;
        EnsurePixmap(size);
    }
    events_.ClientResized(size);
}

// With no window manager nobody else gives the new window the focus. A window the
// root holds itself is on the screen once it is mapped, its background filled: the
// first picture need not wait for the Expose the server sends after this, and that
// Expose, raised before the picture's requests, asks for nothing more. In a
// manager's frame it waits, since the frame may not be mapped yet.
void X11Window::OnMap()
{
    mapped_ = true;
    if (display_.wmRead && !display_.haveWm)
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
    if (!shown_ && parent_ == display_.root) {
        events_.Exposed({0, 0, client_.Width, client_.Height});
        paintedWholeFrom_ = NextRequest(dpy_);
    }
}

void X11Window::OnClientMessage(const XClientMessageEvent& ev)
{
    if (ev.message_type == display_.atoms[WM_PROTOCOLS] && static_cast<Atom>(ev.data.l[0]) == display_.atoms[WM_DELETE_WINDOW])
        events_.CloseRequested();
}

// Paints the damage. What the form changed by itself (a key's moves: a few fills)
// is painted straight on the window and left for Xlib to send, all of it, as it
// waits for the next event: the server reads those requests in one piece and
// carries them out before it serves another client, so no one sees the window
// between two of them. Damage the server exposed, which may be the whole client area
// in many pieces, is composed in the pixmap and presented with one CopyArea. Without
// a pixmap as large as the client everything is painted on the window, as the
// first picture is.
void X11Window::PaintPending()
{
    if (!needsPaint_)
        return;
    needsPaint_ = false;
    const bool exposed = std::exchange(exposed_, false);
    const bool fits = pixmap_ && pixmapSize_.Width >= client_.Width && pixmapSize_.Height >= client_.Height;
    if (!exposed || !fits) {
        canvas_.Attach(window_);
        events_.PaintDamage(canvas_, client_);
        canvas_.Flush();
        if (mapped_ && !shown_) {
            XFlush(dpy_);
            AfterFirstPicture();
        }
        return;
    }
    canvas_.Attach(pixmap_);
    const Painted painted = events_.PaintDamage(canvas_, pixmapSize_);
    canvas_.Flush();
    Present(painted);
}

// Copies the painted box from the pixmap to the window, clipped to what was painted;
// Xlib sends it as it waits for the next event. The copy's GC is made the first time.
void X11Window::Present(const Painted& painted)
{
    if (painted.bounds.IsEmpty())
        return;
    clip_.clear();
    for (const TRect& r : painted.rects)
        clip_.push_back({static_cast<short>(r.Left), static_cast<short>(r.Top), static_cast<unsigned short>(r.Width()),
                         static_cast<unsigned short>(r.Height())});
    if (!copyGc_) {
        XGCValues gcv{};
        gcv.graphics_exposures = False;
        copyGc_ = XCreateGC(dpy_, window_, GCGraphicsExposures, &gcv);
    }
    const TRect& box = painted.bounds;
    XSetClipRectangles(dpy_, copyGc_, 0, 0, clip_.data(), static_cast<int>(clip_.size()), Unsorted);
    XCopyArea(dpy_, pixmap_, window_, copyGc_, static_cast<int>(box.Left), static_cast<int>(box.Top),
              static_cast<unsigned>(box.Width()), static_cast<unsigned>(box.Height()), static_cast<int>(box.Left),
              static_cast<int>(box.Top));
}

}  // namespace formkit::x11
