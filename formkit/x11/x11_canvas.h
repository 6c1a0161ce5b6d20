// SPDX-License-Identifier: MIT
// The canvas the shared form code paints through: rectangles filled on a pixmap.
#pragma once

#include "formkit/backend.h"
#include "formkit/x11/x11_display.h"

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace formkit::x11 {

// One channel of a TrueColor visual: where its bits are and how many.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask);
    // The 8-bit value v as the nearest this channel holds, in place: 255 fills it.
    unsigned long Place(std::uint8_t v) const;
};

// Fills rectangles on the window's pixmap (or, while there is none, on the window).
// Each colour has a GC of its own, made the first time it is used, so changing colour
// costs no request. The fills of a paint are queued and sent by Flush, a fill joining
// an earlier one of its colour wherever no fill of another colour between them
// overlaps it: the same picture in one request per colour, mostly.
class PixmapCanvas final : public Canvas {
public:
    explicit PixmapCanvas(const X11Display& d);
    ~PixmapCanvas() override;
    PixmapCanvas(const PixmapCanvas&) = delete;
    PixmapCanvas& operator=(const PixmapCanvas&) = delete;

    // Sends what is queued for the old target first.
    void Attach(Drawable target);
    void FillRect(const TRect& r, TColor c) override;
    // Sends the queued fills.
    void Flush();
    // The visual's pixel value for a colour, system colours resolved.
    unsigned long PixelOf(TColor c);

private:
    GC GcFor(unsigned long pixel);
    unsigned long AllocatedPixel(TColor c);

    Display* dpy_;
    Colormap colormap_;
    bool trueColor_;
    Channel red_, green_, blue_;
    unsigned long otherBits_;  // of a TrueColor pixel beyond its channels (alpha): set
    std::vector<std::pair<TColor, unsigned long>> allocated_;  // without TrueColor
    Drawable target_ = None;
    std::vector<std::pair<unsigned long, GC>> gcs_;
    struct Batch {
        GC gc;
        std::vector<XRectangle> rects;
    };
    std::vector<Batch> batches_;  // the first used_ are queued; the rest keep their memory
    std::size_t used_ = 0;
};

}  // namespace formkit::x11
