// SPDX-License-Identifier: MIT
// The one seam between the class library and a windowing system. Only formkit's own
// sources include this; each backend (x11/, wayland/, win32/, web/) implements it in a leaf
// that nothing else includes. CMake compiles Win32 into the Windows binary, and both
// Wayland and X11 into the Linux one, which picks one of them at start.
//
// A form comes up in the same steps on every backend: the window first, then the scale.
// Backend::OpenWindow opens the window, hidden and not yet sized, and returns once the
// system has said at what resolution it shows it (on Wayland, at the first configure);
// the form scales its layout once to NativeWindow::Dpi, then sizes the window
// (SetClientSize), runs its create event, and shows it.
#pragma once

#include "formkit/keys.h"
#include "formkit/types.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace formkit {

// Drawing on the window's off-screen surface (see Painted). Rectangles arrive clipped
// to the client area and to the surface; system colours are resolved by the backend
// at paint time.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void FillRect(const TRect& r, TColor c) = 0;
};

// What PaintDamage drew: disjoint rectangles, each inside the client area and the
// surface, and the box around them all (empty when nothing was drawn). rects stays
// valid until the next call. The backend presents it at once: X and Win32 in one copy
// of bounds from the off-screen surface, clipped to rects; Wayland in one commit of the
// buffer with rects as its damage; the browser by putting each of rects on its canvas.
// X's first picture, and any while X or Win32 has no memory for the surface, the
// canvas draws on the window itself, and nothing is copied.
struct Painted {
    std::span<const TRect> rects;
    TRect bounds;
};

// What a native window tells the form that owns it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // A key went down (or auto-repeated). key is a virtual-key code; shift holds the
    // modifiers held with it, including the key's own flag when it is a modifier.
    virtual void KeyDown(Word key, TShiftState shift) = 0;
    // The client area now has this size (the user or the window manager resized it).
    virtual void ClientResized(TSize client) = 0;
    // Part of the client area must be drawn again (uncovered, or its surface was lost).
    virtual void Exposed(const TRect& r) = 0;
    // The user or the window manager asked the window to close. The form decides what
    // follows; closing the main form ends the message loop through Backend::Quit.
    virtual void CloseRequested() = 0;
    // Draws everything damaged since the last call into the canvas, over a surface of
    // the given size, and says what it drew, which the backend then presents.
    virtual Painted PaintDamage(Canvas& canvas, TSize surface) = 0;
    // Where the controls on view in the client area lie, bottom first: what a screen
    // reader may be told of it (the browser's page does).
    virtual std::vector<TRect> ControlsShown() = 0;
};

// What a window is opened with. Its size comes later, once the layout is scaled.
struct WindowSpec {
    std::string caption;   // UTF-8
    std::int32_t left = 0;  // the outer top-left corner, on the screen
    std::int32_t top = 0;
    TColor color = clWhite; // what the client area shows where nothing is drawn
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    // The resolution the window is shown at, in pixels per inch, as the system gave it
    // when the window opened (96 where it says nothing); kept for the window's life.
    virtual int Dpi() const = 0;
    // How far the frame reaches beyond the client area; all zero with no frame.
    virtual TFrame Frame() const = 0;
    // Asks for a new client size; gives the size the window takes, which the system
    // may have limited (X and Wayland: 1 to 32767 pixels each way; Wayland: the
    // compositor's size while it holds the window maximised, fullscreen or tiled).
    virtual TSize SetClientSize(TSize client) = 0;
    virtual void SetPosition(std::int32_t left, std::int32_t top) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The form has damage to paint; the backend calls PaintDamage when it is time
    // (X: once its event queue has drained, the first picture as soon as the map's
    // exposures are in; Win32: in WM_PAINT; Wayland: once the events
    // read are handled and the last commit's frame callback has come).
    virtual void Invalidate() = 0;
    // Shows the window and gives it the keyboard focus.
    virtual void Show() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Opens the window, not yet shown and not yet sized, and returns once its resolution
    // is known. Its events go to events from then on. (Not "CreateWindow": that is a
    // <windows.h> macro.)
    virtual std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) = 0;
    // Dispatches events until Quit is called; gives the status Quit was given.
    virtual int Run() = 0;
    // Makes Run return status once the event in hand has been handled.
    virtual void Quit(int status) = 0;
};

// The program's name as the user started it, for messages.
std::string ProgramName();

// Connects to the windowing system; throws EPlatformError (with a one-line message) if it cannot.
// On Windows the Win32 backend defines it, in the browser the web backend; on Linux it
// picks one of the two below.
std::unique_ptr<Backend> CreateBackend();

// Each Linux backend's own factory, with CreateBackend's contract. The X11 one is
// given why the Wayland one failed, if it was tried, for a line it writes itself.
std::unique_ptr<Backend> CreateWaylandBackend();
std::unique_ptr<Backend> CreateX11Backend(const std::string& waylandFailure);

}  // namespace formkit
