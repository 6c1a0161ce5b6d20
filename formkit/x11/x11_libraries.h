// SPDX-License-Identifier: MIT
// Xlib, opened when the X11 backend is tried (the program links neither platform's
// libraries): one list of the functions the backend calls, one table made from it,
// and every function's usual name defined as its entry below, so the backend's code
// reads as plain Xlib calls. A call missing from the list fails to link. Include
// this header before any other X11 header.
#pragma once

#include "formkit/shared_library.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

// The list is applied to S, a macro that receives one function name at a time, so the struct's
// members and the resolving in Load come from the same names and cannot drift apart.
// DefaultScreen, DefaultVisual and the like need no entry: they are Xlib macros that read the
// Display structure.
#define FORMKIT_X11_SYMBOLS(S) \
    S(XAllocClassHint) S(XAllocColor) S(XAllocSizeHints) S(XAllocWMHints) S(XChangeProperty) S(XCloseDisplay)    \
    S(XCopyArea) S(XCreateColormap) S(XCreateGC) S(XCreatePixmap) S(XCreateWindow) S(XDestroyWindow)             \
    S(XDisplayName) S(XFillRectangle) S(XFlush) S(XFree) S(XFreeColormap) S(XFreeGC) S(XFreeModifiermap)         \
    S(XFreePixmap) S(XGetErrorText) S(XGetModifierMapping) S(XGetVisualInfo) S(XGetWindowProperty)               \
    S(XInternAtoms) S(XMapWindow) S(XMoveWindow) S(XNextEvent) S(XOpenDisplay) S(XRefreshKeyboardMapping)        \
    S(XResizeWindow) S(XResourceManagerString) S(XSelectInput) S(XSetClassHint) S(XSetClipRectangles)            \
    S(XSetErrorHandler) S(XSetForeground) S(XSetIOErrorHandler)                                                  \
    S(XSetInputFocus) S(XSetWMClientMachine) S(XSetWMHints) S(XSetWMNormalHints) S(XSetWMProtocols)              \
    S(XStringListToTextProperty) S(XSync) S(XkbLookupKeySym) S(XkbSetDetectableAutoRepeat) S(XkbUseExtension)    \
    S(XrmDestroyDatabase) S(XrmGetResource) S(XrmGetStringDatabase) S(XrmInitialize)

namespace formkit::x11 {

// Holds one entry for each listed name, plus the handle they are resolved from. There is no
// destructor, so the handle is not closed when the object goes.
struct X11Library {
    // The Xkb and Xrm functions live in libX11 too, so this one library serves the whole list.
    static constexpr const char* kSoname = "libX11.so.6";
    // This must expand before the defines below: after them each name passed here could itself be
    // replaced by its x11Library form, which cannot declare a member.
    FORMKIT_X11_SYMBOLS(FORMKIT_LIBRARY_ENTRY)
    void* library = nullptr;
    // Has to run before the first call through any of the names below, XOpenDisplay included.
    void Load()
    {
        // A handle already held is reused. If opening throws, the assignment never happens,
        // library stays null and a later call tries again.
        if (!library)
            library = OpenSharedLibrary(kSoname);
        // Runs on every call, not only the one that opened the library, so a call that follows an
        // interrupted one goes through the whole list again.
        FORMKIT_X11_SYMBOLS(FORMKIT_LIBRARY_RESOLVE)
    }
};
// The defines below name this very object, so loading another X11Library would leave their calls
// without entries.
extern X11Library x11Library;

}  // namespace formkit::x11

