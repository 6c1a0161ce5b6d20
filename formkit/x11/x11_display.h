// SPDX-License-Identifier: MIT
// What the Xlib backend knows about its server, in one plain struct, and the
// functions that fill it in and ask the server: the connection (x11_display.cpp), its
// error handlers (x11_errors.cpp), the visual (x11_visual.cpp), property readers
// (x11_properties.cpp), the modifier map (x11_keyboard.cpp) and the window manager
// (x11_wm.cpp). Only the backend's own files include this.
#pragma once

#include "formkit/keysyms.h"
#include "formkit/types.h"
#include "formkit/x11/x11_libraries.h"

#include <functional>
#include <string>
#include <vector>

namespace formkit::x11 {

// The atoms the backend names, interned as the connection opens.
enum AtomIndex {
    WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, NET_WM_NAME, NET_WM_ICON,
    NET_WM_PID, NET_FRAME_EXTENTS, NET_SUPPORTING_WM_CHECK, ATOM_COUNT
};

struct X11Display {
    Display* dpy = nullptr;
    Window root = None;
    // The visual the windows use, its depth and a colormap for it: the screen's
    // default where that is TrueColor; else a TrueColor visual the screen offers,
    // with a colormap of its own, unless it cannot show every colour exactly and the
    // default visual's colormap can; else the default visual, whose colormap the
    // colours are allocated from (x11_visual.cpp).
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = None;
    Atom atoms[ATOM_COUNT] = {};
    // The ModN bits that Alt and NumLock sit on in the server's modifier map.
    unsigned altMask = Mod1Mask;
    unsigned numLockMask = Mod2Mask;
    // Whether the keyboard extension is in use (XKB_DISABLE turns it off for Xlib);
    // without it keys resolve through the core key map.
    bool xkb = false;
    // Whether the keyboard's map and modifiers have been read (ReadKeyboard): at the
    // first key, so that neither the first picture nor a program never typed on
    // waits for them or keeps them.
    bool keyboardRead = false;
    // Whether a window manager runs. The frame it adds is known only once it has
    // taken the window on, and is read from the window's property as it changes.
    bool wmRead = false;  // whether haveWm has been read: after the first picture
    bool haveWm = false;
    Window wmCheck = None;  // the running manager's check window, watched for its end
};

// ---- x11_display.cpp: the connection ----

// Connects to the server named by DISPLAY and fills in the struct; throws
// EPlatformError with the reason on one line if it cannot. A server that takes the
// connection and does not answer in 5 s ends the program with one line, status 1,
// which starts with why Wayland failed before, if it did.
void OpenX11Display(X11Display& d, const std::string& waylandFailure);

// ---- x11_stderr.cpp: what Xlib writes on stderr ----

// Runs the function with stderr caught; gives back what it wrote there. The function
// is given a descriptor of the real stderr, for a line that must reach the user.
std::string CaptureStderr(const std::function<void(int stderrFd)>& run);
// Folds a text's white space into single spaces, trimmed, so it reads as one line.
std::string OneLine(const std::string& text);

// ---- x11_errors.cpp: the server's errors ----

// Installs the handlers: a lost connection ends the program with one line, a failed
// request is reported on one line unless RequestsFail is watching it.
void SetErrorHandlers();
// Runs requests that may fail, waits for their answers, and says whether any failed;
// their errors are not reported, others' still are.
bool RequestsFail(Display* dpy, const std::function<void()>& requests);

// ---- x11_visual.cpp: the visual ----

// Picks the visual, its depth and colormap for a connection just opened.
void ChooseVisual(X11Display& d);

// ---- x11_properties.cpp: what the server's properties say ----

// Reads a property of 32-bit items (Xlib hands them over as longs).
std::vector<unsigned long> ReadCardinals(Display* dpy, Window w, Atom property, Atom type);
// Xft.dpi from the server's resource database, as desktops set it; 96 without one.
int ReadScreenDpi(Display* dpy);

// ---- x11_keyboard.cpp: keys as this server maps them ----

// Reads which ModN bits Alt and NumLock sit on.
void ReadModifierMasks(X11Display& d);
// Asks for held keys as presses alone and reads the modifiers, and with them the map.
void ReadKeyboard(X11Display& d);

// The virtual-key code and the shift state of a key press: every press has one.
PressedKey TranslateKeyPress(const X11Display& d, const XKeyEvent& key);

// ---- x11_wm.cpp: the window manager ----

// Reads afresh whether a window manager runs; true when one that ran has gone.
bool ReadWindowManager(X11Display& d);
// The frame the manager last reported around the window; zero if it said nothing.
TFrame ReadFrameExtents(const X11Display& d, Window w);

}  // namespace formkit::x11
