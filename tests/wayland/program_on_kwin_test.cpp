// SPDX-License-Identifier: MIT
// The program on KDE's compositor, KWin, headless (kwin_session.h): its window inside
// KWin's own frame, the screen tests' sequences, a held key, a resize, the close and a
// compositor killed, and the scales KWin offers, fractional ones through
// wp_fractional_scale_v1, at start and while the program runs. Every picture is the
// client area's, compared pixel for pixel with what the field rules predict. The
// program is started by the shell command in OSTREVAN_E2E_COMMAND.
#include "kwin_session.h"
#include "program_on_compositor.h"
#include "weston_session.h"   // Crop

#include "field/tile_moves.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;
using e2e::Sequence;
using e2e::Step;

// The part of the output's picture that is exactly want, looked for within the margin:
// KWin may draw a client a device pixel away from its logical place times the scale.
// Else the part where the client should lie.
Picture ClientIn(const Picture& around, const Picture& want)
{
    const int spanX = around.width - want.width, spanY = around.height - want.height;
    if (spanX < 0 || spanY < 0)
        return around;
    for (int dy = 0; dy <= spanY; ++dy)
        for (int dx = 0; dx <= spanX; ++dx) {
            bool same = true;
            for (int y = 0; y < want.height && same; ++y)
                same = std::equal(want.pixels.begin() + static_cast<std::ptrdiff_t>(y) * want.width,
                                  want.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * want.width,
                                  around.pixels.begin() + static_cast<std::ptrdiff_t>(y + dy) * around.width + dx);
            if (same)
                return Crop(around, dx, dy, want.width, want.height);
        }
    return Crop(around, spanX / 2, spanY / 2, want.width, want.height);
}

class ProgramOnKWin : public ProgramOnCompositor {
protected:
    void StartKWin(const std::string& scale = "1")
    {
        OSTREVAN_SKIP_WITHOUT(KWinUnavailableReason());
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        kwin_ = std::make_unique<KWinSession>(dir_, scale);
    }

    // Starts the program (again) on the running KWin and waits for its window.
    void StartProgram()
    {
        ASSERT_NO_FATAL_FAILURE(SpawnProgram(kwin_->ClientEnvironment(), KWinSession::ClientUnsetEnvironment()));
        view_ = kwin_->WaitForView(kAppId, program_, 20s);
        ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                        << e2e::DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
        ASSERT_TRUE(view_) << "no window of " << kAppId << " became active on KWin" << ProgramOutput();
        ASSERT_TRUE(kwin_->PlaceOnWholePixels());
        view_ = kwin_->WaitForView(kAppId, program_, 5s);
        ASSERT_TRUE(view_) << "the window went when it was moved" << ProgramOutput();
        ASSERT_EQ(view_->client.x % 4, 0);
        ASSERT_EQ(view_->client.y % 4, 0);
    }

    void Start(const std::string& scale = "1")
    {
        ASSERT_NO_FATAL_FAILURE(StartKWin(scale));
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }

    const char* CompositorName() const override { return "KWin"; }
    ChildProcess* Compositor() override { return kwin_ ? &kwin_->Compositor() : nullptr; }
    std::string CompositorLog() override { return kwin_->Log(); }
    bool TypeKeys(const std::vector<std::pair<std::string, unsigned>>& keys) override { return kwin_->Type(keys); }
    void StopCompositor() override { kwin_.reset(); }

    // Waits until the client area shows exactly the picture: in the output's pixels
    // (native), or as KWin draws the window at scale 1. A step that should change
    // nothing is watched for a while instead.
    bool Shows(const model::FieldModel& model, const std::string& where, bool unchanged = false, bool native = true,
               std::chrono::milliseconds timeout = 3s)
    {
        const Picture want = model.Render();
        // The client's own rectangle first; where KWin draws it a pixel away, a little
        // more of the output around it.
        return ShowsPicture(model, where, unchanged, timeout, [&]() -> std::optional<Picture> {
            std::optional<Picture> p = kwin_->GrabActive(native);
            if (native && p && *p != want)
                if (std::optional<Picture> around = kwin_->GrabActive(native, 2))
                    p = ClientIn(*around, want);
            return p;
        });
    }

    const char* TypistName() const override { return "the typist"; }
    bool ResizeClient(model::FieldModel& model, int width, int height) override
    {
        if (!kwin_->ResizeClient(width, height, 3s))
            return false;
        model.Resize(width, height);
        return true;
    }
    bool ShowsStep(const model::FieldModel& model, const std::string& where, bool unchanged) override
    {
        return Shows(model, where, unchanged);
    }

    std::unique_ptr<KWinSession> kwin_;
    std::optional<KWinView> view_;
};

