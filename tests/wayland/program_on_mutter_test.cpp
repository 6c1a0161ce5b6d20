// SPDX-License-Identifier: MIT
// The program on GNOME's compositor, mutter, headless (mutter_session.h): its window in
// libdecor's frame (mutter draws none), the screen tests' sequences (a resize drags the
// frame's corner), maximising, a held key, Alt+F4, mutter killed, GNOME's default key
// bindings, which take two of the program's combinations, and a scale changed while the
// program runs. Every picture is the client
// area's, found on the monitor where the start picture is, compared pixel for pixel
// with what the field rules predict. The program is started by the shell command in
// OSTREVAN_E2E_COMMAND.
#include "mutter_session.h"
#include "program_on_compositor.h"
#include "weston_session.h"   // Crop

#include "field/tile_moves.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;
using e2e::Sequence;
using e2e::Step;

// Where want lies exactly in the picture, or nothing.
std::optional<std::pair<int, int>> Find(const Picture& in, const Picture& want)
{
    for (int y = 0; y + want.height <= in.height; ++y)
        for (int x = 0; x + want.width <= in.width; ++x) {
            bool same = true;
            for (int row = 0; row < want.height && same; ++row)
                same = std::equal(want.pixels.begin() + static_cast<std::ptrdiff_t>(row) * want.width,
                                  want.pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * want.width,
                                  in.pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * in.width + x);
            if (same)
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

class ProgramOnMutter : public ProgramOnCompositor {
protected:
    void StartMutter(bool gnomeBindings = false, bool fractional = false)
    {
        OSTREVAN_SKIP_WITHOUT(MutterUnavailableReason());
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        mutter_ = std::make_unique<MutterSession>(dir_, gnomeBindings, fractional);
    }

    // Starts the program (again) and finds its client area by the start picture.
    void StartProgram()
    {
        ASSERT_NO_FATAL_FAILURE(SpawnProgram(mutter_->ClientEnvironment(), MutterSession::ClientUnsetEnvironment()));
        const Picture start = model::FieldModel{}.Render();
        std::optional<std::pair<int, int>> at;
        e2e::WaitUntil(20s * SlowFactor(), [&] {
            screen_ = mutter_->Screenshot();
            at = screen_ ? Find(*screen_, start) : std::nullopt;
            return at || !program_.Running();
        }, 100ms);
        ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                        << e2e::DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
        ASSERT_TRUE(at) << "the start picture of a 242x242 client is nowhere on the monitor" << ProgramOutput();
        client_ = {at->first, at->second, 242, 242};
    }

    void Start(bool gnomeBindings = false)
    {
        ASSERT_NO_FATAL_FAILURE(StartMutter(gnomeBindings));
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }

    const char* CompositorName() const override { return "mutter"; }
    ChildProcess* Compositor() override { return mutter_ ? &mutter_->Compositor() : nullptr; }
    std::string CompositorLog() override { return mutter_->Log(); }
    bool TypeKeys(const std::vector<std::pair<std::string, unsigned>>& keys) override { return mutter_->Type(keys); }
    void StopCompositor() override { mutter_.reset(); }

    std::optional<Picture> GrabClient()
    {
        screen_ = mutter_->Screenshot();
        if (!screen_ || client_.x + client_.width > screen_->width || client_.y + client_.height > screen_->height)
            return std::nullopt;
        return Crop(*screen_, client_.x, client_.y, client_.width, client_.height);
    }

    // Waits until the client area shows exactly the model's picture; a step that should
    // change nothing is looked at twice more.
    bool Shows(const model::FieldModel& model, const std::string& where, bool unchanged = false)
    {
        return ShowsPicture(model, where, unchanged, 5s, [this] { return GrabClient(); });
    }
    const char* TypistName() const override { return "the typist"; }
    // Drags the bottom-right corner of libdecor's frame (its resize border lies in the
    // shadow beyond the client) by the difference.
    bool ResizeClient(model::FieldModel& model, int width, int height) override
    {
        if (!mutter_->Drag(client_.x + client_.width + 3, client_.y + client_.height + 3, width - client_.width,
                           height - client_.height))
            return false;
        client_.width = width;
        client_.height = height;
        model.Resize(width, height);
        return true;
    }
    bool ShowsStep(const model::FieldModel& model, const std::string& where, bool unchanged) override
    {
        return Shows(model, where, unchanged);
    }
    bool KeepsShowing(const Picture& want, std::optional<Picture>& got,
                      const std::function<std::optional<Picture>()>& grab) override
    {
        bool ok = true;
        for (int look = 0; ok && look < 2; ++look) {
            got = grab();
            ok = got && *got == want;
        }
        return ok;
    }

    std::unique_ptr<MutterSession> mutter_;
    std::optional<Picture> screen_;
    Rect client_;
};

// The longest run of pixels of exactly this colour in any row, and where it starts.
struct ColourRun {
    int length = 0, x = 0, y = 0;
};
ColourRun LongestRun(const Picture& p, model::Rgb colour)
{
    ColourRun best;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0, n = 0; x < p.width; ++x) {
            n = p.pixels[static_cast<std::size_t>(y) * p.width + x] == colour ? n + 1 : 0;
            if (n > best.length)
                best = {n, x - n + 1, y};
        }
    return best;
}

// libdecor's frame: a title bar drawn right above the square client.
TEST_F(ProgramOnMutter, OpensWithASquareFieldInsideLibdecorsFrame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_GE(client_.y, 20) << "no room for a title bar above the client";
    const Picture bar = Crop(*screen_, client_.x, client_.y - 20, client_.width, 20);
    std::set<model::Rgb> colours(bar.pixels.begin(), bar.pixels.end());
    EXPECT_GT(colours.size(), 2u) << "no title bar above the client: " << model::DescribeRegions(bar);
    std::printf("the client lies at (%d, %d) on the monitor; %zu colours in the 20 rows above it\n", client_.x,
                client_.y, colours.size());
}

// The screen tests' sequences, one after the other on one mutter, the program started
// afresh for each; a resize drags the bottom-right corner of libdecor's frame (its
// resize border lies in the shadow beyond the client) by the difference. libdecor keeps
// its frame wide enough for its title bar's buttons, so a client narrower than the
// tile (40 pixels) cannot be had here.
TEST_F(ProgramOnMutter, SequencesShowWhatTheFieldRulesPredict)
{
    ASSERT_NO_FATAL_FAILURE(StartMutter());
    for (const Sequence& sequence : e2e::ScreenSequences()) {
        if (!(sequence.desktops & e2e::kOnBare) ||
            std::any_of(sequence.steps.begin(), sequence.steps.end(),
                        [](const Step& s) { return s.kind == Step::Kind::kResize && s.width < 100; }))
            continue;
        SCOPED_TRACE(sequence.name);
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        model::FieldModel model;
        ASSERT_NO_FATAL_FAILURE(RunSequence(sequence, model, std::string(sequence.name) + " "));
    }
}

// Maximised (GNOME's Alt+F10), the client fills the monitor below libdecor's title
// bar; no tile moves, and the keys wrap at the new width.
TEST_F(ProgramOnMutter, MaximisingMovesNoTile)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    model::FieldModel model;
    ASSERT_TRUE(Type(model, std::vector<Press>(19, {model::kLeft, 0})));
    ASSERT_TRUE(Shows(model, "19 x Left"));
    ASSERT_TRUE(mutter_->Tap("F10", kAlt));  // GNOME's toggle-maximized
    // The client's new place and size: the largest white-topped box the model finds.
    std::optional<std::pair<int, int>> at;
    model::FieldModel maximised = model;
    bool found = e2e::WaitUntil(5s, [&] {
        screen_ = mutter_->Screenshot();
        if (!screen_)
            return false;
        for (int bar = 20; bar <= 40 && !at; ++bar) {
            maximised = model;
            maximised.Resize(screen_->width, screen_->height - bar);
            if (Crop(*screen_, 0, bar, screen_->width, screen_->height - bar) == maximised.Render())
                at = std::make_pair(0, bar);
        }
        return at.has_value();
    }, 100ms);
    ASSERT_TRUE(found) << "no maximised client below a title bar shows the tiles where they were"
                       << (screen_ ? "\n  " + model::DescribeRegions(*screen_) : std::string());
    model = maximised;
    client_ = {0, at->second, screen_->width, screen_->height - at->second};
    std::printf("maximised: the client is %dx%d at (0, %d)\n", client_.width, client_.height, client_.y);
    ASSERT_TRUE(Type(model, {{model::kRight, kCtrl}}));
    EXPECT_TRUE(Shows(model, "Ctrl+Right when maximised"));
}

