// SPDX-License-Identifier: MIT
#include "field/ghost_tiles.h"

namespace field {

// Places a wrapped copy for each negative coordinate and for both together: with S 300, (-10, -20)
// gives (290, -20), (-10, 280) and (290, 280).
TGhosts PlaceGhosts(TTilePos Pos, std::int32_t S)
{
    TGhosts g;
    if (Pos.Left < 0)
        g.Horizontal = {true, WrapAdd(Pos.Left, S), Pos.Top};
    if (Pos.Top < 0)
        g.Vertical = {true, Pos.Left, WrapAdd(Pos.Top, S)};
    if (Pos.Top < 0 && Pos.Left < 0)
        g.Corner = {true, WrapAdd(Pos.Left, S), WrapAdd(Pos.Top, S)};
    return g;
}

}  // namespace field
