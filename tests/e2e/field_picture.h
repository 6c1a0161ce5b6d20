// SPDX-License-Identifier: MIT
// What the screen should show: the four tiles as the key handler leaves them, kept
// by the same field rules the program uses, and the picture they make on the white
// field, pixel for pixel. Also the comparison of such a picture with a grab.
#pragma once

#include "field/field_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Rgb = std::uint32_t;  // 0xRRGGBB

inline constexpr Rgb kWhite = 0xFFFFFF;
inline constexpr Rgb kTeal = 0x008080;
inline constexpr Rgb kBtnHighlight = 0xFFFFFF;
inline constexpr Rgb kBtnShadow = 0x808080;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row

    Picture() = default;
    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Fills the rectangle, cut to the picture.
    void Fill(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, Rgb c);
    friend bool operator==(const Picture&, const Picture&) = default;
};

struct Tile {
    bool Visible = false;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    friend bool operator==(const Tile&, const Tile&) = default;
};

// The window as the program's handlers leave it.
class FieldModel {
public:
    static constexpr std::int32_t kTileSide = 57;

    // Right after start: a 242 by 242 client, pnl1 centred, the ghosts hidden at
    // their declared places.
    FieldModel();

    // A key-down that reaches the handler: moves pnl1 by the field rules with the
    // current client width, then places all three ghosts afresh.
    void KeyDown(std::uint16_t key, field::TModifierSet shift);
    // The client area changed size; nothing moves.
    void Resize(int client_width, int client_height);

    // Index 0 is pnl1 (the main tile), 1 pnl2, 2 pnl3, 3 pnl4.
    const std::array<Tile, 4>& Tiles() const { return tiles_; }
    int ClientWidth() const { return client_width_; }
    int ClientHeight() const { return client_height_; }

    // White field, then pnl4, pnl3, pnl2 and pnl1 on top, each cut to the client area.
    Picture Render() const;
    // "pnl1 (92,92) pnl2 hidden ..." for messages.
    std::string Describe() const;

private:
    std::array<Tile, 4> tiles_;
    int client_width_ = 242;
    int client_height_ = 242;
};

// Draws one tile: teal, with a one-pixel raised bevel (highlight along the top row
// and the left column but their last pixel, shadow along the bottom row and the
// right column).
void PaintTile(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t side);
// The same for a tile that scaling left a pixel wider than high or the reverse.
void PaintTile(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height);

// Empty when the two pictures are equal; else where and how they differ, and where
// the grab seems to have its tiles.
std::string DescribeDifference(const Picture& got, const Picture& want);

// The bounding boxes of the grab's non-white regions, with the tile position each
// suggests, e.g. "[1..55]x[93..148]".
std::string DescribeRegions(const Picture& picture);

// Writes a binary PPM file (for looking at a failure).
bool WritePpm(const Picture& picture, const std::string& path);

}  // namespace e2e