// These come after the Xlib includes because they would otherwise rewrite the declarations in
// those headers; a later include of Xutil.h or Xresource.h is then emptied by its own guard. The
// leading :: makes each one work from any namespace.
#define XAllocClassHint ::formkit::x11::x11Library.XAllocClassHint
#define XAllocColor ::formkit::x11::x11Library.XAllocColor
#define XAllocSizeHints ::formkit::x11::x11Library.XAllocSizeHints
#define XAllocWMHints ::formkit::x11::x11Library.XAllocWMHints
#define XChangeProperty ::formkit::x11::x11Library.XChangeProperty
#define XCloseDisplay ::formkit::x11::x11Library.XCloseDisplay
#define XCopyArea ::formkit::x11::x11Library.XCopyArea
#define XCreateColormap ::formkit::x11::x11Library.XCreateColormap
#define XCreateGC ::formkit::x11::x11Library.XCreateGC
#define XCreatePixmap ::formkit::x11::x11Library.XCreatePixmap
#define XCreateWindow ::formkit::x11::x11Library.XCreateWindow
#define XDestroyWindow ::formkit::x11::x11Library.XDestroyWindow
#define XDisplayName ::formkit::x11::x11Library.XDisplayName
#define XFillRectangle ::formkit::x11::x11Library.XFillRectangle
#define XFlush ::formkit::x11::x11Library.XFlush
#define XFree ::formkit::x11::x11Library.XFree
#define XFreeColormap ::formkit::x11::x11Library.XFreeColormap
#define XFreeGC ::formkit::x11::x11Library.XFreeGC
#define XFreeModifiermap ::formkit::x11::x11Library.XFreeModifiermap
#define XFreePixmap ::formkit::x11::x11Library.XFreePixmap
#define XGetErrorText ::formkit::x11::x11Library.XGetErrorText
#define XGetModifierMapping ::formkit::x11::x11Library.XGetModifierMapping
#define XGetVisualInfo ::formkit::x11::x11Library.XGetVisualInfo
// For example, ReadCardinals' XGetWindowProperty(dpy, ...) becomes
// ::formkit::x11::x11Library.XGetWindowProperty(dpy, ...). The preprocessor does not expand a name
// again inside its own replacement, so the last part still names the member.
#define XGetWindowProperty ::formkit::x11::x11Library.XGetWindowProperty
#define XInternAtoms ::formkit::x11::x11Library.XInternAtoms
#define XMapWindow ::formkit::x11::x11Library.XMapWindow
#define XMoveWindow ::formkit::x11::x11Library.XMoveWindow
#define XNextEvent ::formkit::x11::x11Library.XNextEvent
#define XOpenDisplay ::formkit::x11::x11Library.XOpenDisplay
#define XRefreshKeyboardMapping ::formkit::x11::x11Library.XRefreshKeyboardMapping
#define XResizeWindow ::formkit::x11::x11Library.XResizeWindow
#define XResourceManagerString ::formkit::x11::x11Library.XResourceManagerString
#define XSelectInput ::formkit::x11::x11Library.XSelectInput
#define XSetClassHint ::formkit::x11::x11Library.XSetClassHint
#define XSetClipRectangles ::formkit::x11::x11Library.XSetClipRectangles
#define XSetErrorHandler ::formkit::x11::x11Library.XSetErrorHandler
#define XSetForeground ::formkit::x11::x11Library.XSetForeground
#define XSetIOErrorHandler ::formkit::x11::x11Library.XSetIOErrorHandler
#define XSetInputFocus ::formkit::x11::x11Library.XSetInputFocus
#define XSetWMClientMachine ::formkit::x11::x11Library.XSetWMClientMachine
#define XSetWMHints ::formkit::x11::x11Library.XSetWMHints
#define XSetWMNormalHints ::formkit::x11::x11Library.XSetWMNormalHints
#define XSetWMProtocols ::formkit::x11::x11Library.XSetWMProtocols
#define XStringListToTextProperty ::formkit::x11::x11Library.XStringListToTextProperty
#define XSync ::formkit::x11::x11Library.XSync
#define XkbLookupKeySym ::formkit::x11::x11Library.XkbLookupKeySym
#define XkbSetDetectableAutoRepeat ::formkit::x11::x11Library.XkbSetDetectableAutoRepeat
#define XkbUseExtension ::formkit::x11::x11Library.XkbUseExtension
#define XrmDestroyDatabase ::formkit::x11::x11Library.XrmDestroyDatabase
#define XrmGetResource ::formkit::x11::x11Library.XrmGetResource
#define XrmGetStringDatabase ::formkit::x11::x11Library.XrmGetStringDatabase
// A new function needs both its name in the list and a define here; a define alone names a member
// that does not exist and fails to compile where it is used.
#define XrmInitialize ::formkit::x11::x11Library.XrmInitialize
