// SPDX-License-Identifier: MIT
// The picture model, checked on its own: the picture it renders and the pixels it
// expects one by one agree, what the benchmark reads after a press covers every pixel
// the press can change, and a look learns its colours from the screen.
#include "field_picture.h"

#include "field/tile_moves.h"

#include <gtest/gtest.h>

#include <random>

namespace model {
namespace {

constexpr int kTileSide = FieldModel::kTileSide;

bool Inside(const std::vector<Rect>& parts, int x, int y)
{
    for (const Rect& r : parts)
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h)
            return true;
    return false;
}

// Every pixel where the pictures before and after a press differ lies in a part read,
// the parts stay on the field and never overlap.
TEST(ChangedParts, CoverEveryChangedPixelOnce)
{
    const TileLook look = TileLook::Unseen();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-kTileSide, 242 - kTileSide);
    std::uniform_int_distribution<int> key(field::kKeyLeft, field::kKeyDown);
    for (int i = 0; i < 300; ++i) {
        const FieldModel a(242, 242, {coord(rng), coord(rng)});
        FieldModel b = a;
        b.KeyDown(static_cast<std::uint16_t>(key(rng)), {});
        const std::vector<Rect> parts = ChangedParts(a, b);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            EXPECT_EQ(Intersect(parts[p], {0, 0, 242, 242}), parts[p]);
            for (std::size_t q = p + 1; q < parts.size(); ++q)
                EXPECT_TRUE(Intersect(parts[p], parts[q]).Empty());
        }
        for (int y = 0; y < 242; ++y)
            for (int x = 0; x < 242; ++x) {
                if (a.Expected(look, x, y) != b.Expected(look, x, y)) {
                    ASSERT_TRUE(Inside(parts, x, y)) << "(" << x << ", " << y << ") from " << a.Describe();
                }
            }
    }
}

struct GhostCase {
    const char* name;
    field::TTilePos pos;
    int ghosts;
};

class Ghosts : public testing::TestWithParam<GhostCase> {};

TEST_P(Ghosts, AsTheRulesPlaceThem)
{
    const GhostCase& c = GetParam();
    const FieldModel m(242, 242, c.pos);
    EXPECT_EQ(m.GhostCount(), c.ghosts);
    // The flat look draws the main tile alone.
    const Picture flat = m.Render(TileLook::Flat());
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            const bool inMain = x >= c.pos.Left && y >= c.pos.Top && x < c.pos.Left + kTileSide && y < c.pos.Top + kTileSide;
            ASSERT_EQ(flat.At(x, y), inMain ? kTeal : kWhite) << "(" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Positions, Ghosts,
                         testing::Values(GhostCase{"centred", {92, 92}, 0}, GhostCase{"past_the_left_edge", {-3, 92}, 1},
                                         GhostCase{"past_the_top_edge", {92, -3}, 1},
                                         GhostCase{"past_the_corner", {-3, -3}, 3},
                                         GhostCase{"wholly_beyond_the_left", {-57, 10}, 1}),
                         [](const testing::TestParamInfo<GhostCase>& i) { return std::string(i.param.name); });

// The whole picture and the pixels expected one by one are the same picture, in
// every look, at the program's size and at others, the ghosts on view or not.
TEST(FieldModel, RendersWhatItExpectsPixelByPixel)
{
    struct Case {
        const char* name;
        FieldModel model;
    };
    FieldModel shrunk(242, 242, {-3, 92});
    shrunk.Resize(200, 150);
    const Case cases[] = {
        {"at start", FieldModel{}},
        {"at the corner", FieldModel(242, 242, {-8, -28})},
        {"scaled, at the corner", FieldModel(363, 363, {-75, -12}, {{{86, 86}, {86, 86}, {86, 86}, {86, 86}}})},
        {"scaled to tiles of two sizes", FieldModel(287, 287, {-48, -20}, {{{68, 67}, {67, 68}, {68, 68}, {67, 67}}})},
        {"wider than high", FieldModel(300, 200, {92, 242})},
        {"shrunk under a ghost", shrunk},
        {"narrower than the tile, the ghosts under it", FieldModel(40, 120, {-28, -28})},
    };
    for (const Case& c : cases) {
        for (const TileLook& look : {TileLook::Bevelled(), TileLook::Flat()}) {
            const Picture p = c.model.Render(look);
            ASSERT_EQ(p.width, c.model.ClientWidth());
            ASSERT_EQ(p.height, c.model.ClientHeight());
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    ASSERT_EQ(p.At(x, y), c.model.Expected(look, x, y)) << c.name << " at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(FieldModel{}.Render(), FieldModel{}.Render(TileLook::Bevelled()));
}

// A bevelled tile learns its shadow colour from the screen and then expects exactly it.
TEST(Look, LearnsTheShadowAndRefusesOtherTiles)
{
    std::vector<std::uint32_t> px(kTileSide * kTileSide, kTeal);
    for (int i = 0; i < kTileSide; ++i) {
        px[static_cast<std::size_t>(i)] = kWhite;                                  // top
        px[static_cast<std::size_t>(i * kTileSide)] = kWhite;                      // left
        px[static_cast<std::size_t>((kTileSide - 1) * kTileSide + i)] = 0xA6A6A6;  // bottom
        px[static_cast<std::size_t>(i * kTileSide + kTileSide - 1)] = 0xA6A6A6;    // right
    }
    TileLook look = TileLook::Unseen();
    ASSERT_TRUE(look.Learn(px.data(), kTileSide, kTileSide));
    EXPECT_EQ(look.Shade(), 0xA6A6A6u);
    EXPECT_FALSE(PixelMatches(look.At(kTileSide - 1, 10, kTileSide, kTileSide), kBtnShadow));

    px[static_cast<std::size_t>(10 * kTileSide + 10)] = kWhite;  // a hole in the teal
    TileLook other = TileLook::Unseen();
    EXPECT_FALSE(other.Learn(px.data(), kTileSide, kTileSide));
}

}  // namespace
}  // namespace model
