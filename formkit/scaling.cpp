// SPDX-License-Identifier: MIT
#include "formkit/scaling.h"

namespace formkit {

// Converts lengths and rectangles between resolutions in 64-bit arithmetic, narrowing to 32 bits
// only at the end.
std::int64_t Scale(std::int64_t v, int screenDpi, int layoutDpi)
{
    if (screenDpi == layoutDpi || layoutDpi <= 0)
        return v;
    const std::int64_t n = v * screenDpi;
    const std::int64_t half = layoutDpi / 2;
    // Division truncates toward zero, so the half takes v's sign: -10 from 96 to 120 gives -1248 /
    // 96 = -13.
    return n >= 0 ? (n + half) / layoutDpi : (n - half) / layoutDpi;
}

Bounds ScaleBounds(Bounds b, int screenDpi, int layoutDpi)
{
    const std::int64_t left = Scale(b.left, screenDpi, layoutDpi);
    const std::int64_t top = Scale(b.top, screenDpi, layoutDpi);
    // From 96 to 120, left 10 and width 10 give edges 13 and 25, so the width is 12.
    const std::int64_t right = Scale(std::int64_t{b.left} + b.width, screenDpi, layoutDpi);
    const std::int64_t bottom = Scale(std::int64_t{b.top} + b.height, screenDpi, layoutDpi);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

}  // namespace formkit
