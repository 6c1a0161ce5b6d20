// SPDX-License-Identifier: MIT
#include "field_picture.h"

#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Pads to six digits, so a colour with a zero red byte keeps its width: kTeal comes out as
// "#008080".
std::string Hex(Rgb c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c));
    return buf;
}

// A hidden tile is named without its place, since the coordinates it still holds are only left
// over from when it was last shown or declared.
std::string DescribeTile(const char* name, const Tile& t)
{
    std::ostringstream s;
    s << name << ' ';
    if (t.Visible)
        s << '(' << t.Left << ',' << t.Top << ')';
    else
        s << "hidden";
    return s.str();
}

}  // namespace

void Picture::Fill(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, Rgb c)
{
    // The rectangle is half-open and is cut to the picture here, so callers may pass places partly
    // or wholly outside it. A tile 57 wide at left -40 gives x0 = 0 and x1 = 17, so columns 0 to
    // 16 are filled; one that lies wholly outside leaves an empty range and the loops do nothing.
    std::int64_t x0 = std::max<std::int64_t>(left, 0);
    std::int64_t y0 = std::max<std::int64_t>(top, 0);
    std::int64_t x1 = std::min<std::int64_t>(left + w, width);
    std::int64_t y1 = std::min<std::int64_t>(top + h, height);
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x)
            At(static_cast<int>(x), static_cast<int>(y)) = c;
}

void PaintTile(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t side)
{
    PaintTile(picture, left, top, side, side);
}

void PaintTile(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height)
{
    // Later fills overwrite earlier ones: teal covers the whole tile, then the edges go over it.
    // The highlight stops a pixel short, so the top-right and bottom-left corner pixels end up in
    // shadow. The bevel is placed from the tile's uncut edges, so a tile crossing the window's
    // border loses the bevel on the cut side instead of getting a new one there.
    picture.Fill(left, top, width, height, kTeal);
    picture.Fill(left, top, width - 1, 1, kBtnHighlight);
    picture.Fill(left, top, 1, height - 1, kBtnHighlight);
    picture.Fill(left, top + height - 1, width, 1, kBtnShadow);
    picture.Fill(left + width - 1, top, 1, height, kBtnShadow);
}

FieldModel::FieldModel()
{
    // (242 - 57) / 2 is 92 in whole numbers, so pnl1 has 92 pixels before it and 93 after it on
    // each axis.
    tiles_[0] = {true, 92, 92};
    tiles_[1] = {false, 24, 120};
    tiles_[2] = {false, 96, 120};
    tiles_[3] = {false, 168, 120};
}

void FieldModel::KeyDown(std::uint16_t key, field::TModifierSet shift)
{
    // The width is the only client measure handed to the field rules, for up and down as well as
    // across. The height affects only the size of the rendered picture.
    const std::int32_t S = client_width_;
    Tile& main = tiles_[0];
    field::TTilePos p = field::MoveTile(key, field::TileStep(shift), kTileSide, S, {main.Left, main.Top});
    main.Left = p.Left;
    main.Top = p.Top;
    field::TGhosts g = field::PlaceGhosts(p, S);
    // This order ties each placement to its tile: horizontal to pnl2, vertical to pnl3, corner to
    // pnl4.
    const field::TGhostPlacement* placements[3] = {&g.Horizontal, &g.Vertical, &g.Corner};
    for (int i = 0; i < 3; ++i) {
        Tile& ghost = tiles_[i + 1];
        ghost.Visible = placements[i]->Visible;
        if (ghost.Visible) {  // a hidden ghost keeps its last place
            ghost.Left = placements[i]->Left;
            ghost.Top = placements[i]->Top;
        }
    }
}

void FieldModel::Resize(int client_width, int client_height)
{
    // Ghosts keep the places worked out for the old width until the next KeyDown, so a picture
    // rendered in between shows them there.
    client_width_ = client_width;
    client_height_ = client_height;
}

Picture FieldModel::Render() const
{
    Picture p(client_width_, client_height_, kWhite);
    for (int i = 3; i >= 0; --i)
        if (tiles_[i].Visible)
            PaintTile(p, tiles_[i].Left, tiles_[i].Top, kTileSide);
    return p;
}