// KWin draws the frame (the window asked for a server-side one): a title bar above a
// square 242x242 client with the start picture.
TEST_F(ProgramOnKWin, OpensWithASquareFieldInsideKWinsFrame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Shows(model::FieldModel{}, "at start", false, true, 10s));
    EXPECT_EQ(view_->title, "Ostrevan");
    EXPECT_EQ(view_->client.width, 242);
    EXPECT_EQ(view_->client.height, 242);
    EXPECT_GT(view_->frame.height - view_->client.height, 0) << "KWin drew no title bar";
    std::printf("KWin's frame: %dx%d around the client's %dx%d, the client at (%d, %d) in it\n", view_->frame.width,
                view_->frame.height, view_->client.width, view_->client.height, view_->client.x - view_->frame.x,
                view_->client.y - view_->frame.y);
}

// The screen tests' sequences, one after the other on one KWin, the program started
// afresh for each. The typist presses real keys of a US keymap, NumLock included.
TEST_F(ProgramOnKWin, SequencesShowWhatTheFieldRulesPredict)
{
    ASSERT_NO_FATAL_FAILURE(StartKWin());
    for (const Sequence& sequence : e2e::ScreenSequences()) {
        if (!(sequence.desktops & e2e::kOnBare))
            continue;
        SCOPED_TRACE(sequence.name);
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        model::FieldModel model;
        ASSERT_TRUE(Shows(model, std::string(sequence.name) + " at start", false, true, 10s));
        ASSERT_NO_FATAL_FAILURE(RunSequence(sequence, model, std::string(sequence.name) + " "));
    }
}

// A held key: one full step per repeat of the client's own, every picture meanwhile a
// whole number of steps, nothing more after the release.
TEST_F(ProgramOnKWin, HeldKeyMovesOnEveryRepeatAndStopsOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    model::FieldModel start;
    ASSERT_TRUE(Shows(start, "at start", false, true, 10s));
    HeldKeySteps after(start, field::kKeyRight, 0);
    const auto pressed = std::chrono::steady_clock::now();
    ChildProcess typist = kwin_->Hold("Right", 0, 1500ms);
    std::size_t shown = 0;
    while (typist.Running()) {
        const std::optional<Picture> got = kwin_->GrabActive();
        ASSERT_TRUE(got) << "the window could not be read" << ProgramOutput();
        const std::optional<std::size_t> n = after.Shown(*got, shown);
        ASSERT_TRUE(n) << "a picture that is no whole number of steps on from the last (" << shown
                       << "): " << model::DescribeRegions(*got);
        shown = *n;
    }
    // At most this long between the press and the release: the typist's whole life.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    std::optional<Picture> got, previous;
    e2e::WaitUntil(3s, [&] {
        previous = got;
        got = kwin_->GrabActive();
        return got && previous && *got == *previous;
    }, 500ms);
    ASSERT_TRUE(got);
    const std::optional<std::size_t> steps = after.Shown(*got, shown);
    ASSERT_TRUE(steps) << "no whole number of steps after the release: " << model::DescribeRegions(*got);
    // KWin repeats at 25 a second after 660 ms; the bound counts from 600 ms, to spare.
    EXPECT_GT(*steps, 1u) << "the key did not repeat";
    EXPECT_LE(*steps, 1 + (held - 600ms) / 40ms + 2) << "more steps than the repeat rate gives";
    std::printf("Right held for %lld ms: %zu steps\n", static_cast<long long>(held.count()), *steps);
}

// Alt+F4 (KWin's close binding) and the frame's close (KWin's own close request) end
// the program with status 0.
TEST_F(ProgramOnKWin, ClosingEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(StartKWin());
    for (const bool altF4 : {true, false}) {
        SCOPED_TRACE(altF4 ? "Alt+F4" : "the frame's close");
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        model::FieldModel model;
        ASSERT_TRUE(Type(model, {{model::kRight, 0}}));
        ASSERT_TRUE(Shows(model, "after one press"));
        ASSERT_TRUE(altF4 ? kwin_->Tap("F4", kAlt) : kwin_->CloseActive());
        ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
    }
}

TEST_F(ProgramOnKWin, ACompositorKilledEndsTheProgramWithOneLine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Shows(model::FieldModel{}, "at start", false, true, 10s));
    KillCompositorEndsTheProgramWithOneLine();
}

// KWin started at each scale: the layout is scaled by the preferred fractional scale
// (KWin rounds wl_output.scale up to 2 at 1.25 and 1.5), the client 242 logical pixels
// at every scale, and its pixels on the output exactly the field at that size.
struct StartScale {
    const char* name;
    const char* scale;
    int field;
    int tile;
};

void PrintTo(const StartScale& s, std::ostream* os) { *os << "scale " << s.scale; }

class ProgramOnKWinAtScale : public ProgramOnKWin, public ::testing::WithParamInterface<StartScale> {};

