// SPDX-License-Identifier: MIT
// Scaling a layout drawn at one resolution to the screen's.
#pragma once

#include <cstdint>

namespace formkit {

// v * screenDpi / layoutDpi, halves rounded away from zero.
std::int64_t Scale(std::int64_t v, int screenDpi, int layoutDpi);

struct Bounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A control's bounds at the screen's resolution. The edges are scaled, not the sizes:
// controls keep meeting their neighbours, and a square may come out a pixel wider
// than high where the rounding falls so. Results outside 32 bits wrap.
Bounds ScaleBounds(Bounds b, int screenDpi, int layoutDpi);

}  // namespace formkit
