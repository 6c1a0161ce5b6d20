// SPDX-License-Identifier: MIT
// The benchmark's picture model, checked on its own: what it reads after a press must
// cover every pixel the press can change, and every expected picture must be one the
// field rules give.
#include "picture.h"

#include "field/tile_moves.h"

#include <gtest/gtest.h>

#include <random>

namespace bench {
namespace {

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
    const Look look = Look::Bevelled();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-kTileSide, 242 - kTileSide);
    std::uniform_int_distribution<int> key(field::kKeyLeft, field::kKeyDown);
    for (int i = 0; i < 300; ++i) {
        const field::TTilePos pos{coord(rng), coord(rng)};
        const field::TTilePos next = Moved(pos, static_cast<std::uint16_t>(key(rng)), 242);
        const Scene a = SceneFor(look, 242, 242, pos), b = SceneFor(look, 242, 242, next);
        const std::vector<Rect> parts = ChangedParts(a, b);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            EXPECT_EQ(Intersect(parts[p], {0, 0, 242, 242}), parts[p]);
            for (std::size_t q = p + 1; q < parts.size(); ++q)
                EXPECT_TRUE(Intersect(parts[p], parts[q]).Empty());
        }
        for (int y = 0; y < 242; ++y)
            for (int x = 0; x < 242; ++x) {
                if (a.Expected(look, x, y) != b.Expected(look, x, y)) {
                    ASSERT_TRUE(Inside(parts, x, y)) << "(" << x << ", " << y << ") from " << pos.Left << "," << pos.Top;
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
    EXPECT_EQ(GhostCount(SceneFor(Look::Bevelled(), 242, 242, c.pos)), c.ghosts);
    EXPECT_EQ(GhostCount(SceneFor(Look::Flat(), 242, 242, c.pos)), 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, Ghosts,
                         testing::Values(GhostCase{"centred", {92, 92}, 0}, GhostCase{"past_the_left_edge", {-3, 92}, 1},
                                         GhostCase{"past_the_top_edge", {92, -3}, 1},
                                         GhostCase{"past_the_corner", {-3, -3}, 3},
                                         GhostCase{"wholly_beyond_the_left", {-57, 10}, 1}),
                         [](const testing::TestParamInfo<GhostCase>& i) { return std::string(i.param.name); });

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
    Look look = Look::Bevelled();
    ASSERT_TRUE(look.Learn(px.data(), kTileSide));
    EXPECT_EQ(look.Shade(), 0xA6A6A6u);
    EXPECT_FALSE(PixelMatches(look.At(kTileSide - 1, 10), kGray));

    px[static_cast<std::size_t>(10 * kTileSide + 10)] = kWhite;  // a hole in the teal
    Look other = Look::Bevelled();
    EXPECT_FALSE(other.Learn(px.data(), kTileSide));
}

}  // namespace
}  // namespace bench
