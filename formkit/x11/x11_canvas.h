// SPDX-License-Identifier: MIT
// The canvas the shared form code paints through: rectangles filled on the window's
// pixmap (or on the window itself, before there is one), in the visual's pixel format.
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

// Fills rectangles on the drawable it is attached to: the window's pixmap, which the
// window then presents, or the window itself while it has none. The fills go out
// as Xlib sends its requests; Xlib joins fills of one colour that follow each other
// into one request.
class PixmapCanvas final : public Canvas {
public:
    explicit PixmapCanvas(const X11Display& d);
    ~PixmapCanvas() override;
    PixmapCanvas(const PixmapCanvas&) = delete;
    PixmapCanvas& operator=(const PixmapCanvas&) = delete;

    void Attach(Drawable target) { target_ = target; }
    void FillRect(const TRect& r, TColor c) override;
    // The visual's pixel value for a colour, system colours resolved.
    unsigned long PixelOf(TColor c);

private:
    unsigned long AllocatedPixel(TColor c);

    Display* dpy_;
    Colormap colormap_;
    bool trueColor_;
    Channel red_, green_, blue_;
    unsigned long otherBits_;  // of a TrueColor pixel beyond its channels (alpha): set
    std::vector<std::pair<TColor, unsigned long>> allocated_;  // without TrueColor
    Drawable target_ = None;
    GC gc_ = nullptr;  // made at the first fill, for the target's depth
};

}  // namespace formkit::x11
