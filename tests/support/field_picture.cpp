// SPDX-License-Identifier: MIT
// The field model and its pictures; see field_picture.h.
#include "field_picture.h"

#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace model {

namespace {

// Models a white client area with one main tile and three ghost tiles, predicts its pixels, and
// explains how a real picture differs. FieldModel keeps the tiles; a key moves the main tile and
// the ghosts are then placed anew from it. Draw paints a whole picture while Expected answers for
// a single pixel, and both must stack the tiles alike. TileLook supplies the colours within a
// tile, some of them wildcards until Learn has copied a real tile. The remaining functions find
// the areas tiles cover and turn mismatches into text.
std::string Hex(Rgb c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c));
    return buf;
}

std::string DescribeTile(const char* name, const Tile& t)
{
    std::ostringstream s;
    s << name << ' ';
    // The size is printed only when it differs from the default, which keeps the usual messages
    // short.
    if (t.size != TileSize{})
        s << t.size.width << 'x' << t.size.height << ' ';
    if (t.visible)
        s << '(' << t.left << ',' << t.top << ')';
    else
        s << "hidden";
    return s.str();
}

}  // namespace

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect: x 0 with
// width 10 and x 10 with width 5 give x0 = x1 = 10, hence the empty {}.
Rect Intersect(Rect a, Rect b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty rectangle is passed over, since its position would stretch the result: {} with
// {50,50,10,10} must give the latter, not a box from 0,0.
Rect Bounds(Rect a, Rect b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Offset(Rect r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

// Clips to the picture, so a left of -5 with a width of 10 paints columns 0 to 4. The 64-bit
// arithmetic keeps left + w from overflowing for large int values.
void Picture::Fill(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, Rgb c)
{
    std::int64_t x0 = std::max<std::int64_t>(left, 0);
    std::int64_t y0 = std::max<std::int64_t>(top, 0);
    std::int64_t x1 = std::min<std::int64_t>(left + w, width);
    std::int64_t y1 = std::min<std::int64_t>(top + h, height);
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x)
            At(static_cast<int>(x), static_cast<int>(y)) = c;
}

// The look before any real tile has been sampled: the shadow and corner colours are markers that
// Learn and PixelMatches read as a set of allowed colours.
TileLook TileLook::Unseen()
{
    TileLook look;
    look.shadow = kAnyShade;
    look.corner = kLightOrShade;
    return look;
}

// Light, shadow and corner all become teal, so no bevel is drawn, and with ghosts off Draw and
// Expected consider only the main tile.
TileLook TileLook::Flat()
{
    TileLook look;
    look.light = look.shadow = look.corner = kTeal;
    look.ghosts = false;
    return look;
}

Rgb TileLook::At(int x, int y, int width, int height) const
{
    // A learned sprite serves only tiles of exactly its size; others fall back on the computed
    // bevel.
    if (width == spriteSide && height == spriteSide)
        return sprite[static_cast<std::size_t>(y) * spriteSide + x];
    const bool lit = x == 0 || y == 0;
    const bool shaded = x == width - 1 || y == height - 1;
    // The top right and bottom left pixels lie on both a lit and a shaded edge and take the corner
    // colour. In a 57-pixel tile those are (56,0) and (0,56), while (0,0) is light and (56,56) is
    // shadow.
    return lit && shaded ? corner : lit ? light : shaded ? shadow : face;
}

// Accepts the pixels as a tile only if each one fits the current look, and changes nothing on
// failure. The stride counts pixels, not bytes.
bool TileLook::Learn(const std::uint32_t* px, int stride, int side)
{
    // Samples the shadow halfway down the right edge, clear of the corners: column 56 of row 28
    // for a side of 57. The wildcards below must all agree with this one shade. The mask drops the
    // unused top byte.
    const Rgb shade = px[(side / 2) * stride + side - 1] & 0xFFFFFF;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Rgb want = At(x, y, side, side), seen = px[y * stride + x] & 0xFFFFFF;
            const bool fits = want == kAnyShade       ? seen == shade
                              : want == kLightOrShade ? seen == kWhite || seen == shade
                                                      : seen == want;
            if (!fits)
                return false;
        }
    // Stored only after all the checks, because they read the old look, possibly an earlier
    // sprite, through At.
    sprite.resize(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            sprite[static_cast<std::size_t>(y) * side + x] = px[y * stride + x] & 0xFFFFFF;
    spriteSide = side;
    return true;
}

Rgb TileLook::Shade() const
{
    // Reads the same midpoint of the right edge that Learn samples. Without a sprite the result is
    // the shadow field, which in an Unseen look is the marker kAnyShade and not a real colour.
    return sprite.empty() ? shadow : sprite[static_cast<std::size_t>(spriteSide / 2) * spriteSide + spriteSide - 1];
}

// Judges each pixel alone, so unlike Learn it does not require the shaded pixels to share one
// colour.
bool PixelMatches(Rgb expected, std::uint32_t seen)
{
    seen &= 0xFFFFFF;
    if (expected == kAnyShade)
        return seen != kWhite && seen != kTeal;
    if (expected == kLightOrShade)
        return seen != kTeal;
    return seen == expected;
}

FieldModel::FieldModel()
{
    tiles_[0] = {true, 92, 92, {}};
    tiles_[1] = {false, 24, 120, {}};
    tiles_[2] = {false, 96, 120, {}};
    tiles_[3] = {false, 168, 120, {}};
}

FieldModel::FieldModel(int clientWidth, int clientHeight, field::TTilePos main, const std::array<TileSize, 4>& sizes)
    : clientWidth_(clientWidth), clientHeight_(clientHeight)
{
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i].size = sizes[i];
    tiles_[0].visible = true;
    tiles_[0].left = main.Left;
    tiles_[0].top = main.Top;
    // Has to come last, since it reads the main tile's position and the client width.
    PlaceGhosts();
}

// The step comes from the modifiers, and the move depends on the main tile's width and the
// client's width; the height plays no part. The ghosts are placed again even if the tile did not
// move.
void FieldModel::KeyDown(std::uint16_t key, field::TModifierSet shift)
{
    const field::TTilePos p = field::MoveTile(key, field::TileStep(shift), tiles_[0].size.width, clientWidth_, Main());
    tiles_[0].left = p.Left;
    tiles_[0].top = p.Top;
    PlaceGhosts();
}

// The field's side is the client width, as the handler passes it.
void FieldModel::PlaceGhosts()
{
    const field::TGhosts g = field::PlaceGhosts(Main(), clientWidth_);
    // The order fixes which ghost is which: horizontal goes to tiles_[1], vertical to tiles_[2]
    // and corner to tiles_[3].
    const field::TGhostPlacement* placements[3] = {&g.Horizontal, &g.Vertical, &g.Corner};
    for (int i = 0; i < 3; ++i) {
        Tile& ghost = tiles_[i + 1];
        ghost.visible = placements[i]->Visible;
        if (ghost.visible) {  // a hidden ghost keeps its last place
            ghost.left = placements[i]->Left;
            ghost.top = placements[i]->Top;
        }
    }
}

// Moves no tile: the new width first affects the tiles at the next KeyDown.
void FieldModel::Resize(int clientWidth, int clientHeight)
{
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
}

int FieldModel::GhostCount() const
{
    return static_cast<int>(std::count_if(tiles_.begin() + 1, tiles_.end(), [](const Tile& t) { return t.visible; }));
}

Rgb FieldModel::Expected(const TileLook& look, int x, int y) const
{
    // The first visible tile that contains the point wins, so the main tile hides the ghosts and a
    // lower index hides a higher one. Draw gets the same stacking by painting in the opposite
    // order.
    for (std::size_t i = 0; i < tiles_.size() && (i == 0 || look.ghosts); ++i) {
        const Tile& t = tiles_[i];
        const int tx = x - t.left, ty = y - t.top;
        if (t.visible && tx >= 0 && ty >= 0 && tx < t.size.width && ty < t.size.height)
            return look.At(tx, ty, t.size.width, t.size.height);
    }
    return kWhite;
}

Picture FieldModel::Render() const { return Render(TileLook::Bevelled()); }

Picture FieldModel::Render(const TileLook& look) const { return Draw(look, clientWidth_, clientHeight_); }

// Gives the top left part of the full rendering, cut to the client size if more is asked for.
Picture FieldModel::RenderCorner(int width, int height) const
{
    return Draw(TileLook::Bevelled(), std::min(width, clientWidth_), std::min(height, clientHeight_));
}

Picture FieldModel::Draw(const TileLook& look, int width, int height) const
{
    Picture p(width, height, kWhite);
    // Paints from the back to the front, so the main tile, index 0, comes last and covers the
    // ghosts.
    for (int i = look.ghosts ? 3 : 0; i >= 0; --i) {
        const Tile& t = tiles_[static_cast<std::size_t>(i)];
        if (!t.visible)
            continue;
        // Only the loop bounds are clipped; the look still gets coordinates from the tile's true
        // corner. A tile at left -10 therefore starts with its own column 10 at the picture's
        // edge.
        const int x0 = std::max(t.left, 0), y0 = std::max(t.top, 0);
        const int x1 = std::min(t.left + t.size.width, width);
        const int y1 = std::min(t.top + t.size.height, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p.At(x, y) = look.At(x - t.left, y - t.top, t.size.width, t.size.height);
    }
    return p;
}

std::string FieldModel::Describe() const
{
    std::ostringstream s;
    s << "client " << clientWidth_ << 'x' << clientHeight_;
    const char* names[] = {"pnl1", "pnl2", "pnl3", "pnl4"};
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        s << ", " << DescribeTile(names[i], tiles_[i]);
    return s.str();
}

// The first pixel of px belongs to the region's top left corner, not the client's, and stride
// counts pixels.
bool Shows(const FieldModel& model, const TileLook& look, Rect region, const std::uint32_t* px, int stride)
{
    for (int y = 0; y < region.h; ++y)
        for (int x = 0; x < region.w; ++x)
            if (!PixelMatches(model.Expected(look, region.x + x, region.y + y), px[y * stride + x]))
                return false;
    return true;
}

// Collects the places where either model shows a tile, so both the old and the new position of a
// moved tile are covered; tiles that stayed put are included too. Clipping uses the client size of
// a.
std::vector<Rect> ChangedParts(const FieldModel& a, const FieldModel& b, bool ghosts)
{
    const Rect client{0, 0, a.ClientWidth(), a.ClientHeight()};
    std::vector<Rect> parts;
    for (const FieldModel* m : {&a, &b})
        for (std::size_t i = 0; i < 4 && (i == 0 || ghosts); ++i) {
            const Tile& t = m->Tiles()[i];
            const Rect r = Intersect({t.left, t.top, t.size.width, t.size.height}, client);
            if (t.visible && !r.Empty())
                parts.push_back(r);
        }
    // Merge parts that touch until none do.
    for (bool merged = true; merged;) {
        // Each merge restarts the search, because the grown rectangle may now touch one already
        // passed and the erase shifts the indexes. It ends because every merge removes one part.
        merged = false;
        for (std::size_t i = 0; i < parts.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < parts.size() && !merged; ++j) {
                // Growing by one pixel makes neighbours without overlap count as touching:
                // {0,0,10,10} grows to reach x = 11, meets {10,0,5,5}, and the two become
                // {0,0,15,10}.
                const Rect grown{parts[i].x - 1, parts[i].y - 1, parts[i].w + 2, parts[i].h + 2};
                if (!Intersect(grown, parts[j]).Empty()) {
                    parts[i] = Bounds(parts[i], parts[j]);
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
    return parts;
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
            // Pixels are labelled when pushed, not when popped, so none enters the stack twice and
            // count stays exact.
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
            // Only the first twelve regions are described, but the scan goes on to count the rest:
            // 15 regions end with "and 3 more regions".
            if (regions < 12) {
                // The start is computed from the region's last pixel: one ending at (148,148) is
                // reported as a tile starting at (92,92).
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
    // Must come first, because the loops below use the bounds of got to index both pictures.
    if (got.width != want.width || got.height != want.height) {
        s << "size " << got.width << 'x' << got.height << ", expected " << want.width << 'x' << want.height;
        return s.str();
    }
    std::size_t differing = 0;
    int fx = -1, fy = -1;
    // The box starts inside out, so the first differing pixel sets all four edges.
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
    if (differing == 0)
        return "";
    s << differing << " pixels differ, within [" << x0 << ".." << x1 << "]x[" << y0 << ".." << y1 << "]; first at ("
      << fx << ',' << fy << "): got " << Hex(got.At(fx, fy)) << ", expected " << Hex(want.At(fx, fy))
      << "\n  on screen: " << DescribeRegions(got) << "\n  expected:  " << DescribeRegions(want);
    return s.str();
}

// If the file cannot be opened, the writes do nothing and the stream's state makes the result
// false.
bool WritePpm(const Picture& picture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (Rgb c : picture.pixels) {
        // Takes red, green and blue from bits 16, 8 and 0, so 0x008080 is written as the bytes 00
        // 80 80.
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

}  // namespace model