TEST_F(ProgramOnMutter, HeldKeyMovesOnEveryRepeat)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(mutter_->Hold("Down", 0, 1500ms));
    // At most this long between the press and the release, the D-Bus calls included.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    std::optional<Picture> got, previous;
    e2e::WaitUntil(5s, [&] {
        previous = got;
        got = GrabClient();
        return got && previous && *got == *previous;
    }, 300ms);
    ASSERT_TRUE(got);
    HeldKeySteps after(model::FieldModel{}, field::kKeyDown, 0);
    const std::optional<std::size_t> shown = after.Shown(*got);
    ASSERT_TRUE(shown) << "no whole number of steps after the release: " << model::DescribeRegions(*got);
    const std::size_t steps = *shown;
    EXPECT_GT(steps, 1u) << "the key did not repeat";
    // GNOME repeats every 30 ms after 500 ms.
    EXPECT_LE(steps, 1 + static_cast<std::size_t>((held - 500ms) / 30ms) + 2) << "more steps than the repeat rate gives";
    std::printf("Down held for 1.5 s: %zu steps\n", steps);
}

TEST_F(ProgramOnMutter, AltF4EndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(mutter_->Tap("F4", kAlt));
    EndsWithStatusZero("Alt+F4");
}

TEST_F(ProgramOnMutter, ACompositorKilledEndsTheProgramWithOneLine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    KillCompositorEndsTheProgramWithOneLine();
}