std::string FieldModel::Describe() const
{
    std::ostringstream s;
    s << "client " << client_width_ << 'x' << client_height_ << ", " << DescribeTile("pnl1", tiles_[0]) << ", "
      << DescribeTile("pnl2", tiles_[1]) << ", " << DescribeTile("pnl3", tiles_[2]) << ", "
      << DescribeTile("pnl4", tiles_[3]);
    return s.str();
}

std::string DescribeRegions(const Picture& picture)
{
    // Four-connected regions of non-white pixels, by flood fill.
    std::vector<int> label(picture.pixels.size(), -1);
    std::ostringstream s;
    int regions = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
            if (picture.pixels[i] == kWhite || label[i] >= 0)
                continue;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            std::size_t count = 0;
            stack.assign(1, {x, y});
            // A pixel is labelled when it is pushed, not when it is popped, so it enters the stack
            // once and the count stays exact.
            label[i] = regions;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++count;
                x0 = std::min(x0, cx);
                x1 = std::max(x1, cx);
                y0 = std::min(y0, cy);
                y1 = std::max(y1, cy);
                const int nx[4] = {cx - 1, cx + 1, cx, cx};
                const int ny[4] = {cy, cy, cy - 1, cy + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= picture.width || ny[k] >= picture.height)
                        continue;
                    std::size_t j = static_cast<std::size_t>(ny[k]) * picture.width + nx[k];
                    if (picture.pixels[j] != kWhite && label[j] < 0) {
                        label[j] = regions;
                        stack.push_back({nx[k], ny[k]});
                    }
                }
            }
            // Only the first 12 regions are described, but later ones are still filled and
            // counted, so 15 regions end with "and 3 more regions". The suggested start is taken
            // from the lower right corner, which also works for a tile cut at the left: one at -40
            // has its last column at 16, and 16 - 56 = -40.
            if (regions < 12) {
                s << (regions ? "; " : "") << "non-white [" << x0 << ".." << x1 << "]x[" << y0 << ".." << y1 << "] ("
                  << count << " px";
                // A whole tile shows as 56 by 56 of teal and shadow, its highlight
                // being the field's white: its corner is one pixel up and left.
                if (picture.At(x1, y1) == kBtnShadow)
                    s << ", a tile ending there starts at (" << x1 - 56 << ',' << y1 - 56 << ')';
                s << ')';
            }
            ++regions;
        }
    }
    if (regions == 0)
        return "all white";
    if (regions > 12)
        s << "; and " << regions - 12 << " more regions";
    return s.str();
}

std::string DescribeDifference(const Picture& got, const Picture& want)
{
    std::ostringstream s;
    // The pixel loop below uses the same coordinates in both pictures, so unequal sizes must be
    // reported before it runs.
    if (got.width != want.width || got.height != want.height) {
        s << "size " << got.width << 'x' << got.height << ", expected " << want.width << 'x' << want.height;
        return s.str();
    }
    std::size_t differing = 0;
    int fx = -1, fy = -1;
    // The bounds start inside out, so the first differing pixel sets all four of them.
    int x0 = got.width, y0 = got.height, x1 = -1, y1 = -1;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            if (got.At(x, y) == want.At(x, y))
                continue;
            if (differing++ == 0) {
                fx = x;
                fy = y;
            }
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    // Equal pictures must leave here: fx and fy are still -1 and would index outside the pixels
    // below.
    if (differing == 0)
        return "";
    s << differing << " pixels differ, within [" << x0 << ".." << x1 << "]x[" << y0 << ".." << y1 << "]; first at ("
      << fx << ',' << fy << "): got " << Hex(got.At(fx, fy)) << ", expected " << Hex(want.At(fx, fy))
      << "\n  on screen: " << DescribeRegions(got) << "\n  expected:  " << DescribeRegions(want);
    return s.str();
}

bool WritePpm(const Picture& picture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (Rgb c : picture.pixels) {
        // The cast keeps the low eight bits of each shift, giving red, green, blue in the order P6
        // expects: kTeal is written as 00 80 80.
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        out.write(rgb, 3);
    }
    // A file that could not be opened leaves the stream failed and the writes above without
    // effect, so this one test covers that case too.
    return static_cast<bool>(out);
}

}  // namespace e2e
