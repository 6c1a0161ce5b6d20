// SPDX-License-Identifier: MIT
// Making a form's top-level window, step by step: the window, what it tells the
// window manager (hints, class, client machine, protocols), its title and its icon.
#include "formkit/resources.h"
#include "formkit/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace formkit::x11 {

// Builds a window out of Xlib requests, keeping no state between calls. CreateTopLevel returns the
// id that the other functions take, and all but the two clamps read an X11Display that must
// already be open, with its visual, colormap and atoms filled in. Requests are queued without
// waiting for answers, so a refused one shows up later in the error handler, not as a return value
// here.
short Clamp16(std::int64_t v) { return static_cast<short>(std::clamp<std::int64_t>(v, -32768, 32767)); }

TSize ClientSizeFor16(TSize s) { return {std::clamp(s.Width, 1, 32767), std::clamp(s.Height, 1, 32767)}; }

// The position is clamped here (a left of 40000 becomes 32767) but client is not: it must already
// be 1 to 32767 each way, since the server refuses a zero width or height.
Window CreateTopLevel(const X11Display& d, const WindowSpec& spec, TSize client, unsigned long background)
{
    XSetWindowAttributes attrs{};
    attrs.background_pixel = background;
    // Needed with the colormap when the visual is not the root's: the border and colormap
    // inherited by default would then fail with BadMatch.
    attrs.border_pixel = 0;
    // Keeps the old pixels at the top left on a resize; the default gravity discards them.
    attrs.bit_gravity = NorthWestGravity;
    attrs.colormap = d.colormap;
    return XCreateWindow(d.dpy, d.root, Clamp16(spec.left), Clamp16(spec.top), static_cast<unsigned>(client.Width),
                         static_cast<unsigned>(client.Height), 0, d.depth, InputOutput, d.visual,
                         CWBackPixel | CWBorderPixel | CWBitGravity | CWColormap, &attrs);
}

void SelectEvents(const X11Display& d, Window w)
{
    // This replaces the connection's whole mask for the window, so further event kinds belong in
    // this one call.
    XSelectInput(d.dpy, w, KeyPressMask | ExposureMask | StructureNotifyMask | PropertyChangeMask);
}

void SetHints(const X11Display& d, Window w, const WindowSpec& spec)
{
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | USPosition | PWinGravity;
    size->x = spec.left;
    size->y = spec.top;
    size->win_gravity = NorthWestGravity;
    XWMHints* wm = XAllocWMHints();
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XClassHint* cls = XAllocClassHint();
    std::string resName = ProgramName();
    std::string resClass = resName;
    if (!resClass.empty())
        resClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(resClass[0])));
    // The hint only borrows these strings, which must outlive XSetClassHint; XFree(cls) frees the
    // struct alone.
    cls->res_name = resName.data();
    cls->res_class = resClass.data();
    XSetWMNormalHints(d.dpy, w, size);
    XSetWMHints(d.dpy, w, wm);
    XSetClassHint(d.dpy, w, cls);
    XFree(size);
    XFree(wm);
    XFree(cls);
}

void SetClientMachine(const X11Display& d, Window w)
{
    char host[256] = {};
    // The last byte stays zero, because a truncated host name may come back unterminated.
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty text{};
        if (XStringListToTextProperty(names, 1, &text)) {
            XSetWMClientMachine(d.dpy, w, &text);
            XFree(text.value);
        }
    }
    // Xlib reads format 32 items as longs, even where those are 64 bits.
    const long pid = getpid();
    XChangeProperty(d.dpy, w, d.atoms[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

void SetTitle(const X11Display& d, Window w, const std::string& caption)
{
    XChangeProperty(d.dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XChangeProperty(d.dpy, w, d.atoms[NET_WM_NAME], d.atoms[UTF8_STRING], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
}

void SetProtocols(const X11Display& d, Window w)
{
    Atom protocols[] = {d.atoms[WM_DELETE_WINDOW]};
    XSetWMProtocols(d.dpy, w, protocols, 1);
}

void SetIcon(const X11Display& d, Window w)
{
    // The resource holds the property's words as they are (each image's width, height
    // and pixels), each 32 bits little-endian; Xlib takes them as longs.
    const auto icon = LookupResource("MAINICON");
    if (!icon)
        return;
    // Division drops an incomplete last word: 10 bytes give 2 words.
    std::vector<long> data(icon->size() / 4);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t* b = icon->data() + 4 * i;
        // Bytes 10 20 30 FF (hex) become 0xFF302010; the unsigned cast keeps a high top byte out
        // of int's sign bit.
        data[i] = static_cast<long>(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24);
    }
    XChangeProperty(d.dpy, w, d.atoms[NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

}  // namespace formkit::x11
