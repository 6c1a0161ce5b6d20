// SPDX-License-Identifier: MIT
// The Xlib backend's two classes: the backend, which owns the connection and runs the
// event loop (x11_backend.cpp), and a form's window (x11_window.cpp), made in named
// steps (x11_hints.cpp). Only the backend's own files include this.
#pragma once

#include "formkit/backend.h"
#include "formkit/x11/x11_canvas.h"
#include "formkit/x11/x11_display.h"

#include <optional>
#include <vector>

namespace formkit::x11 {

class X11Backend;

class X11Window final : public NativeWindow {
public:
    X11Window(X11Backend& backend, const WindowSpec& spec, WindowEvents& events);
    ~X11Window() override;

    int Dpi() const override { return dpi_; }
    TFrame Frame() const override { return frame_; }
    TSize SetClientSize(TSize client) override;
    void SetPosition(std::int32_t left, std::int32_t top) override;
    void SetCaption(const std::string& caption) override;
    void Invalidate() override { needsPaint_ = true; }
    void Show() override;

    Window Handle() const { return window_; }
    // The window manager has gone: no frame, and nobody else to give the focus.
    void Unmanaged();
    // Whether a manager runs is known now: its frame, or with none the focus.
    void ManagerRead();
    // Handles one event for this window.
    void Dispatch(XEvent& ev);
    // Paints and presents whatever the form has damaged.
    void PaintPending();

private:
    void Present(const Painted& painted);
    void AfterFirstPicture();
    void FitPixmap();
    void OnMap();
    void TakeFocus();
    void OnClientMessage(const XClientMessageEvent& ev);

    X11Backend& backend_;
    const X11Display& display_;
    Display* dpy_;
    WindowEvents& events_;
    int dpi_;  // Xft.dpi as the window opened
    Window window_ = None;
    Pixmap pixmap_ = None;  // None: the server could not make one of pixmapSize_
    TSize pixmapSize_;
    GC copyGc_ = nullptr;
    PixmapCanvas canvas_;
    TSize client_;
    TFrame frame_;
    bool needsPaint_ = false;
    bool mapped_ = false;
    bool shown_ = false;  // the first picture is on the screen
};

class X11Backend final : public Backend {
public:
    explicit X11Backend(const std::string& waylandFailure);
    ~X11Backend() override;

    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override;
    int Run() override;
    void Quit(int status) override { status_ = status; }

    const X11Display& Server() const { return display_; }
    void Remember(X11Window* w) { windows_.push_back(w); }
    void Forget(X11Window* w);
    // A window manager may have started or ended: reads it afresh, and the windows
    // learn if it has gone.
    void WindowManagerChanged();
    // Reads whether a window manager runs, once, after the first picture.
    void ReadWindowManagerOnce();

private:
    void DispatchToWindows(XEvent& ev);

    X11Display display_;
    std::vector<X11Window*> windows_;
    std::optional<int> status_;  // set by Quit: Run returns it
};

// ---- x11_hints.cpp: the window's creation, step by step ----

// The top-level window itself, the form's colour behind it; it hears of no event yet.
Window CreateTopLevel(const X11Display& d, const WindowSpec& spec, TSize client, unsigned long background);
// The events the window wants: keys, exposures, its size and state, and its
// properties (the manager's frame extents).
void SelectEvents(const X11Display& d, Window w);
// Where the window goes and how the manager treats it: size hints (placed where
// asked, frame corner first, never a fixed size), WM hints (takes the focus), class.
void SetHints(const X11Display& d, Window w, const WindowSpec& spec);
// The host and the process id, so a manager can tell whose process it is.
void SetClientMachine(const X11Display& d, Window w);
// The caption, as the old WM_NAME and the UTF-8 _NET_WM_NAME.
void SetTitle(const X11Display& d, Window w, const std::string& caption);
// Closing through the manager comes as a message rather than a killed connection.
void SetProtocols(const X11Display& d, Window w);
// The program's icon, as the ARGB pixels _NET_WM_ICON takes.
void SetIcon(const X11Display& d, Window w);

// The client size an X window can take: 1 to 32767 pixels each way.
TSize ClientSizeFor16(TSize s);
// A coordinate as the 16 bits the protocol carries.
short Clamp16(std::int64_t v);

}  // namespace formkit::x11
