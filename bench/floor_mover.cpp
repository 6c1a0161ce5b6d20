// SPDX-License-Identifier: MIT
// The key-latency floor: the least an Xlib client does to show a key press. A white
// 242x242 window with a flat teal 57x57 rectangle that the arrow keys move by 5 pixels,
// wrapping by the field rules, drawn straight into the window (no ghosts, no bevel).
// Usage: floor_mover X Y [--split]   (where the window opens)
// With --split it draws each move in two steps, a pause between them, so that the
// screen shows a state no rule produces: the benchmark uses it to prove that its
// torn-frame check sees one.
#include "field/tile_moves.h"
#include "keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int left = argc > 2 ? std::atoi(argv[1]) : 192;
    const int top = argc > 2 ? std::atoi(argv[2]) : 107;
    const bool split = argc > 3 && std::strcmp(argv[3], "--split") == 0;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "floor_mover: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const int side = 242, tile = 57;
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), left, top, side, side, 0, 0xFFFFFF, 0xFFFFFF);
    XSelectInput(dpy, w, ExposureMask | KeyPressMask);
    XMapWindow(dpy, w);
    const GC teal = XCreateGC(dpy, w, 0, nullptr);
    XSetForeground(dpy, teal, 0x008080);
    const GC white = XCreateGC(dpy, w, 0, nullptr);
    XSetForeground(dpy, white, 0xFFFFFF);

    field::TTilePos pos{92, 92};
    XEvent ev;
    for (;;) {
        XNextEvent(dpy, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) {
            XFillRectangle(dpy, w, teal, pos.Left, pos.Top, tile, tile);
        } else if (ev.type == KeyPress) {
            const std::uint16_t key = model::ArrowCode(XLookupKeysym(&ev.xkey, 0));
            if (!key)
                continue;
            const field::TTilePos next = field::MoveTile(key, 5, tile, side, pos);
            XFillRectangle(dpy, w, white, pos.Left, pos.Top, tile, tile);
            if (split) {
                XFlush(dpy);
                usleep(300);
            }
            XFillRectangle(dpy, w, teal, next.Left, next.Top, tile, tile);
            pos = next;
        }
    }
}
