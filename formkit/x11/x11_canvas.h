// SPDX-License-Identifier: MIT
// The canvas the shared form code paints through: rectangles filled on a pixmap.
#pragma once

#include "formkit/backend.h"

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace formkit::x11 {

// One channel of a TrueColor visual: where its bits are and how many.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask);
    unsigned long Place(std::uint8_t v) const;
};

// Fills rectangles on the window's pixmap. Each colour has a GC of its own, made the
// first time it is used, so changing colour costs no request, and Xlib joins
// consecutive fills of one colour into one request.
class PixmapCanvas final : public Canvas {
public:
    PixmapCanvas(Display* dpy, const Visual* visual);
    ~PixmapCanvas() override;
    PixmapCanvas(const PixmapCanvas&) = delete;
    PixmapCanvas& operator=(const PixmapCanvas&) = delete;

    void Attach(Drawable target) { target_ = target; }
    void FillRect(const TRect& r, TColor c) override;
    // The visual's pixel value for a colour, system colours resolved.
    unsigned long PixelOf(TColor c) const;

private:
    GC GcFor(unsigned long pixel);

    Display* dpy_;
    Channel red_, green_, blue_;
    Drawable target_ = None;
    std::vector<std::pair<unsigned long, GC>> gcs_;
};

}  // namespace formkit::x11
