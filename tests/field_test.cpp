// SPDX-License-Identifier: MIT
// The wrapped-field rules: the edge cases by table, then properties over random fields.
#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace field;

namespace {

// With the 57 tile in the 242 field, a coordinate runs from -57 (wholly past the left or top edge)
// to 185 (flush with the right or bottom edge). The expected numbers in the tables below are
// worked out from these two values.
constexpr std::int32_t kS = 242;
constexpr std::int32_t kW = 57;

struct StepCase {
    const char* name;
    TModifierSet shift;
    std::int32_t step;
};

TEST(TileStep, EveryModifierCombination)
{
    // The step is 5 plus 5 for each modifier held, whichever it is, so two give 15 and all three
    // give 20.
    const StepCase cases[] = {
        {"none", {}, 5},
        {"shift", {.ssShift = true}, 10},
        {"alt", {.ssAlt = true}, 10},
        {"ctrl", {.ssCtrl = true}, 10},
        {"shift+alt", {.ssShift = true, .ssAlt = true}, 15},
        {"shift+ctrl", {.ssShift = true, .ssCtrl = true}, 15},
        {"alt+ctrl", {.ssAlt = true, .ssCtrl = true}, 15},
        {"all three", {.ssShift = true, .ssAlt = true, .ssCtrl = true}, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileStep(c.shift), c.step) << c.name;
}

// One key press along one axis. S is given per case so that a tile can start outside a field that
// has since shrunk.
struct MoveCase {
    const char* name;
    std::uint16_t key;
    std::int32_t step;
    std::int32_t S;
    std::int32_t from;  // the coordinate the key moves; the other one is 40
    std::int32_t to;
};

TEST(MoveTile, EdgeCases)
{
    // A right press wraps only when the tile's far edge would pass S: from 182, 182 + 57 + 5 = 244
    // > 242, so the result is 187 - 242 = -55, while from 180 the edge lands on 242 and stays. A
    // left press wraps only below -W: -57 - 5 = -62 becomes 180. S is taken off once per press, so
    // with S = 100 a tile at 182 goes to 87, still overhanging, and needs a second press to reach
    // -8.
    const MoveCase cases[] = {
        {"right, no wrap", kKeyRight, 5, kS, 92, 97},
        {"right, far edge at 244 passes 242", kKeyRight, 5, kS, 182, -55},
        {"right, flush at 242 does not wrap", kKeyRight, 5, kS, 180, 185},
        {"right, from flush wraps", kKeyRight, 5, kS, 185, -52},
        {"left, exactly -W does not wrap", kKeyLeft, 5, kS, -52, -57},
        {"left, -W-5 wraps", kKeyLeft, 5, kS, -57, 180},
        {"left, one below -W wraps", kKeyLeft, 1, kS, -57, 184},
        {"left from 0 overhangs", kKeyLeft, 5, kS, 0, -5},
        {"right with ctrl", kKeyRight, 10, kS, 92, 102},
        {"shrunk field wraps by new S", kKeyRight, 5, 100, 182, 87},
        {"shrunk field wraps again", kKeyRight, 5, 100, 87, -8},
        {"shrunk field, left does not wrap", kKeyLeft, 5, 100, 182, 177},
    };
    for (const auto& c : cases) {
        for (bool vertical : {false, true}) {
            // The table holds only left and right keys, so anything but right becomes up here. A
            // new row with another key would need its own mapping.
            const std::uint16_t key = vertical ? static_cast<std::uint16_t>(c.key == kKeyRight ? kKeyDown : kKeyUp) : c.key;
            const TTilePos from = vertical ? TTilePos{40, c.from} : TTilePos{c.from, 40};
            const TTilePos want = vertical ? TTilePos{40, c.to} : TTilePos{c.to, 40};
            const TTilePos got = MoveTile(key, c.step, kW, c.S, from);
            EXPECT_EQ(got, want) << c.name << (vertical ? " (vertical)" : " (horizontal)") << ": got "
                                 << got.Left << "," << got.Top;
        }
    }
}

TEST(MoveTile, NineteenRightPressesFromCentre)
{
    TTilePos p{92, 92};
    // Eighteen steps of 5 take 92 to 182, the last position here before a press wraps.
    for (int i = 0; i < 18; ++i)
        p = MoveTile(kKeyRight, 5, kW, kS, p);
    EXPECT_EQ(p, (TTilePos{182, 92}));
    p = MoveTile(kKeyRight, 5, kW, kS, p);
    EXPECT_EQ(p, (TTilePos{-55, 92}));
}

TEST(MoveTile, EveryOtherKeyCodeMovesNothing)
{
    const TTilePos from{-13, 200};
    // The counter is wider than the key code: a 16-bit one would go from 0xFFFF back to 0 and the
    // loop would not end.
    for (std::uint32_t key = 0; key <= 0xFFFF; ++key) {
        // Skipping a range relies on the four arrow codes being consecutive, from kKeyLeft up to
        // kKeyDown.
        if (key >= kKeyLeft && key <= kKeyDown)
            continue;
        // Top 200 is already past the flush position 185, so this also shows that an unrelated key
        // does not pull an out-of-range tile back in.
        const TTilePos got = MoveTile(static_cast<std::uint16_t>(key), 20, kW, kS, from);
        ASSERT_EQ(got, from) << "key " << key;
    }
}

struct GhostCase {
    const char* name;
    TTilePos pos;
    TGhosts want;
};

TEST(PlaceGhosts, EdgeCases)
{
    const TGhostPlacement hidden{};
    // A ghost is due only for a coordinate strictly below 0, and sits S further along that axis:
    // Left -55 gives 187. The corner ghost needs both coordinates negative and is shifted on both,
    // so (-10, -20) gives (232, 222).
    const GhostCase cases[] = {
        {"inside", {92, 92}, {hidden, hidden, hidden}},
        {"at the origin", {0, 0}, {hidden, hidden, hidden}},
        {"over the left edge", {-55, 92}, {{true, 187, 92}, hidden, hidden}},
        {"wholly beyond the left edge", {-57, 92}, {{true, 185, 92}, hidden, hidden}},
        {"over the top edge", {30, -5}, {hidden, {true, 30, 237}, hidden}},
        {"left edge, top exactly 0", {-10, 0}, {{true, 232, 0}, hidden, hidden}},
        {"top edge, left exactly 0", {0, -5}, {hidden, {true, 0, 237}, hidden}},
        {"four pieces", {-10, -20}, {{true, 232, -20}, {true, -10, 222}, {true, 232, 222}}},
    };
    for (const auto& c : cases) {
        const TGhosts got = PlaceGhosts(c.pos, kS);
        EXPECT_EQ(got.Horizontal, c.want.Horizontal) << c.name;
        EXPECT_EQ(got.Vertical, c.want.Vertical) << c.name;
        EXPECT_EQ(got.Corner, c.want.Corner) << c.name;
    }
}

// Positive remainder of a modulo m, in 64 bits so the test itself cannot overflow.
std::int64_t Mod(std::int64_t a, std::int64_t m)
{
    // In C++ the remainder takes the sign of the dividend: -5 % 242 is -5, which the next line
    // turns into 237.
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

const std::uint16_t kArrows[] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};

TEST(MoveTileProperty, StaysCanonicalAndMovesExactlyOneStep)
{
    // The fixed seed repeats the same cases on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(20261218);
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t W = std::uniform_int_distribution<std::int32_t>(1, 200)(rng);
        const std::int32_t step = 5 * std::uniform_int_distribution<std::int32_t>(1, 4)(rng);
        // S must be at least step: a single addition or subtraction of S then suffices to bring
        // the tile back into range. W may exceed S here.
        const std::int32_t S = std::uniform_int_distribution<std::int32_t>(step, 2000)(rng);
        std::uniform_int_distribution<std::int32_t> coord(-W, S - W);
        const TTilePos from{coord(rng), coord(rng)};
        const std::uint16_t key = kArrows[i % 4];
        const TTilePos to = MoveTile(key, step, W, S, from);

        for (std::int32_t c : {to.Left, to.Top}) {
            // Both ends are allowed although -W and S - W are the same place modulo S; which one a
            // tile rests on depends on the direction it came from.
            ASSERT_GE(c, -W) << "W=" << W << " S=" << S << " step=" << step << " key=" << key;
            ASSERT_LE(c, S - W) << "W=" << W << " S=" << S << " step=" << step << " key=" << key;
        }
        const bool horizontal = key == kKeyLeft || key == kKeyRight;
        const std::int64_t sign = (key == kKeyRight || key == kKeyDown) ? 1 : -1;
        const std::int64_t moved = horizontal ? std::int64_t{to.Left} - from.Left : std::int64_t{to.Top} - from.Top;
        // A wrapped move differs from the plain step by a multiple of S: 182 to -55 is -237, and
        // -237 - 5 = -242, which is 0 modulo 242.
        ASSERT_EQ(Mod(moved - sign * step, S), 0) << "moved " << moved << " with step " << step << " S=" << S;
        ASSERT_EQ(horizontal ? to.Top : to.Left, horizontal ? from.Top : from.Left) << "the other axis moved";
    }
}

TEST(PlaceGhostsProperty, CoversTheWrappedFootprintExactlyOnce)
{
    std::mt19937 rng(7);
    std::vector<int> hits;
    for (int i = 0; i < 3000; ++i) {
        const std::int32_t S = std::uniform_int_distribution<std::int32_t>(1, 120)(rng);
        // A tile wider than the field would overlap itself once wrapped, and no pixel count of
        // exactly one could hold.
        const std::int32_t W = std::uniform_int_distribution<std::int32_t>(1, S)(rng);
        std::uniform_int_distribution<std::int32_t> coord(-W, S - W);
        const TTilePos pos{coord(rng), coord(rng)};
        const TGhosts g = PlaceGhosts(pos, S);

        hits.assign(static_cast<std::size_t>(S) * S, 0);
        // Counts the part of a W x W square that lies inside the field. With S = 242 and W = 57, a
        // tile at Left -10 covers columns 0 to 46 and its ghost at 232 covers 232 to 241, together
        // 57.
        auto paint = [&](std::int32_t left, std::int32_t top) {
            for (std::int32_t y = std::max(top, 0); y < std::min(top + W, S); ++y)
                for (std::int32_t x = std::max(left, 0); x < std::min(left + W, S); ++x)
                    ++hits[static_cast<std::size_t>(y) * S + x];
        };
        paint(pos.Left, pos.Top);
        for (const TGhostPlacement& p : {g.Horizontal, g.Vertical, g.Corner})
            if (p.Visible)
                paint(p.Left, p.Top);

        for (std::int32_t y = 0; y < S; ++y)
            for (std::int32_t x = 0; x < S; ++x) {
                // Measures how far the pixel lies right of and below the tile's corner, going
                // round the field: for Left -10, column 235 is 245 modulo 242 = 3 in, so it is
                // covered.
                const bool inFootprint = Mod(x - pos.Left, S) < W && Mod(y - pos.Top, S) < W;
                // Comparing the count itself catches both a gap (0) and two pieces overlapping
                // (2).
                ASSERT_EQ(hits[static_cast<std::size_t>(y) * S + x], inFootprint ? 1 : 0)
                    << "pixel " << x << "," << y << " S=" << S << " W=" << W << " tile at " << pos.Left << ","
                    << pos.Top;
            }
    }
}

// Two's-complement truncation of a 64-bit value, the oracle for the extreme sweep.
std::int32_t Wrap(std::int64_t v)
{
    // The unsigned conversions keep the low 32 bits, so 2147483648 comes out as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

TEST(FieldRules, ExtremeInputsWrapAsTwosComplement)
{
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const std::int32_t values[] = {lo, lo + 1, -242, -57, -1, 0, 1, 5, 57, 242, hi - 1, hi};
    for (std::int32_t step : values)
        for (std::int32_t W : values)
            for (std::int32_t S : values)
                for (std::int32_t c : values) {
                    // The expected values are computed in 64 bits and then truncated, so the
                    // oracle has no signed overflow of its own.
                    const std::int32_t back = Wrap(std::int64_t{c} - step);
                    // The limit is truncated too: for W = lo, -W is lo again, nothing is below it,
                    // and no wrap is expected.
                    const std::int32_t wantBack = back < Wrap(-std::int64_t{W}) ? Wrap(std::int64_t{back} + S) : back;
                    // The comparison uses the truncated sum: c = hi, W = 1, step = 0 gives lo,
                    // which does not exceed any S, so the tile does not pass.
                    const bool pass = Wrap(std::int64_t{Wrap(std::int64_t{c} + W)} + step) > S;
                    const std::int32_t wantForward = pass ? Wrap(std::int64_t{c} + step - S) : Wrap(std::int64_t{c} + step);
                    ASSERT_EQ(MoveTile(kKeyLeft, step, W, S, {c, 0}).Left, wantBack);
                    ASSERT_EQ(MoveTile(kKeyUp, step, W, S, {0, c}).Top, wantBack);
                    ASSERT_EQ(MoveTile(kKeyRight, step, W, S, {c, 0}).Left, wantForward);
                    ASSERT_EQ(MoveTile(kKeyDown, step, W, S, {0, c}).Top, wantForward);
                    // step doubles as the Top coordinate, which puts the extreme values on both
                    // axes without a fifth loop.
                    const TGhosts g = PlaceGhosts({c, step}, S);
                    if (g.Horizontal.Visible) {
                        ASSERT_EQ(g.Horizontal.Left, Wrap(std::int64_t{c} + S));
                    }
                    if (g.Corner.Visible) {
                        ASSERT_EQ(g.Corner.Top, Wrap(std::int64_t{step} + S));
                    }
                }
}

}  // namespace
