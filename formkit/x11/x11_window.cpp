// SPDX-License-Identifier: MIT
// A form's top-level X window: made in the steps of x11_hints.cpp, its events turned
// into calls on the form, and the form's damage composed in a pixmap of the client
// area's size and presented with one CopyArea clipped to it, so that nothing on the
// screen is ever half-updated.
#include "formkit/errors.h"
#include "formkit/x11/x11_backend.h"

#include <vector>

namespace formkit::x11 {

X11Window::X11Window(X11Backend& backend, const WindowSpec& spec, WindowEvents& events)
    : backend_(backend), display_(backend.Server()), dpy_(display_.dpy), events_(events),
      dpi_(ReadScreenDpi(dpy_)), canvas_(display_), client_{1, 1}
{
    window_ = CreateTopLevel(display_, spec, client_, canvas_.PixelOf(spec.color));
    XGCValues gcv{};
    gcv.graphics_exposures = False;
    copyGc_ = XCreateGC(dpy_, window_, GCGraphicsExposures, &gcv);
    backend_.Remember(this);
    // What the manager must know before the window is mapped; the rest, and the
    // pixmap, wait until the first picture is on the screen (AfterFirstPicture). The
    // icon is among the first: a manager that finds none when it takes the window on
    // (openbox) writes a default icon of its own, which can land after ours. The
    // window's events are selected as it is mapped (Show): until then the properties
    // set here and the size the form settles on would each come back as an event
    // that tells nothing new.
    SetHints(display_, window_, spec);
    SetTitle(display_, window_, spec.caption);
    SetIcon(display_, window_);
    SetProtocols(display_, window_);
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

// Once the first picture is on the screen: the pixmap and whether a manager runs,
// each of which waits for the server's answer, and the host and process the manager
// may show. None of it needs to delay the picture. The keyboard's map waits for the
// first key.
void X11Window::AfterFirstPicture()
{
    shown_ = true;
    FitPixmap();
    backend_.ReadWindowManagerOnce();
    SetClientMachine(display_, window_);
}

void X11Window::ManagerRead()
{
    if (display_.haveWm)
        frame_ = ReadFrameExtents(display_, window_);
    else
        TakeFocus();
}

void X11Window::Unmanaged()
{
    frame_ = {};
    TakeFocus();
}

// With no window manager nobody else gives the window the focus; it can take it only
// while it is mapped.
void X11Window::TakeFocus()
{
    if (mapped_)
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
}

// Gives the pixmap the client area's size, once the first picture is shown. What it
// holds outside the damage is never presented, so a new one needs nothing drawn.
// A server out of memory may refuse it (a 32767-pixel square takes 4 GiB): then the
// form paints on the window itself until a later size can be had.
void X11Window::FitPixmap()
{
    if (!shown_ || pixmapSize_ == client_)
        return;
    if (pixmap_)
        XFreePixmap(dpy_, pixmap_);
    pixmap_ = None;
    pixmapSize_ = client_;
    Pixmap fresh = None;
    if (!RequestsFail(dpy_, [&] {
            fresh = XCreatePixmap(dpy_, window_, static_cast<unsigned>(client_.Width), static_cast<unsigned>(client_.Height),
                                  static_cast<unsigned>(display_.depth));
        }))
        pixmap_ = fresh;
}

TSize X11Window::SetClientSize(TSize client)
{
    client_ = ClientSizeFor16(client);
    FitPixmap();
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
        const PressedKey key = TranslateKeyPress(display_, ev.xkey);
        events_.KeyDown(key.key, key.shift);
        break;
    }
    case Expose:
        events_.Exposed({ev.xexpose.x, ev.xexpose.y, std::int64_t{ev.xexpose.x} + ev.xexpose.width,
                         std::int64_t{ev.xexpose.y} + ev.xexpose.height});
        // The last of the exposures that first show the window: the first picture is
        // painted at once, and what waited for it follows.
        if (!shown_ && ev.xexpose.count == 0) {
            PaintPending();
            AfterFirstPicture();
        }
        break;
    case ConfigureNotify:
        client_ = {ev.xconfigure.width, ev.xconfigure.height};
        FitPixmap();
        events_.ClientResized(client_);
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
        // Back on the root: the manager has gone, or is about to.
        if (ev.xreparent.parent == display_.root)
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

void X11Window::OnMap()
{
    mapped_ = true;
    if (display_.wmRead && !display_.haveWm)
        TakeFocus();
}

void X11Window::OnClientMessage(const XClientMessageEvent& ev)
{
    if (ev.message_type == display_.atoms[WM_PROTOCOLS] && static_cast<Atom>(ev.data.l[0]) == display_.atoms[WM_DELETE_WINDOW])
        events_.CloseRequested();
}

// Paints the damage in the pixmap and presents it; without a pixmap (before the
// first picture, or when the server had no memory for one) on the window itself.
// Xlib sends the requests as it waits for the next event.
void X11Window::PaintPending()
{
    if (!needsPaint_)
        return;
    needsPaint_ = false;
    canvas_.Attach(pixmap_ ? pixmap_ : window_);
    const Painted painted = events_.PaintDamage(canvas_, client_);
    if (pixmap_)
        Present(painted);
}

// Copies the painted box from the pixmap to the window, clipped to what was painted.
void X11Window::Present(const Painted& painted)
{
    if (painted.bounds.IsEmpty())
        return;
    std::vector<XRectangle> clip;
    for (const TRect& r : painted.rects)
        clip.push_back({static_cast<short>(r.Left), static_cast<short>(r.Top), static_cast<unsigned short>(r.Width()),
                        static_cast<unsigned short>(r.Height())});
    const TRect& box = painted.bounds;
    XSetClipRectangles(dpy_, copyGc_, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
    XCopyArea(dpy_, pixmap_, window_, copyGc_, static_cast<int>(box.Left), static_cast<int>(box.Top),
              static_cast<unsigned>(box.Width()), static_cast<unsigned>(box.Height()), static_cast<int>(box.Left),
              static_cast<int>(box.Top));
}

}  // namespace formkit::x11
