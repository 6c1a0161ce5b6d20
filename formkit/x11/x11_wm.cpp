// SPDX-License-Identifier: MIT
// The window manager: whether one runs, and the frame it puts around a window.
#include "formkit/x11/x11_display.h"

#include <X11/Xatom.h>

namespace formkit::x11 {

// A running manager names its check window on the root, and the window names itself.
bool ReadWindowManager(X11Display& d)
{
    const bool hadWm = d.haveWm;
    d.wmRead = true;
    d.haveWm = false;
    d.wmCheck = None;
    const Atom checkAtom = d.atoms[NET_SUPPORTING_WM_CHECK];
    const auto check = ReadCardinals(d.dpy, d.root, checkAtom, XA_WINDOW);
    std::vector<unsigned long> self;
    if (!check.empty())
        // The check window may be gone already, left behind by a manager that died.
        RequestsFail(d.dpy, [&] {
            self = ReadCardinals(d.dpy, check[0], checkAtom, XA_WINDOW);
            // A manager that dies without tidying up still destroys its check window.
            XSelectInput(d.dpy, check[0], StructureNotifyMask);
        });
    if (self.empty() || self[0] != check[0])
        return hadWm;
    d.haveWm = true;
    d.wmCheck = check[0];
    return false;
}

TFrame ReadFrameExtents(const X11Display& d, Window w)
{
    const auto v = ReadCardinals(d.dpy, w, d.atoms[NET_FRAME_EXTENTS], XA_CARDINAL);
    if (v.size() < 4)
        return {};
    return {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[1]),
            static_cast<std::int32_t>(v[3])};
}

}  // namespace formkit::x11
