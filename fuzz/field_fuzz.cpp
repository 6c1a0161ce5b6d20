// SPDX-License-Identifier: MIT
// libFuzzer target for the wrapped-field rules over arbitrary 32-bit inputs.
//
// The first 20 bytes are one call: key, modifiers, tile side W, field side S and the
// position, all taken as they come (negative sides, sides near the limits). The
// properties checked there hold for every input. What follows is a run of key presses
// on a field that keeps its sizes, starting inside the canonical range; along the run
// the tile must stay in range, move exactly one step on the wrapped field, and be drawn,
// with its ghosts, exactly once over its footprint.
#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <initializer_list>

using namespace field;

namespace {

[[noreturn]] void Broken(const char* what, std::uint16_t key, std::int32_t step, std::int32_t W, std::int32_t S,
                         TTilePos from, TTilePos to)
{
    std::fprintf(stderr, "field_fuzz: %s: key %u step %d W %d S %d (%d,%d) -> (%d,%d)\n", what, key, step, W, S,
                 from.Left, from.Top, to.Left, to.Top);
    std::abort();
}

// Reads the input front to back; past its end everything reads as zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Left() const { return size_ - pos_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::int32_t I32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{Byte()} << (8 * i);
        return static_cast<std::int32_t>(v);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

TModifierSet Modifiers(std::uint8_t bits) { return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}; }

std::int64_t Mod(std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; }

// Properties of one call, whatever the numbers.
void CheckOneCall(std::uint16_t key, TModifierSet shift, std::int32_t W, std::int32_t S, TTilePos pos)
{
    const std::int32_t step = TileStep(shift);
    const std::int32_t want = 5 + 5 * (shift.ssCtrl + shift.ssShift + shift.ssAlt);
    if (step != want)
        Broken("step is not 5 plus 5 a modifier", key, step, W, S, pos, pos);

    const TTilePos to = MoveTile(key, step, W, S, pos);
    const bool horizontal = key == kKeyLeft || key == kKeyRight;
    const bool vertical = key == kKeyUp || key == kKeyDown;
    if (to.Left != pos.Left && to.Top != pos.Top)
        Broken("both coordinates changed", key, step, W, S, pos, to);
    if (!horizontal && to.Left != pos.Left)
        Broken("Left changed on a key that is not left or right", key, step, W, S, pos, to);
    if (!vertical && to.Top != pos.Top)
        Broken("Top changed on a key that is not up or down", key, step, W, S, pos, to);
    if (!horizontal && !vertical && !(to == pos))
        Broken("a key other than the arrows moved the tile", key, step, W, S, pos, to);
    if (horizontal || vertical) {
        // The new coordinate is the old one moved by Step, less or plus S when it wraps,
        // in 32-bit two's complement; the wrap happens exactly when the rule says.
        const std::int32_t from = horizontal ? pos.Left : pos.Top;
        const std::int32_t got = horizontal ? to.Left : to.Top;
        const bool back = key == kKeyLeft || key == kKeyUp;
        const std::int32_t moved = WrapAdd(from, back ? -step : step);
        const bool wraps = back ? moved < WrapSub(0, W) : WrapAdd(WrapAdd(from, W), step) > S;
        const std::int32_t expected = wraps ? (back ? WrapAdd(moved, S) : WrapSub(moved, S)) : moved;
        if (got != expected)
            Broken("the moved coordinate breaks the rule", key, step, W, S, pos, to);
    }

    const TGhosts g = PlaceGhosts(to, S);
    if (g.Horizontal.Visible != (to.Left < 0) || g.Vertical.Visible != (to.Top < 0) ||
        g.Corner.Visible != (to.Left < 0 && to.Top < 0))
        Broken("ghost visibility is not the strict test", key, step, W, S, pos, to);
    const TGhostPlacement wantH{to.Left < 0, to.Left < 0 ? WrapAdd(to.Left, S) : 0, to.Left < 0 ? to.Top : 0};
    const TGhostPlacement wantV{to.Top < 0, to.Top < 0 ? to.Left : 0, to.Top < 0 ? WrapAdd(to.Top, S) : 0};
    const bool both = to.Left < 0 && to.Top < 0;
    const TGhostPlacement wantC{both, both ? WrapAdd(to.Left, S) : 0, both ? WrapAdd(to.Top, S) : 0};
    if (!(g.Horizontal == wantH) || !(g.Vertical == wantV) || !(g.Corner == wantC))
        Broken("a ghost is not the tile shifted by S", key, step, W, S, pos, to);
}

