// SPDX-License-Identifier: MIT
// The Wayland backend's arithmetic without a compositor: a held key's repeat schedule,
// buffer and logical pixels, and damage widened to where the two meet.
#include "formkit/scaling.h"
#include "formkit/wayland/key_repeat.h"
#include "formkit/wayland/surface_scale.h"

#include <gtest/gtest.h>

#include <vector>

using namespace formkit;
using namespace formkit::wayland;

namespace {

constexpr std::int64_t kMs = 1'000'000;
// The interval at 30 a second: a third of a second, cut to whole nanoseconds.
constexpr std::int64_t kThirtiethNs = 33'333'333;

TEST(KeyRepeat, TimerSettingsForEachRateAndDelay)
{
    const struct {
        const char* name;
        std::int32_t rate, delay;
        RepeatTimer timer;
    } cases[] = {
        {"sway's defaults, 25/s after 600 ms", 25, 600, {600 * kMs, 40 * kMs}},
        {"weston's, 40/s after 400 ms", 40, 400, {400 * kMs, 25 * kMs}},
        {"no delay still arms the timer", 30, 0, {1, kThirtiethNs}},
        {"rate 0 repeats nothing", 0, 600, {}},
        {"a negative rate repeats nothing", -5, 600, {}},
        {"a rate beyond what a screen shows is 1,000 a second", 2147483647, 600, {600 * kMs, 1 * kMs}},
        {"1,000 a second is kept", 1000, 150, {150 * kMs, 1 * kMs}},
    };
    for (const auto& c : cases) {
        KeyRepeat r;
        r.SetRate(c.rate, c.delay);
        const auto t = r.Pressed(113, true);
        if (c.timer.Armed()) {
            ASSERT_TRUE(t) << c.name;
            EXPECT_EQ(*t, c.timer) << c.name;
            EXPECT_EQ(r.Key(), 113u) << c.name;
        } else {
            EXPECT_FALSE(t && t->Armed()) << c.name;
            EXPECT_FALSE(r.Key()) << c.name;
        }
    }
}

TEST(KeyRepeat, OnlyTheRepeatingKeysReleaseOrALeaveStopsIt)
{
    KeyRepeat r;
    r.SetRate(25, 600);
    ASSERT_TRUE(r.Pressed(106, true));       // Right
    EXPECT_FALSE(r.Pressed(37, false)) << "a modifier (Ctrl) leaves the repeat running";
    EXPECT_EQ(r.Key(), 106u);
    EXPECT_FALSE(r.Released(37)) << "nor does its release stop it";
    ASSERT_TRUE(r.Pressed(105, true));       // Left takes the repeat over
    EXPECT_EQ(r.Key(), 105u);
    EXPECT_FALSE(r.Released(106)) << "the first key's release no longer matters";
    const auto stop = r.Released(105);
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->Armed());
    EXPECT_FALSE(r.Key());
    EXPECT_FALSE(r.Stopped()) << "nothing to disarm when nothing repeats";
    ASSERT_TRUE(r.Pressed(106, true));
    const auto leave = r.Stopped();
    ASSERT_TRUE(leave);
    EXPECT_FALSE(leave->Armed());
}

