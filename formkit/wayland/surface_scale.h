// SPDX-License-Identifier: MIT
// How a Wayland surface's buffer pixels, in which the form lays itself out, map to the
// compositor's logical pixels: an integer buffer scale, or a fractional one in 120ths
// (wp_fractional_scale_v1's unit) shown through a viewport. The scale is chosen once,
// when the window opens, and kept: the layout is scaled by it then, and a later change
// of the outputs' scale is left to the compositor to scale between the two.
#pragma once

#include "formkit/types.h"

#include <cstdint>

namespace formkit::wayland {

struct SurfaceScale {
    // The window's scale at start: the compositor's preferred fractional scale for its
    // surface where it gives one (and a viewport shows the buffer), else the integer
    // scale of the outputs.
    static SurfaceScale AtStart(std::int32_t outputScale, std::uint32_t preferred120, bool viewport);

    std::int32_t integer = 1;         // wl_surface.set_buffer_scale's; 1 while the fractional one applies
    std::uint32_t fractional120 = 0;  // 0 where the compositor gives none

    // Logical pixels to buffer pixels, to the nearest at a fractional scale.
    std::int32_t ToBuffer(std::int32_t logical) const;
    // Buffer pixels to logical ones: rounded up at an integer scale (a buffer must
    // cover whole logical pixels), to the nearest at a fractional one; at least 1.
    std::int32_t ToLogical(std::int32_t buffer) const;
    TSize Logical(TSize client) const { return {ToLogical(client.Width), ToLogical(client.Height)}; }
    // The buffer to attach for a client area of this size: the client itself at a
    // fractional scale; at an integer one the client rounded up to whole logical
    // pixels, since the compositor wants a buffer that divides by the scale.
    TSize Buffer(TSize client) const;
    // The resolution the layout is scaled to: 96 dpi times the scale, to the nearest.
    int Dpi() const;
    // A damaged rectangle of a buffer of this size widened to where whole logical and
    // whole buffer pixels meet (multiples of p buffer pixels at a scale p/q in lowest
    // terms: 3 at 1.5, 5 at 1.25), so that a compositor that rounds the damage to its
    // own pixels takes all of it. As it is at a whole scale.
    TRect AlignDamage(const TRect& r, TSize buffer) const;
};

}  // namespace formkit::wayland
