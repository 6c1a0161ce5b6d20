// SPDX-License-Identifier: MIT
// What the screen must show for a tile position: the white field, the main tile and
// the ghosts the field rules place, each drawn with the subject's look; and which
// parts of the screen a move can change. Coordinates here are client coordinates.
#pragma once

#include "field/field_types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

Rect Intersect(Rect a, Rect b);
Rect Bounds(Rect a, Rect b);
Rect Offset(Rect r, int dx, int dy);

inline constexpr int kTileSide = 57;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kTeal = 0x008080;
inline constexpr std::uint32_t kGray = 0x808080;
inline constexpr std::uint32_t kBlack = 0x000000;
// Sprite pixels not known until the tile has been seen on screen: the shadow edge,
// whose colour is the platform's (gray 128 on X, Wine's own under Wine), and the two
// bevel corners, light or shadow depending on which edge is drawn last.
inline constexpr std::uint32_t kShade = 0x1000000;
inline constexpr std::uint32_t kLightOrShade = 0x2000000;

// How a subject draws its tile, and whether it shows ghosts at the opposite edges.
struct Look {
    std::array<std::uint32_t, kTileSide * kTileSide> Sprite{};
    bool Ghosts = true;

    static Look Bevelled();  // teal, top and left edges white, bottom and right in the shadow colour
    static Look Flat();      // teal only, no ghosts: the floor mover

    std::uint32_t At(int x, int y) const { return Sprite[static_cast<std::size_t>(y * kTileSide + x)]; }
    // Takes the shadow's and the corners' colours from a tile seen on screen; false
    // when the tile seen is not this look's tile at all.
    bool Learn(const std::uint32_t* px, int stride);
    std::uint32_t Shade() const { return At(kTileSide - 1, kTileSide / 2); }
};

bool PixelMatches(std::uint32_t expected, std::uint32_t seen);

// A picture: the field's size and the tiles on it, lowest first.
struct Scene {
    int Width = 0, Height = 0;
    std::vector<field::TTilePos> Tiles;

    std::uint32_t Expected(const Look& look, int x, int y) const;
};

// The picture for the main tile at Pos, with the ghosts that PlaceGhosts gives on a
// field as wide as the client (the program's handler passes ClientWidth as S).
Scene SceneFor(const Look& look, int width, int height, field::TTilePos pos);

// The main tile's place after a key, as the program's handler works it out.
field::TTilePos Moved(field::TTilePos pos, std::uint16_t key, int width);

// True when the pixels px (region, row-major with the given stride) show the scene.
bool Shows(const Scene& scene, const Look& look, Rect region, const std::uint32_t* px, int stride);

// The screen parts where two pictures can differ: every tile of either, clipped to
// the field, overlapping ones merged.
std::vector<Rect> ChangedParts(const Scene& a, const Scene& b);

// Whether a scene shows any ghost, and a ghost at the corner.
int GhostCount(const Scene& scene);

}  // namespace bench
