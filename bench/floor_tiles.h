// SPDX-License-Identifier: MIT
// What the floors that draw the program's picture draw: the main tile and the ghosts
// the field rules show for it, each as a rectangle of the floor's own windowing
// system. Header only, so that a floor stays one source file on top of field/.
#pragma once

#include "field/ghost_tiles.h"

#include <vector>

namespace floors {

// The tiles for the main tile at pos on a field side wide, each tile wide, as
// make(left, top, right, bottom) builds them: the main tile first.
template <typename Rect, typename Make>
std::vector<Rect> TilesAt(field::TTilePos pos, int side, int tile, Make make)
{
    std::vector<Rect> tiles{make(pos.Left, pos.Top, pos.Left + tile, pos.Top + tile)};
    const field::TGhosts g = field::PlaceGhosts(pos, side);
    for (const field::TGhostPlacement& ghost : {g.Horizontal, g.Vertical, g.Corner})
        if (ghost.Visible)
            tiles.push_back(make(ghost.Left, ghost.Top, ghost.Left + tile, ghost.Top + tile));
    return tiles;
}

}  // namespace floors
