// SPDX-License-Identifier: MIT
// Filling rectangles on a pixmap, in the visual's pixel format.
#include "formkit/x11/x11_canvas.h"

namespace formkit::x11 {

namespace {

// The colours behind the system colours this backend paints with.
TColor ResolveSystemColor(TColor c)
{
    switch (static_cast<TSystemColor>(c & ~kSystemColor)) {
    case TSystemColor::BtnHighlight: return Rgb(255, 255, 255);
    case TSystemColor::BtnShadow: return Rgb(128, 128, 128);
    case TSystemColor::BtnFace: return Rgb(192, 192, 192);
    case TSystemColor::WindowText: return Rgb(0, 0, 0);
    }
    return Rgb(0, 0, 0);
}

}  // namespace

Channel::Channel(unsigned long mask)
{
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

unsigned long Channel::Place(std::uint8_t v) const
{
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
    return scaled << shift;
}

PixmapCanvas::PixmapCanvas(Display* dpy, const Visual* visual)
    : dpy_(dpy), red_(visual->red_mask), green_(visual->green_mask), blue_(visual->blue_mask)
{
}

PixmapCanvas::~PixmapCanvas()
{
    for (const auto& [pixel, gc] : gcs_)
        XFreeGC(dpy_, gc);
}

void PixmapCanvas::FillRect(const TRect& r, TColor c)
{
    XFillRectangle(dpy_, target_, GcFor(PixelOf(c)), static_cast<int>(r.Left), static_cast<int>(r.Top),
                   static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
}

unsigned long PixmapCanvas::PixelOf(TColor c) const
{
    if (IsSystemColor(c))
        c = ResolveSystemColor(c);
    return red_.Place(RedOf(c)) | green_.Place(GreenOf(c)) | blue_.Place(BlueOf(c));
}

GC PixmapCanvas::GcFor(unsigned long pixel)
{
    for (const auto& [p, gc] : gcs_)
        if (p == pixel)
            return gc;
    XGCValues v{};
    v.foreground = pixel;
    v.graphics_exposures = False;
    const GC gc = XCreateGC(dpy_, target_, GCForeground | GCGraphicsExposures, &v);
    gcs_.emplace_back(pixel, gc);
    return gc;
}

}  // namespace formkit::x11
