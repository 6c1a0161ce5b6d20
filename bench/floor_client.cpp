// SPDX-License-Identifier: MIT
// The start-up floor: the least an Xlib client does to show the program's first
// picture. One window at the program's place, white, with the bevelled teal tile
// in its middle, painted on the first Expose; then it waits for events until killed.
#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "floor_client: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const unsigned long white = WhitePixel(dpy, screen);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 192, 107, 242, 242, 0, white, white);
    XSelectInput(dpy, w, ExposureMask);
    XMapWindow(dpy, w);

    // A 24-bit TrueColor screen: pixel values are 0xRRGGBB.
    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    const int x = 92, y = 92, side = 57;
    XEvent ev;
    for (;;) {
        XNextEvent(dpy, &ev);
        if (ev.type != Expose || ev.xexpose.count != 0)
            continue;
        XSetForeground(dpy, gc, 0x008080);
        XFillRectangle(dpy, w, gc, x, y, side, side);
        XSetForeground(dpy, gc, 0xFFFFFF);
        const XSegment light[] = {{short(x), short(y), short(x + side - 2), short(y)},
                                  {short(x), short(y), short(x), short(y + side - 2)}};
        XDrawSegments(dpy, w, gc, const_cast<XSegment*>(light), 2);
        XSetForeground(dpy, gc, 0x808080);
        const XSegment shade[] = {{short(x + side - 1), short(y), short(x + side - 1), short(y + side - 1)},
                                  {short(x), short(y + side - 1), short(x + side - 1), short(y + side - 1)}};
        XDrawSegments(dpy, w, gc, const_cast<XSegment*>(shade), 2);
    }
}