TEST_P(ProgramOnKWinAtScale, LaysTheFieldOutByTheScale)
{
    const StartScale& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(s.scale));
    EXPECT_EQ(view_->client.width, 242) << "logical pixels";
    EXPECT_EQ(view_->client.height, 242) << "logical pixels";
    const int centre = (s.field - s.tile) / 2;
    model::FieldModel model(s.field, s.field, {centre, centre},
                            {{{s.tile, s.tile}, {s.tile, s.tile}, {s.tile, s.tile}, {s.tile, s.tile}}});
    ASSERT_TRUE(Shows(model, std::string("at scale ") + s.scale, false, true, 10s));
    // Across the top and the left edge into the corner, in steps of 20 buffer pixels.
    const std::size_t presses = static_cast<std::size_t>(centre / 20 + 1);
    ASSERT_TRUE(Type(model, std::vector<Press>(presses, {model::kUp, kCtrl | kShift | kAlt})));
    ASSERT_TRUE(Type(model, std::vector<Press>(presses, {model::kLeft, kCtrl | kShift | kAlt})));
    ASSERT_TRUE(Shows(model, std::string("at the corner at scale ") + s.scale));
    EXPECT_TRUE(model.Tiles()[3].visible) << model.Describe();
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgramOnKWinAtScale,
                         ::testing::Values(StartScale{"One", "1", 242, 57}, StartScale{"OneAndAQuarter", "1.25", 303, 71},
                                           StartScale{"OneAndAHalf", "1.5", 363, 86}, StartScale{"Two", "2", 484, 114}),
                         [](const ::testing::TestParamInfo<StartScale>& info) { return std::string(info.param.name); });

// At a fractional scale, each press one at a time from near an edge through the wrap
// and on past it, rightwards, downwards, then back leftwards and upwards through the
// same edges: after every press the output shows exactly the field, with no strip of
// the tile where it was. KWin rounds a buffer's damage to its own pixels, and a
// rectangle that does not start and end where whole logical and whole buffer pixels
// meet leaves part of the old picture on the screen.
class ProgramOnKWinAtFractionalScale : public ProgramOnKWinAtScale {};

TEST_P(ProgramOnKWinAtFractionalScale, EveryPressAcrossAnEdgeShowsExactlyTheField)
{
    const StartScale& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(s.scale));
    const int centre = (s.field - s.tile) / 2;
    model::FieldModel model(s.field, s.field, {centre, centre},
                            {{{s.tile, s.tile}, {s.tile, s.tile}, {s.tile, s.tile}, {s.tile, s.tile}}});
    ASSERT_TRUE(Shows(model, std::string("at scale ") + s.scale, false, true, 10s));
    // Three presses short of the edge, then 24 single ones: across it and beyond.
    const std::size_t toEdge = static_cast<std::size_t>((s.field - s.tile - centre) / 5 - 3);
    for (const model::Key& key : {model::kRight, model::kDown, model::kLeft, model::kUp}) {
        ASSERT_TRUE(Type(model, std::vector<Press>(toEdge, {key, 0})));
        ASSERT_TRUE(Shows(model, "near the edge"));
        for (int press = 1; press <= 24; ++press) {
            ASSERT_TRUE(Type(model, key));
            ASSERT_TRUE(Shows(model, "press " + std::to_string(press) + " from near the edge: " + model.Describe()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgramOnKWinAtFractionalScale,
                         ::testing::Values(StartScale{"OneAndAQuarter", "1.25", 303, 71},
                                           StartScale{"OneAndAHalf", "1.5", 363, 86}),
                         [](const ::testing::TestParamInfo<StartScale>& info) { return std::string(info.param.name); });

// The scale changed from 1 to 1.5 while the program runs: the window keeps its layout
// (a 242-pixel field, which KWin scales) and its 242 logical pixels, and the keys go on
// wrapping at 242.
TEST_F(ProgramOnKWin, AScaleChangedWhileRunningKeepsTheFieldsSize)
{
    ASSERT_NO_FATAL_FAILURE(Start("1"));
    model::FieldModel model;
    ASSERT_TRUE(Shows(model, "at scale 1", false, true, 10s));
    std::string why;
    ASSERT_TRUE(kwin_->SetScale("1.5", &why)) << why;
    std::optional<KWinView> v;
    e2e::WaitUntil(5s, [&] {
        const std::optional<Picture> native = kwin_->GrabActive(true);
        return native && native->width != 242;  // the output's pixels are now 1.5 times the logical
    }, 50ms);
    std::this_thread::sleep_for(500ms);  // the preferred scale and any configure that follow
    v = kwin_->ActiveView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->client.width, 242) << "logical pixels after the change";
    EXPECT_EQ(v->client.height, 242) << "logical pixels after the change";
    // As KWin draws the window at scale 1, the buffer shows 1:1.
    ASSERT_TRUE(Shows(model, "after the change to 1.5", false, false));
    ASSERT_TRUE(Type(model, std::vector<Press>(19, {model::kRight, 0})));
    ASSERT_TRUE(Shows(model, "19 x Right after the change", false, false));
    const std::optional<Picture> native = kwin_->GrabActive(true);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->width, 363) << "the 242-pixel field shown at 242 logical on an output of scale 1.5";
}

}  // namespace
}  // namespace wl
