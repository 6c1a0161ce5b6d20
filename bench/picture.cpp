// SPDX-License-Identifier: MIT
#include "picture.h"

#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include <algorithm>

namespace bench {

// Predicts the field's picture pixel by pixel and compares it with pixels read from the screen.
// SceneFor lists the tiles for a position, Expected looks a pixel up in that list through a Look's
// sprite, and Shows checks a region with PixelMatches. Some sprite pixels start as placeholders
// above the 24-bit colour range; PixelMatches treats them loosely until Learn replaces them with
// real colours. ChangedParts uses the rectangle helpers to find which areas two scenes can differ
// in.
Rect Intersect(Rect a, Rect b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Bounds(Rect a, Rect b)
{
    // An empty rectangle must not count, or its zero origin would stretch the result to the
    // field's corner.
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Offset(Rect r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

Look Look::Bevelled()
{
    Look look;
    const int last = kTileSide - 1;
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x) {
            std::uint32_t c = kTeal;
            const bool light = x == 0 || y == 0;
            const bool shade = x == last || y == last;
            // True at (56, 0) and (0, 56) only; (0, 0) is plain light and (56, 56) plain shadow.
            if (light && shade)
                c = kLightOrShade;
            else if (light)
                c = kWhite;
            else if (shade)
                c = kShade;
            look.Sprite[static_cast<std::size_t>(y * kTileSide + x)] = c;
        }
    return look;
}

Look Look::Flat()
{
    Look look;
    look.Sprite.fill(kTeal);
    look.Ghosts = false;
    return look;
}

bool PixelMatches(std::uint32_t expected, std::uint32_t seen)
{
    // The unused top byte is dropped, so a seen pixel can never equal a placeholder.
    seen &= 0xFFFFFF;
    if (expected == kShade)
        return seen != kWhite && seen != kTeal;
    if (expected == kLightOrShade)
        return seen != kTeal;
    return seen == expected;
}

bool Look::Learn(const std::uint32_t* px, int stride)
{
    // Sampled halfway down the right edge, at (56, 28), clear of the ambiguous corners.
    const std::uint32_t shade = px[(kTileSide / 2) * stride + kTileSide - 1] & 0xFFFFFF;
    // The whole tile is checked before anything is copied, so a refused tile leaves the sprite as
    // it was. After a success no placeholders remain, and a later call demands these exact
    // colours.
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x) {
            const std::uint32_t want = At(x, y), seen = px[y * stride + x] & 0xFFFFFF;
            if (want == kShade ? seen != shade : want == kLightOrShade ? seen != kWhite && seen != shade : seen != want)
                return false;
        }
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            Sprite[static_cast<std::size_t>(y * kTileSide + x)] = px[y * stride + x] & 0xFFFFFF;
    return true;
}

std::uint32_t Scene::Expected(const Look& look, int x, int y) const
{
    std::uint32_t c = kWhite;
    for (const field::TTilePos& t : Tiles) {
        const int tx = x - t.Left, ty = y - t.Top;
        // No early exit: a later tile covers an earlier one, so the last hit decides.
        if (tx >= 0 && ty >= 0 && tx < kTileSide && ty < kTileSide)
            c = look.At(tx, ty);
    }
    return c;
}

Scene SceneFor(const Look& look, int width, int height, field::TTilePos pos)
{
    // The main tile goes in first; ghosts are drawn over it, and GhostCount relies on its being
    // there.
    Scene s{width, height, {pos}};
    if (!look.Ghosts)
        return s;
    const field::TGhosts g = field::PlaceGhosts(pos, width);
    for (const field::TGhostPlacement& p : {g.Horizontal, g.Vertical, g.Corner})
        if (p.Visible)
            s.Tiles.push_back({p.Left, p.Top});
    return s;
}

field::TTilePos Moved(field::TTilePos pos, std::uint16_t key, int width)
{
    return field::MoveTile(key, 5, kTileSide, width, pos);
}

bool Shows(const Scene& scene, const Look& look, Rect region, const std::uint32_t* px, int stride)
{
    // The region's offset applies to the scene only; px starts at the region's own top left pixel.
    for (int y = 0; y < region.h; ++y)
        for (int x = 0; x < region.w; ++x)
            if (!PixelMatches(scene.Expected(look, region.x + x, region.y + y), px[y * stride + x]))
                return false;
    return true;
}

std::vector<Rect> ChangedParts(const Scene& a, const Scene& b)
{
    const Rect field{0, 0, a.Width, a.Height};
    std::vector<Rect> parts;
    for (const Scene* s : {&a, &b})
        for (const field::TTilePos& t : s->Tiles) {
            const Rect r = Intersect({t.Left, t.Top, kTileSide, kTileSide}, field);
            if (!r.Empty())
                parts.push_back(r);
        }
    // Merge parts that touch until none do.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < parts.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < parts.size() && !merged; ++j) {
                // Growing by one pixel also joins parts that merely touch: columns 0-56 and 57-113
                // share no pixel, yet merge. A tile moved from 92 to 97 becomes one part 62 wide.
                const Rect grown{parts[i].x - 1, parts[i].y - 1, parts[i].w + 2, parts[i].h + 2};
                if (!Intersect(grown, parts[j]).Empty()) {
                    parts[i] = Bounds(parts[i], parts[j]);
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                    // Ends both loops, since the larger part may now touch one already passed.
                    // Each merge removes a part, so the rescans come to an end.
                    merged = true;
                }
            }
    }
    return parts;
}

int GhostCount(const Scene& scene) { return static_cast<int>(scene.Tiles.size()) - 1; }

}  // namespace bench
