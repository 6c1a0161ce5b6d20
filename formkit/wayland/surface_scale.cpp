// SPDX-License-Identifier: MIT
// Buffer and logical pixels; see surface_scale.h.
#include "formkit/wayland/surface_scale.h"

#include <algorithm>
#include <numeric>

namespace formkit::wayland {

SurfaceScale SurfaceScale::AtStart(std::int32_t outputScale, std::uint32_t preferred120, bool viewport)
{
    if (viewport && preferred120 > 0)
        return {1, preferred120};
    // Held to at least 1, since ToLogical divides by it.
    return {std::max(outputScale, 1), 0};
}

int SurfaceScale::Dpi() const
{
    // Adding half the divisor rounds to the nearest: 132 gives 12732 / 120, so 106 for an exact
    // 105.6.
    if (fractional120)
        return static_cast<int>((std::int64_t{fractional120} * 96 + 60) / 120);
    return 96 * integer;
}

std::int32_t SurfaceScale::ToBuffer(std::int32_t logical) const
{
    if (fractional120)
        return static_cast<std::int32_t>((std::int64_t{logical} * fractional120 + 60) / 120);
    return logical * integer;
}

std::int32_t SurfaceScale::ToLogical(std::int32_t buffer) const
{
    std::int64_t logical = 0;
    // At 180, 100 buffer pixels give 12090 / 180 = 67; at an integer scale of 2, 5 pixels give 6 /
    // 2 = 3.
    if (fractional120)
        logical = (std::int64_t{buffer} * 120 + fractional120 / 2) / fractional120;
    else
        logical = (std::int64_t{buffer} + integer - 1) / integer;
    return static_cast<std::int32_t>(std::max<std::int64_t>(logical, 1));
}

TSize SurfaceScale::Buffer(TSize client) const
{
    if (fractional120)
        return client;
    // Going through logical pixels does the rounding up: at scale 2 a width of 101 becomes 51,
    // then 102.
    const TSize logical = Logical(client);
    return {logical.Width * integer, logical.Height * integer};
}

TRect SurfaceScale::AlignDamage(const TRect& r, TSize buffer) const
{
    // Also takes the integer scales, where fractional120 is 0: p would be 0 below, and a divisor.
    if (fractional120 % 120 == 0)
        return r;
    const std::int64_t p = fractional120 / std::gcd(fractional120, 120u);
    const auto down = [p](std::int64_t v) { return v / p * p; };
    const auto up = [p](std::int64_t v) { return (v + p - 1) / p * p; };
    // At 180 p is 3: left 4 drops to 3, and right 7 rises to 9 but stops at a buffer width of 8.
    return {down(r.Left), down(r.Top), std::min<std::int64_t>(up(r.Right), buffer.Width),
            std::min<std::int64_t>(up(r.Bottom), buffer.Height)};
}

}  // namespace formkit::wayland
