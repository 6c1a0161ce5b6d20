// SPDX-License-Identifier: MIT
// Scaling a layout drawn at one resolution to the screen's.
#pragma once

#include <cstdint>

namespace formkit {

// v * screenDpi / layoutDpi, halves rounded away from zero.
std::int64_t Scale(std::int64_t v, int screenDpi, int layoutDpi);

struct TBounds {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// A control's bounds at the screen's resolution. The edges are scaled, not the sizes:
// controls keep meeting their neighbours, and a square may come out a pixel wider
// than high where the rounding falls so. Results outside 32 bits wrap.
TBounds ScaleBounds(TBounds b, int screenDpi, int layoutDpi);

}  // namespace formkit
