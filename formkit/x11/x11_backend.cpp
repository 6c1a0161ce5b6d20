// SPDX-License-Identifier: MIT
// The library's backend over Xlib. How it is put together:
// - this file owns the connection and runs the event loop; start reading at
//   X11Backend::Run. Each event goes to the window it names, and once the events
//   read have been handled each window paints what its form damaged.
// - x11_window.cpp: a form's top-level window. It turns events into calls on the
//   form and composes the damage in a pixmap of the client area's size, presented
//   with one clipped CopyArea; the first picture, and any while the server has no
//   memory for the pixmap, go straight on the window.
// - x11_display.h: what the backend knows of its server, and the files that ask it:
//   the connection (bounded for a server that never answers), its errors, the
//   visual, properties (Xft.dpi), the keyboard (XKB's rules and layout groups,
//   NumLock, a changed map), the window manager.
// - x11_hints.cpp makes the window step by step, x11_canvas.cpp fills rectangles,
//   x11_libraries.h opens Xlib, which the program does not link.
// Before the first picture the program waits for the server only to connect and to
// intern its atoms; the pixmap and the window manager come after it, the keyboard's
// map at the first key.
#include "formkit/x11/x11_backend.h"

#include <algorithm>

namespace formkit {

namespace x11 {

X11Backend::X11Backend(const std::string& waylandFailure)
{
    OpenX11Display(display_, waylandFailure);
    // A window manager that starts or ends shows on the root's properties. Whether one
    // runs is read after the first picture (ReadWindowManagerOnce).
    XSelectInput(display_.dpy, display_.root, PropertyChangeMask);
}

X11Backend::~X11Backend()
{
    if (!display_.dpy)
        return;
    if (display_.colormap != DefaultColormap(display_.dpy, DefaultScreen(display_.dpy)))
        XFreeColormap(display_.dpy, display_.colormap);
    XCloseDisplay(display_.dpy);
}

std::unique_ptr<NativeWindow> X11Backend::OpenWindow(const WindowSpec& spec, WindowEvents& events)
{
    return std::make_unique<X11Window>(*this, spec, events);
}

void X11Backend::Forget(X11Window* w) { windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end()); }

void X11Backend::ReadWindowManagerOnce()
{
    if (display_.wmRead)
        return;
    ReadWindowManager(display_);
    for (X11Window* w : windows_)
        w->ManagerRead();
}

void X11Backend::WindowManagerChanged()
{
    if (ReadWindowManager(display_))
        for (X11Window* w : windows_)
            w->Unmanaged();
}

// Dispatches events until Quit. The pending paint waits until the events already
// read have been handled, so a burst of keys is presented in few steps, each a state
// the handlers left; looking for more on the socket would cost a system call per event.
int X11Backend::Run()
{
    XEvent ev;
    while (!status_.has_value()) {
        XNextEvent(display_.dpy, &ev);
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            if (display_.keyboardRead)
                ReadModifierMasks(display_);
            continue;
        }
        if (ev.type == KeyPress && !display_.keyboardRead)
            ReadKeyboard(display_);
        DispatchToWindows(ev);
        if (QLength(display_.dpy) == 0)
            for (X11Window* w : windows_)
                w->PaintPending();
    }
    return *status_;
}

// News of the window manager is the backend's; every event also goes to the window
// it is for.
void X11Backend::DispatchToWindows(XEvent& ev)
{
    if ((ev.type == PropertyNotify && ev.xproperty.window == display_.root &&
         ev.xproperty.atom == display_.atoms[NET_SUPPORTING_WM_CHECK]) ||
        (ev.type == DestroyNotify && display_.wmCheck != None && ev.xdestroywindow.window == display_.wmCheck))
        WindowManagerChanged();
    for (X11Window* w : windows_)
        if (w->Handle() == ev.xany.window)
            w->Dispatch(ev);
}

}  // namespace x11

// Xlib is opened first: a missing one is this backend failing to connect.
std::unique_ptr<Backend> CreateX11Backend(const std::string& waylandFailure)
{
    x11::x11Library.Load();
    return std::make_unique<x11::X11Backend>(waylandFailure);
}

}  // namespace formkit
