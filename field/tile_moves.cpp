// SPDX-License-Identifier: MIT
#include "field/tile_moves.h"

namespace field {

std::int32_t TileStep(TModifierSet Shift)
{
    std::int32_t step = 5;
    if (Shift.ssCtrl)
        step += 5;
    if (Shift.ssShift)
        step += 5;
    if (Shift.ssAlt)
        step += 5;
    return step;
}

namespace {

// Toward the left or the top: wraps only once the tile lies wholly beyond the edge
// and clear of it by at least one pixel.
std::int32_t MoveBack(std::int32_t coord, std::int32_t Step, std::int32_t W, std::int32_t S)
{
    std::int32_t n = WrapSub(coord, Step);
    if (n < WrapSub(0, W))
        n = WrapAdd(n, S);
    return n;
}

// Toward the right or the bottom: wraps as soon as the far edge would pass the field's.
std::int32_t MoveForward(std::int32_t coord, std::int32_t Step, std::int32_t W, std::int32_t S)
{
    if (WrapAdd(WrapAdd(coord, W), Step) > S)
        return WrapSub(WrapAdd(coord, Step), S);
    return WrapAdd(coord, Step);
}

}  // namespace

TTilePos MoveTile(std::uint16_t Key, std::int32_t Step, std::int32_t W, std::int32_t S, TTilePos Pos)
{
    switch (Key) {
    case kKeyLeft:
        Pos.Left = MoveBack(Pos.Left, Step, W, S);
        break;
    case kKeyRight:
        Pos.Left = MoveForward(Pos.Left, Step, W, S);
        break;
    case kKeyUp:
        Pos.Top = MoveBack(Pos.Top, Step, W, S);
        break;
    case kKeyDown:
        Pos.Top = MoveForward(Pos.Top, Step, W, S);
        break;
    default:
        break;
    }
    return Pos;
}

}  // namespace field
