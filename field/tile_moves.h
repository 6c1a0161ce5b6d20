// SPDX-License-Identifier: MIT
// How one key press moves the main tile on the square field whose opposite edges are joined.
#pragma once

#include "field/field_types.h"

#include <cstdint>

namespace field {

// Key codes of the four arrows, as the key-down event delivers them.
inline constexpr std::uint16_t kKeyLeft = 37;
inline constexpr std::uint16_t kKeyUp = 38;
inline constexpr std::uint16_t kKeyRight = 39;
inline constexpr std::uint16_t kKeyDown = 40;

// 5 pixels, plus 5 for each of Ctrl, Shift and Alt held.
std::int32_t TileStep(TModifierSet Shift);

// The main tile's position after the key Key moves it by Step on a field of side S,
// the tile being W wide. Keys other than the arrows leave Pos as it is.
TTilePos MoveTile(std::uint16_t Key, std::int32_t Step, std::int32_t W, std::int32_t S, TTilePos Pos);

}  // namespace field
