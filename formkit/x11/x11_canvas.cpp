// SPDX-License-Identifier: MIT
// Filling rectangles on a pixmap, in the visual's pixel format.
#include "formkit/x11/x11_canvas.h"

namespace formkit::x11 {

// Turns colours into pixel values and rectangle fills into batched X requests. FillRect finds the
// colour's pixel, then that pixel's GC, and queues the rectangle; nothing is drawn until Flush,
// which Attach also calls. A target must be attached before the first fill, because GCs are
// created against it.
Channel::Channel(unsigned long mask)
{
    // A zero mask has no set bit to stop the next loop; with bits left at 0, Place gives 0.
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
    const unsigned long max = (1ul << bits) - 1;
    // Adding 127 rounds to the nearest step: with 5 bits, 128 gives (128 * 31 + 127) / 255 = 16,
    // which is then shifted into place.
    return (v * max + 127) / 255 << shift;
}

// Depth 32 is handled apart because shifting a 32-bit unsigned long by 32 is undefined.
PixmapCanvas::PixmapCanvas(const X11Display& d)
    : dpy_(d.dpy), colormap_(d.colormap), trueColor_(d.visual->c_class == TrueColor), red_(d.visual->red_mask),
      green_(d.visual->green_mask), blue_(d.visual->blue_mask),
      otherBits_((d.depth >= 32 ? ~0ul : (1ul << d.depth) - 1) & ~(d.visual->red_mask | d.visual->green_mask | d.visual->blue_mask))
{
}

PixmapCanvas::~PixmapCanvas()
{
    for (const auto& [pixel, gc] : gcs_)
        XFreeGC(dpy_, gc);
}

namespace {

bool Overlap(const XRectangle& a, const XRectangle& b)
{
    // Rectangles that only share an edge do not overlap: x 0 with width 10 misses x 10.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void PixmapCanvas::Attach(Drawable target)
{
    Flush();
    target_ = target;
}

// Queues the fill with the latest fill of its colour that nothing painted since covers
// any of, else after everything.
void PixmapCanvas::FillRect(const TRect& r, TColor c)
{
    const GC gc = GcFor(PixelOf(c));
    const XRectangle rect{static_cast<short>(r.Left), static_cast<short>(r.Top), static_cast<unsigned short>(r.Width()),
                          static_cast<unsigned short>(r.Height())};
    // Searches from the newest batch back. After red A and blue B, a red C joins A if it misses B;
    // if it overlaps B it needs a new batch, or B would be drawn over it.
    for (std::size_t k = used_; k-- > 0;) {
        Batch& b = batches_[k];
        if (b.gc == gc) {
            b.rects.push_back(rect);
            return;
        }
        bool covered = false;
        for (const XRectangle& other : b.rects)
            covered = covered || Overlap(other, rect);
        if (covered)
            break;
    }
    if (used_ == batches_.size())
        batches_.push_back({});
    batches_[used_].gc = gc;
    batches_[used_].rects.assign(1, rect);
    ++used_;
}

void PixmapCanvas::Flush()
{
    for (std::size_t k = 0; k < used_; ++k) {
        Batch& b = batches_[k];
        // Oldest batch first, since a later one may overlap it.
        XFillRectangles(dpy_, target_, b.gc, b.rects.data(), static_cast<int>(b.rects.size()));
        b.rects.clear();
    }
    used_ = 0;
}

unsigned long PixmapCanvas::PixelOf(TColor c)
{
    c = ResolveClassicColor(c);
    if (!trueColor_)
        return AllocatedPixel(c);
    return red_.Place(RedOf(c)) | green_.Place(GreenOf(c)) | blue_.Place(BlueOf(c)) | otherBits_;
}

// A colormap entry for the colour, allocated the first time it is asked for: the
// nearest the colormap can give. Should it be full, black or white, whichever is nearer.
unsigned long PixmapCanvas::AllocatedPixel(TColor c)
{
    for (const auto& [colour, pixel] : allocated_)
        if (colour == c)
            return pixel;
    XColor wanted{};
    // Multiplying by 257 stretches 8 bits to X's 16: 255 becomes 65535.
    wanted.red = static_cast<unsigned short>(RedOf(c) * 257);
    wanted.green = static_cast<unsigned short>(GreenOf(c) * 257);
    wanted.blue = static_cast<unsigned short>(BlueOf(c) * 257);
    wanted.flags = DoRed | DoGreen | DoBlue;
    unsigned long pixel = 0;
    // The weights add up to 100, so 12750 is half of the full 25500: pure green (15045) falls back
    // to white, pure red (7650) to black.
    if (XAllocColor(dpy_, colormap_, &wanted))
        pixel = wanted.pixel;
    else if (RedOf(c) * 30 + GreenOf(c) * 59 + BlueOf(c) * 11 >= 12750)
        pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    else
        pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
    // The fallback is remembered too, so a full colormap is asked only once for each colour.
    allocated_.emplace_back(c, pixel);
    return pixel;
}

GC PixmapCanvas::GcFor(unsigned long pixel)
{
    for (const auto& [p, gc] : gcs_)
        if (p == pixel)
            return gc;
    XGCValues v{};
    v.foreground = pixel;
    v.graphics_exposures = False;
    // A GC fits only drawables of the same screen and depth as the one it was made for, and these
    // outlive a change of target, so every target must share both.
    const GC gc = XCreateGC(dpy_, target_, GCForeground | GCGraphicsExposures, &v);
    gcs_.emplace_back(pixel, gc);
    return gc;
}

}  // namespace formkit::x11
