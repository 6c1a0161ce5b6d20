// SPDX-License-Identifier: MIT
// Which ghost tiles show, and where, for the main tile's position after a move.
#pragma once

#include "field/field_types.h"

#include <cstdint>

namespace field {

// The three ghosts in the order they are applied.
struct TGhosts {
    TGhostPlacement Horizontal;  // the part beyond the left edge, S to the right
    TGhostPlacement Vertical;    // the part beyond the top edge, S downward
    TGhostPlacement Corner;      // the part beyond the top-left corner, S right and S down
};

// Works out all three placements afresh from Pos and the field side S.
// A hidden ghost gets no position: its Left and Top stay 0 and mean nothing.
TGhosts PlaceGhosts(TTilePos Pos, std::int32_t S);

}  // namespace field
