// SPDX-License-Identifier: MIT
#include "formkit/scaling.h"

namespace formkit {

std::int64_t Scale(std::int64_t v, int screenDpi, int layoutDpi)
{
    if (screenDpi == layoutDpi || layoutDpi <= 0)
        return v;
    const std::int64_t n = v * screenDpi;
    const std::int64_t half = layoutDpi / 2;
    return n >= 0 ? (n + half) / layoutDpi : (n - half) / layoutDpi;
}

TBounds ScaleBounds(TBounds b, int screenDpi, int layoutDpi)
{
    const std::int64_t left = Scale(b.Left, screenDpi, layoutDpi);
    const std::int64_t top = Scale(b.Top, screenDpi, layoutDpi);
    const std::int64_t right = Scale(std::int64_t{b.Left} + b.Width, screenDpi, layoutDpi);
    const std::int64_t bottom = Scale(std::int64_t{b.Top} + b.Height, screenDpi, layoutDpi);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

}  // namespace formkit
