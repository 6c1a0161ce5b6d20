// SPDX-License-Identifier: MIT
// What the server's properties say: lists of 32-bit items on a window, and the
// screen's resolution from the resource database desktops set on the root.
#include "formkit/x11/x11_display.h"

#include <X11/Xresource.h>

#include <cstdlib>

namespace formkit::x11 {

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

int ReadScreenDpi(Display* dpy)
{
    const char* resources = XResourceManagerString(dpy);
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
            dpi = static_cast<int>(d + 0.5);  // rounded: d is positive, and the sum exact
    }
    if (db)
        XrmDestroyDatabase(db);
    return dpi;
}

}  // namespace formkit::x11
