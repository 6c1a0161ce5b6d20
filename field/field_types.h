// SPDX-License-Identifier: MIT
// The shared types of the wrapped field: a tile's place and a ghost's placement,
// and the modifier set a key press carries. Plain data; nothing here knows of windows.
#pragma once

#include <cstdint>

namespace field {

// Top-left corner of a tile in client coordinates; either field may be negative.
struct TTilePos {
    std::int32_t Left = 0;
    std::int32_t Top = 0;

    friend bool operator==(const TTilePos&, const TTilePos&) = default;
};

// Where one ghost tile goes. Left and Top count only when Visible is true.
struct TGhostPlacement {
    bool Visible = false;
    std::int32_t Left = 0;
    std::int32_t Top = 0;

    friend bool operator==(const TGhostPlacement&, const TGhostPlacement&) = default;
};

// The three modifier keys that matter to a move, each true while held with the press.
struct TModifierSet {
    bool ssShift = false;
    bool ssAlt = false;
    bool ssCtrl = false;
};

// Sums and differences of geometry wrap as two's complement, as 32-bit machine
// arithmetic does, so every input has a defined result; signed overflow would be
// undefined in C++.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace field