TEST(KeyRepeat, ALateTimerCatchesUpWithinASecondsWorth)
{
    KeyRepeat r;
    r.SetRate(25, 600);
    EXPECT_EQ(r.RepeatsFor(3), 0u) << "no key held";
    r.Pressed(106, true);
    EXPECT_EQ(r.RepeatsFor(1), 1u);
    EXPECT_EQ(r.RepeatsFor(3), 3u);
    EXPECT_EQ(r.RepeatsFor(1000), 25u);
    // However fast the compositor asks, a wake delivers at most a second's worth at
    // the greatest rate.
    r.SetRate(2147483647, 0);
    r.Pressed(106, true);
    EXPECT_EQ(r.RepeatsFor(4'000'000'000u), 1000u);
}

// The compositor's rate or delay changes while a key is held: the held key follows it,
// at once; rate 0 stops it; with no key held there is nothing to re-arm.
TEST(KeyRepeat, ARateChangeWhileAKeyIsHeldAppliesToThatKey)
{
    KeyRepeat r;
    r.SetRate(2, 600);
    EXPECT_FALSE(r.SetRate(2, 500)) << "no key held";
    ASSERT_TRUE(r.Pressed(106, true));
    const auto waiting = r.SetRate(30, 150);
    ASSERT_TRUE(waiting) << "still in the delay";
    EXPECT_EQ(*waiting, (RepeatTimer{150 * kMs, kThirtiethNs}));
    EXPECT_EQ(r.RepeatsFor(1), 1u);
    const auto repeating = r.SetRate(10, 600);
    ASSERT_TRUE(repeating) << "repeating";
    EXPECT_EQ(*repeating, (RepeatTimer{100 * kMs, 100 * kMs})) << "a repeating key goes on at the new rate, no new delay";
    EXPECT_EQ(r.Key(), 106u);
    const auto stop = r.SetRate(0, 600);
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->Armed());
    EXPECT_FALSE(r.Key());
}

// The layout's client at each scale, in buffer pixels, and what the compositor is told.
TEST(SurfaceScale, ClientsInBufferPixelsAndTheirLogicalSize)
{
    const struct {
        const char* name;
        SurfaceScale scale;
        TSize client, logical, buffer;
    } cases[] = {
        {"scale 1", {1, 0}, {242, 242}, {242, 242}, {242, 242}},
        {"scale 2: the layout at 192 dpi", {2, 0}, {484, 484}, {242, 242}, {484, 484}},
        {"scale 3", {3, 0}, {726, 726}, {242, 242}, {726, 726}},
        {"an odd client at scale 2 covers whole logical pixels", {2, 0}, {485, 300}, {243, 150}, {486, 300}},
        {"a 484 layout moved to a scale 1 output is 484 logical", {1, 0}, {484, 484}, {484, 484}, {484, 484}},
        {"fractional 1.5: the buffer is the client", {1, 180}, {363, 363}, {242, 242}, {363, 363}},
        {"fractional 1.25 rounds to the nearest", {1, 150}, {303, 303}, {242, 242}, {303, 303}},
        {"a 1-pixel client is never 0 logical", {1, 180}, {1, 1}, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.scale.Logical(c.client), c.logical) << c.name;
        EXPECT_EQ(c.scale.Buffer(c.client), c.buffer) << c.name;
    }
}

// The scale a window opens with, and the resolution its layout is scaled to: the
// compositor's preferred fractional scale where it gives one and a viewport can show
// it (KWin rounds wl_output.scale up to 2 at 1.25 and 1.5), the outputs' otherwise.
TEST(SurfaceScale, AtStartFromThePreferredScaleElseTheOutputs)
{
    const struct {
        const char* name;
        std::int32_t outputScale;
        std::uint32_t preferred120;
        bool viewport;
        SurfaceScale scale;
        int dpi;
        std::int32_t client, tile;  // the layout's 242 and 57, scaled
        std::int32_t logical;       // the client's logical side
    } cases[] = {
        {"no fractional scale, output 1", 1, 0, true, {1, 0}, 96, 242, 57, 242},
        {"no fractional scale, output 2", 2, 0, true, {2, 0}, 192, 484, 114, 242},
        {"fractional 1", 1, 120, true, {1, 120}, 96, 242, 57, 242},
        {"fractional 1.25, the output says 2", 2, 150, true, {1, 150}, 120, 303, 71, 242},
        {"fractional 1.5, the output says 2", 2, 180, true, {1, 180}, 144, 363, 86, 242},
        {"fractional 1.75", 2, 210, true, {1, 210}, 168, 424, 100, 242},
        {"fractional 2", 2, 240, true, {1, 240}, 192, 484, 114, 242},
        // Not a whole number of 24ths: the resolution is the nearest whole one, 105.6
        // to 106, so the layout comes out a pixel larger than at the exact scale.
        {"fractional 1.1", 2, 132, true, {1, 132}, 106, 267, 63, 243},
        {"a preferred scale without a viewport cannot be shown", 2, 180, false, {2, 0}, 192, 484, 114, 242},
        {"an output scale of 0 counts as 1", 0, 0, false, {1, 0}, 96, 242, 57, 242},
    };
    for (const auto& c : cases) {
        const SurfaceScale s = SurfaceScale::AtStart(c.outputScale, c.preferred120, c.viewport);
        EXPECT_EQ(s.integer, c.scale.integer) << c.name;
        EXPECT_EQ(s.fractional120, c.scale.fractional120) << c.name;
        EXPECT_EQ(s.Dpi(), c.dpi) << c.name;
        EXPECT_EQ(formkit::Scale(242, s.Dpi(), 96), c.client) << c.name;
        EXPECT_EQ(formkit::Scale(57, s.Dpi(), 96), c.tile) << c.name;
        EXPECT_EQ(s.Logical({c.client, c.client}), (TSize{c.logical, c.logical})) << c.name << ": the logical size";
    }
}

// A configure's logical size comes back as the buffer pixels it covers.
TEST(SurfaceScale, ConfiguredLogicalSizesInBufferPixels)
{
    const struct {
        const char* name;
        SurfaceScale scale;
        std::int32_t logical, buffer;
    } cases[] = {
        {"scale 1", {1, 0}, 300, 300},
        {"scale 2", {2, 0}, 300, 600},
        {"fractional 1.5", {1, 180}, 242, 363},
        {"fractional 1.25, half up", {1, 150}, 242, 303},
        {"fractional 1.75", {1, 210}, 100, 175},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.scale.ToBuffer(c.logical), c.buffer) << c.name;
        EXPECT_EQ(c.scale.ToLogical(c.buffer), c.logical) << c.name << ": and back";
    }
}

// Damage at a fractional scale reaches out to the next multiple of p buffer pixels
// (scale p/q in lowest terms), no further than the buffer; at a whole scale it stays.
TEST(SurfaceScale, DamageWidenedToWhereLogicalAndBufferPixelsMeet)
{
    const TSize buffer{363, 363};
    const struct {
        const char* name;
        SurfaceScale scale;
        TRect damage, sent;
    } cases[] = {
        {"1.5: a 5-pixel strip", {1, 180}, {278, 138, 283, 224}, {276, 138, 285, 225}},
        {"1.5: already on the grid", {1, 180}, {0, 3, 6, 9}, {0, 3, 6, 9}},
        {"1.5: at the buffer's edge", {1, 180}, {359, 361, 363, 363}, {357, 360, 363, 363}},
        {"1.25: steps of 5", {1, 150}, {1, 4, 6, 11}, {0, 0, 10, 15}},
        {"1.75: steps of 7", {1, 210}, {8, 13, 15, 15}, {7, 7, 21, 21}},
        {"scale 2 through the viewport", {1, 240}, {1, 1, 3, 3}, {1, 1, 3, 3}},
        {"integer scale 2", {2, 0}, {1, 1, 3, 3}, {1, 1, 3, 3}},
        {"scale 1", {1, 0}, {5, 6, 7, 8}, {5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        const TRect got = c.scale.AlignDamage(c.damage, buffer);
        EXPECT_EQ(got, c.sent) << c.name << ": got " << got.Left << "," << got.Top << " - " << got.Right << ","
                               << got.Bottom;
    }
}

}  // namespace
