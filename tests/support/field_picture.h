// SPDX-License-Identifier: MIT
// What the window should show, worked out from the field rules alone: the four tiles
// as the key handler leaves them, how a tile is drawn, the picture they make on the
// white field, and the comparison of such a picture with pixels read from a screen.
// Plain RGB and integers: the screen tests (whatever reads their pixels) and the
// benchmark share it, and nothing here knows a windowing system.
#pragma once

#include "field/field_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace model {

using Rgb = std::uint32_t;  // 0xRRGGBB

inline constexpr Rgb kWhite = 0xFFFFFF;
inline constexpr Rgb kTeal = 0x008080;
inline constexpr Rgb kBtnHighlight = 0xFFFFFF;
inline constexpr Rgb kBtnShadow = 0x808080;
// Sprite pixels of a tile not seen on screen yet (TileLook::Unseen): the shadow edge,
// whose colour is the platform's, and the two bevel corners where the light and the
// shadow edge meet, either colour depending on which edge is drawn last.
inline constexpr Rgb kAnyShade = 0x1000000;
inline constexpr Rgb kLightOrShade = 0x2000000;

// A rectangle in client coordinates.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

Rect Intersect(Rect a, Rect b);
Rect Bounds(Rect a, Rect b);
Rect Offset(Rect r, int dx, int dy);

// An RGB image, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Picture() = default;
    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Fills the rectangle, cut to the picture.
    void Fill(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, Rgb c);
    friend bool operator==(const Picture&, const Picture&) = default;
};

// How a tile is drawn, at any size: its face, a one-pixel raised bevel (light along
// the top row and the left column, shadow along the bottom row and the right column,
// the two corners where they meet being the shadow's), and whether the ghosts are
// drawn at all. Once Learn has seen a tile on screen, a tile of that size is drawn
// pixel for pixel as seen.
struct TileLook {
    Rgb face = kTeal;
    Rgb light = kBtnHighlight;
    Rgb shadow = kBtnShadow;
    Rgb corner = kBtnShadow;
    bool ghosts = true;
    int spriteSide = 0;
    std::vector<Rgb> sprite;  // spriteSide by spriteSide, row by row, once learnt

    // The program's tile.
    static TileLook Bevelled() { return {}; }
    // The same bevel with the shadow's colour and the two corners left open, until
    // Learn has seen the tile on screen.
    static TileLook Unseen();
    // Teal only, and no ghosts: the benchmark's floor mover.
    static TileLook Flat();

    // The pixel at (x, y) of a tile width by height.
    Rgb At(int x, int y, int width, int height) const;
    // Takes every pixel of a side by side tile seen on screen (px, row-major with the
    // given stride); false, and nothing learnt, when what is seen is not this look's tile.
    bool Learn(const std::uint32_t* px, int stride, int side);
    // The shadow's colour: the learnt one once a tile has been seen.
    Rgb Shade() const;
};

// Whether a pixel read from a screen (its top byte ignored) is the expected one.
bool PixelMatches(Rgb expected, std::uint32_t seen);

struct TileSize {
    std::int32_t width = 57;
    std::int32_t height = 57;
    friend bool operator==(const TileSize&, const TileSize&) = default;
};

struct Tile {
    bool visible = false;
    std::int32_t left = 0;
    std::int32_t top = 0;
    TileSize size;
    friend bool operator==(const Tile&, const Tile&) = default;
};

// The window as the program's handlers leave it.
class FieldModel {
public:
    static constexpr std::int32_t kTileSide = 57;  // the layout's tiles at 96 dpi

    // Right after start: a 242 by 242 client, pnl1 centred, the ghosts hidden at
    // their declared places.
    FieldModel();
    // A client of the given size, the main tile at main and the ghosts where the
    // field rules put them for it; pnl1..pnl4 of the given sizes (a scaled layout
    // may make them differ by a pixel).
    FieldModel(int clientWidth, int clientHeight, field::TTilePos main, const std::array<TileSize, 4>& sizes = {});

    // A key-down that reaches the handler: moves pnl1 by the field rules with the
    // current client width and pnl1's width, then places all three ghosts afresh.
    void KeyDown(std::uint16_t key, field::TModifierSet shift);
    // The client area changed size; nothing moves.
    void Resize(int clientWidth, int clientHeight);

    // Index 0 is pnl1 (the main tile), 1 pnl2, 2 pnl3, 3 pnl4.
    const std::array<Tile, 4>& Tiles() const { return tiles_; }
    field::TTilePos Main() const { return {tiles_[0].left, tiles_[0].top}; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // How many ghosts are on view: 0, 1, or 3 at a corner.
    int GhostCount() const;

    // The pixel at (x, y) of the client area: pnl1 over pnl2, pnl3 and pnl4, each
    // drawn in the look, over the white field.
    Rgb Expected(const TileLook& look, int x, int y) const;
    // The whole client area, with the program's bevelled tiles or in the given look.
    Picture Render() const;
    Picture Render(const TileLook& look) const;
    // Only the client area's top-left width by height, for a client too large to
    // render whole.
    Picture RenderCorner(int width, int height) const;
    // "pnl1 (92,92) pnl2 hidden ..." for messages.
    std::string Describe() const;

private:
    void PlaceGhosts();
    Picture Draw(const TileLook& look, int width, int height) const;

    std::array<Tile, 4> tiles_;
    int clientWidth_ = 242;
    int clientHeight_ = 242;
};

// True when the pixels px (of region, row-major with the given stride) show what
// the model says, drawn in the look.
bool Shows(const FieldModel& model, const TileLook& look, Rect region, const std::uint32_t* px, int stride);

// The parts of the client area where the two models' pictures can differ: every
// tile of either on view (the main tiles only, without ghosts), cut to the first
// model's client area, touching ones merged, none overlapping.
std::vector<Rect> ChangedParts(const FieldModel& a, const FieldModel& b, bool ghosts = true);

// Empty when the two pictures are equal; else where and how they differ, and where
// the grab seems to have its tiles.
std::string DescribeDifference(const Picture& got, const Picture& want);

// The bounding boxes of the grab's non-white regions, with the tile position each
// suggests, e.g. "[1..55]x[93..148]".
std::string DescribeRegions(const Picture& picture);

// Writes a binary PPM file (for looking at a failure).
bool WritePpm(const Picture& picture, const std::string& path);

}  // namespace model