// With GNOME's default bindings, Ctrl+Alt+Right switches to the next workspace and
// Ctrl+Shift+Alt+Right moves the window there: the arrow never reaches the program.
// Each is undone with another of GNOME's bindings (Super+Page_Up, Super+Shift+Page_Up),
// after which the tile is where it was and the next arrow moves it.
TEST_F(ProgramOnMutter, GnomesDefaultBindingsTakeCtrlAltArrows)
{
    ASSERT_NO_FATAL_FAILURE(Start(true));
    model::FieldModel model;
    ASSERT_TRUE(Type(model, {{model::kRight, kCtrl | kShift}}));
    ASSERT_TRUE(Shows(model, "Ctrl+Shift+Right reaches the program"));
    const struct {
        unsigned mods;
        unsigned undo;
    } taken[] = {{kCtrl | kAlt, kSuper}, {kCtrl | kShift | kAlt, kSuper | kShift}};
    for (const auto& t : taken) {
        SCOPED_TRACE(e2e::DescribeMods(t.mods) + "Right");
        ASSERT_TRUE(mutter_->Tap("Right", t.mods));
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(mutter_->Tap("Page_Up", t.undo));
        // The modifiers' own presses may arrive; they move nothing.
        ASSERT_TRUE(Shows(model, "back on the first workspace", true));
        ASSERT_TRUE(Type(model, {{model::kDown, 0}}));
        ASSERT_TRUE(Shows(model, "Down after coming back"));
    }
}

// GNOME's fractional scaling set from 1 to 1.5 while the program runs: mutter says
// wl_output.scale 2, and the window keeps its 242-pixel field and its 242 logical
// pixels, which mutter shows 363 pixels wide (resampled), libdecor's title bar still
// above it. A window that took the new scale would shrink to 121 logical pixels.
TEST_F(ProgramOnMutter, AScaleChangedWhileRunningKeepsTheWindowsSize)
{
    ASSERT_NO_FATAL_FAILURE(StartMutter(false, true));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    std::string why;
    ASSERT_TRUE(mutter_->SetScale("1.5", &why)) << why;
    ColourRun field, tile;
    // The field's white (above the tile) and the tile's teal, in the monitor's pixels.
    const bool settled = e2e::WaitUntil(10s, [&] {
        const ColourRun before = field;
        screen_ = mutter_->Screenshot();
        if (!screen_)
            return false;
        field = LongestRun(*screen_, 0xFFFFFF);
        tile = LongestRun(*screen_, 0x008080);
        return field.length > 0 && field.length != 242 && field.length == before.length;
    }, 300ms);
    ASSERT_TRUE(settled) << "the window did not change on the monitor: the longest white run is " << field.length;
    EXPECT_NEAR(field.length, 363, 3) << "the field's width on the monitor: 242 logical pixels at 1.5";
    EXPECT_NEAR(tile.length, 82, 3) << "the tile's teal inside its bevels on the monitor: 55 buffer pixels at 1.5";
    // libdecor's title bar: the rows above the field's top are not blank.
    int top = field.y;
    while (top > 0 && screen_->pixels[static_cast<std::size_t>(top - 1) * screen_->width + field.x + 2] == 0xFFFFFF)
        --top;
    ASSERT_GE(top, 20) << "no room for a title bar above the field";
    const Picture bar = Crop(*screen_, field.x, top - 20, field.length, 20);
    std::set<model::Rgb> colours(bar.pixels.begin(), bar.pixels.end());
    EXPECT_GT(colours.size(), 2u) << "libdecor's title bar went: " << model::DescribeRegions(bar);
    std::printf("at 1.5: the field is %d pixels wide on the monitor, the tile %d; %zu colours above it\n", field.length,
                tile.length, colours.size());
    EXPECT_TRUE(program_.Running()) << ProgramOutput();
}

}  // namespace
}  // namespace wl
