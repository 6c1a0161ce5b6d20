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

// Sums beyond 32 bits wrap as two's complement does (2^32 added or taken away), in the
// move and in the wrap test alike; each row worked out by hand. lo is -2147483648, hi
// 2147483647.
TEST(FieldRules, ExtremeInputsWrapAsTwosComplement)
{
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const MoveCase moves[] = {
        // lo + 2 - 5 = lo - 3, which wraps to hi - 2: not below -57, no wrap.
        {"left past lo wraps to the top of the range", kKeyLeft, 5, kS, lo + 2, hi - 2},
        {"left by hi from lo lands on 1", kKeyLeft, hi, kS, lo, 1},
        // lo - 1 wraps to hi, not below -57.
        {"left by 1 from lo", kKeyLeft, 1, kS, lo, hi},
        // -100 - 5 = -105 is below -57: -105 + lo = lo - 105 wraps to hi - 104.
        {"left wraps by S = lo", kKeyLeft, 5, lo, -100, hi - 104},
        // 0 - lo = 2^31 wraps to lo, below -57: lo + 242.
        {"left by lo from 0", kKeyLeft, lo, kS, 0, lo + 242},
        // The far edge hi - 10 + 57 + 5 wraps to a large negative number, not past 242:
        // no wrap, and hi - 10 + 5 fits.
        {"right with the far edge past hi does not wrap", kKeyRight, 5, kS, hi - 10, hi - 5},
        // 0 + 57 + 5 = 62 is past lo: 0 + 5 - lo = 2^31 + 5, which wraps to lo + 5.
        {"right wraps by S = lo", kKeyRight, 5, lo, 0, lo + 5},
        // 1 + 57 + hi wraps to lo + 57, not past 0: 1 + hi wraps to lo.
        {"right by hi from 1 on an empty field", kKeyRight, hi, 0, 1, lo},
        // 100 + 57 + hi wraps to lo + 156, not past -242: 100 + hi wraps to lo + 99.
        {"right by hi on a field of side -242", kKeyRight, hi, -242, 100, lo + 99},
    };
    for (const auto& c : moves) {
        for (bool vertical : {false, true}) {
            const std::uint16_t key = vertical ? static_cast<std::uint16_t>(c.key == kKeyRight ? kKeyDown : kKeyUp) : c.key;
            const TTilePos from = vertical ? TTilePos{40, c.from} : TTilePos{c.from, 40};
            const TTilePos want = vertical ? TTilePos{40, c.to} : TTilePos{c.to, 40};
            EXPECT_EQ(MoveTile(key, c.step, kW, c.S, from), want) << c.name << (vertical ? " (vertical)" : "");
        }
    }
    // The tile as wide as hi: hi + hi = -2, and -2 + lo wraps to hi - 1, past 242, so
    // it wraps: hi + lo - 242 = -243.
    EXPECT_EQ(MoveTile(kKeyRight, lo, hi, kS, {hi, 0}).Left, -243);
    EXPECT_EQ(MoveTile(kKeyDown, lo, hi, kS, {0, hi}).Top, -243);
    // The tile lo wide: -W is -lo, which wraps to lo itself, and nothing is below it, so
    // lo - 1, wrapped to hi, stays.
    EXPECT_EQ(MoveTile(kKeyLeft, 1, lo, kS, {lo, 0}).Left, hi);

    // A ghost lies S beyond the tile: -1 + lo wraps to hi; lo + hi is -1; -5 + lo wraps
    // to hi - 4.
    const TGhosts wide = PlaceGhosts({-1, -5}, lo);
    EXPECT_EQ(wide.Horizontal, (TGhostPlacement{true, hi, -5}));
    EXPECT_EQ(wide.Vertical, (TGhostPlacement{true, -1, hi - 4}));
    EXPECT_EQ(wide.Corner, (TGhostPlacement{true, hi, hi - 4}));
    const TGhosts far = PlaceGhosts({lo, lo}, hi);
    EXPECT_EQ(far.Corner, (TGhostPlacement{true, -1, -1}));
}

}  // namespace
