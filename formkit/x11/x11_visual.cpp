// SPDX-License-Identifier: MIT
// The visual the windows are drawn with, and its colormap.
#include "formkit/x11/x11_display.h"

#include <X11/Xutil.h>

#include <bit>
#include <optional>

namespace formkit::x11 {

namespace {

// The TrueColor visual with the most colour bits, the shallowest of equals (no
// unused or alpha bits); nothing if the screen has none.
std::optional<XVisualInfo> BestTrueColor(Display* dpy)
{
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(dpy);
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* infos = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &wanted, &count);
    std::optional<XVisualInfo> best;
    auto colourBits = [](const XVisualInfo& v) { return std::popcount(v.red_mask | v.green_mask | v.blue_mask); };
    for (int i = 0; i < count; ++i) {
        const XVisualInfo& v = infos[i];
        if (!best || colourBits(v) > colourBits(*best) || (colourBits(v) == colourBits(*best) && v.depth < best->depth))
            best = v;
    }
    if (infos)
        XFree(infos);
    return best;
}

// Whether every 8-bit colour has a pixel of exactly its value: 8 bits or more in
// each channel.
bool ShowsEveryColour(const XVisualInfo& v)
{
    return std::popcount(v.red_mask) >= 8 && std::popcount(v.green_mask) >= 8 && std::popcount(v.blue_mask) >= 8;
}

}  // namespace

// The colours the layout names are shown exactly where the screen can: with the
// default visual where it is TrueColor; else with a TrueColor visual of 8 bits a
// channel (a DirectColor default shows what its colormap holds, which is not the
// colour a pixel names); else with a default PseudoColor visual whose colormap
// holds 8 significant bits a channel, the colours allocated from it; else as near as
// the TrueColor visual of most colour bits comes.
void ChooseVisual(X11Display& d)
{
    const int screen = DefaultScreen(d.dpy);
    d.visual = DefaultVisual(d.dpy, screen);
    d.depth = DefaultDepth(d.dpy, screen);
    d.colormap = DefaultColormap(d.dpy, screen);
    if (d.visual->c_class == TrueColor)
        return;
    const auto best = BestTrueColor(d.dpy);
    const bool exactColormap = d.visual->c_class == PseudoColor && d.visual->bits_per_rgb >= 8;
    if (best && (ShowsEveryColour(*best) || !exactColormap)) {
        d.visual = best->visual;
        d.depth = best->depth;
        d.colormap = XCreateColormap(d.dpy, d.root, d.visual, AllocNone);
    }
}

}  // namespace formkit::x11