// On one axis, the main tile at c and its ghost (at c + S when c < 0), each cut to
// [0, S), must cover the W cells of the tile's wrapped footprint exactly once: the
// pieces do not overlap, add up to W cells, and each lies inside the footprint.
bool CoversOnce(std::int32_t c, std::int32_t W, std::int32_t S)
{
    struct Piece {
        std::int64_t a, b;
    };
    Piece pieces[2] = {{std::max<std::int64_t>(c, 0), std::min<std::int64_t>(std::int64_t{c} + W, S)}, {0, 0}};
    if (c < 0)
        pieces[1] = {std::max<std::int64_t>(std::int64_t{c} + S, 0), std::min<std::int64_t>(std::int64_t{c} + S + W, S)};
    std::int64_t cells = 0;
    for (const Piece& p : pieces) {
        if (p.b <= p.a)
            continue;
        cells += p.b - p.a;
        if (Mod(p.a - c, S) + (p.b - p.a) > W)
            return false;
    }
    const Piece& m = pieces[0];
    const Piece& g = pieces[1];
    const bool overlap = m.b > m.a && g.b > g.a && m.a < g.b && g.a < m.b;
    return !overlap && cells == W;
}

// A run of presses on a field of fixed sizes, from a start inside the canonical range.
void CheckRun(Input& in)
{
    const std::int32_t S = 20 + static_cast<std::int32_t>(in.U16() % 1200);  // at least the largest step
    const std::int32_t W = 1 + static_cast<std::int32_t>(in.U16() % static_cast<std::uint32_t>(S));
    TTilePos pos{static_cast<std::int32_t>(Mod(in.I32(), S + 1)) - W, static_cast<std::int32_t>(Mod(in.I32(), S + 1)) - W};
    const std::uint16_t keys[] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown, 0, 65, 9, 17};
    while (in.Left() > 0) {
        const std::uint8_t b = in.Byte();
        const std::uint16_t key = keys[b & 7];
        const std::int32_t step = TileStep(Modifiers(static_cast<std::uint8_t>(b >> 3)));
        const TTilePos to = MoveTile(key, step, W, S, pos);
        for (std::int32_t c : {to.Left, to.Top})
            if (c < -W || c > S - W)
                Broken("the tile left the canonical range", key, step, W, S, pos, to);
        const bool horizontal = key == kKeyLeft || key == kKeyRight;
        if (key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown) {
            const std::int64_t delta = horizontal ? std::int64_t{to.Left} - pos.Left : std::int64_t{to.Top} - pos.Top;
            const std::int64_t want = (key == kKeyLeft || key == kKeyUp) ? -step : step;
            if (Mod(delta - want, S) != 0)
                Broken("the tile did not move one step on the wrapped field", key, step, W, S, pos, to);
        }
        const TGhosts g = PlaceGhosts(to, S);
        if (!CoversOnce(to.Left, W, S) || !CoversOnce(to.Top, W, S) ||
            g.Horizontal.Visible != (to.Left < 0) || g.Vertical.Visible != (to.Top < 0))
            Broken("tile and ghosts do not cover the footprint once", key, step, W, S, pos, to);
        pos = to;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::uint16_t key = in.U16();
    const TModifierSet shift = Modifiers(in.Byte());
    in.Byte();
    const std::int32_t W = in.I32();
    const std::int32_t S = in.I32();
    const TTilePos pos{in.I32(), in.I32()};
    CheckOneCall(key, shift, W, S, pos);
    if (in.Left() > 0)
        CheckRun(in);
    return 0;
}
