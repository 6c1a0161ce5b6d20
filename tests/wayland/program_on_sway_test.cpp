// SPDX-License-Identifier: MIT
// The program on sway (wlroots' headless backend): each test starts a private sway,
// launches the program as a Wayland client of it, types through wtype's virtual
// keyboard and compares the client area's pixels, all of them, with what the field
// rules predict. The fixture is ProgramOnSway (program_on_sway.h).
#include "program_on_sway.h"

#include "field/ghost_tiles.h"
#include "field/tile_moves.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramOnSway, OpensWithASquareFieldAndOneCentredTile)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    EXPECT_EQ(view_->title, "Ostrevan");
    EXPECT_EQ(view_->client.width, 242);
    EXPECT_EQ(view_->client.height, 242);
    EXPECT_GT(view_->titleBar, 0) << "sway drew no title bar: the window asked for no server-side frame";
}

TEST_F(ProgramOnSway, ClosingEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(Type(model, model::kRight));
    ASSERT_TRUE(ShowsModel(model, "after one press"));
    ASSERT_TRUE(sway_->Command(std::string("[app_id=\"") + kAppId + "\"] kill"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
    EXPECT_FALSE(sway_->FindView(kAppId)) << "the window outlived the program";
}

// A launcher that connects for the program and hands it the socket in WAYLAND_SOCKET,
// with no WAYLAND_DISPLAY: the program takes that connection, and keys and close
// work through it.
TEST_F(ProgramOnSway, TakesTheConnectionALauncherHandsOver)
{
    int socketFd = -1;
    struct CloseFd {
        int& fd;
        ~CloseFd()
        {
            if (fd >= 0)
                close(fd);
        }
    } closeFd{socketFd};
    ASSERT_NO_FATAL_FAILURE(Start(1, [&](e2e::SpawnOptions& o) {
        std::string runtime, display;
        for (const auto& [name, value] : o.setEnv) {
            if (name == "XDG_RUNTIME_DIR")
                runtime = value;
            if (name == "WAYLAND_DISPLAY")
                display = value;
        }
        socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", runtime.c_str(), display.c_str());
        ASSERT_EQ(connect(socketFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << addr.sun_path;
        o.passFd = socketFd;
        o.setEnv = {{"WAYLAND_SOCKET", "3"}};
        o.unsetEnv = {"WAYLAND_DISPLAY", "DISPLAY"};
    }));
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    ASSERT_TRUE(Type(model, model::kRight, kCtrl));
    ASSERT_TRUE(ShowsModel(model, "after Ctrl+Right"));
    ASSERT_TRUE(sway_->Command(std::string("[app_id=\"") + kAppId + "\"] kill"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
}

// Hidden in sway's scratchpad and shown again: the window shows the picture the keys
// left, at its size, and goes on taking keys.
TEST_F(ProgramOnSway, HiddenAndShownAgainShowsEveryKey)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(Type(model, model::kLeft));
    ASSERT_TRUE(ShowsModel(model, "across the left edge"));
    const std::string criteria = std::string("[app_id=\"") + kAppId + "\"] ";
    ASSERT_TRUE(sway_->Command(criteria + "move scratchpad"));
    ASSERT_TRUE(e2e::WaitUntil(3s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return !v || v->client.width == 0 || !v->focused;
    })) << "the window stayed on view";
    ASSERT_TRUE(sway_->Command(criteria + "scratchpad show"));
    std::optional<View> shown;
    ASSERT_TRUE(e2e::WaitUntil(3s, [&] {
        shown = sway_->FindView(kAppId);
        return shown && shown->focused && shown->client.width > 0;
    })) << "the window did not come back with the focus";
    view_ = shown;
    EXPECT_EQ(view_->client.width, 242);
    EXPECT_EQ(view_->client.height, 242);
    ASSERT_TRUE(ShowsModel(model, "shown again"));
    ASSERT_TRUE(Type(model, model::kUp, kCtrl));
    EXPECT_TRUE(ShowsModel(model, "Ctrl+Up after showing it again"));
}

// The compositor killed under the program: one line on stderr, status 1, no signal.
TEST_F(ProgramOnSway, ACompositorKilledEndsTheProgramWithOneLine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    KillCompositorEndsTheProgramWithOneLine();
}

// The client repeats a held key itself: one full step per repeat at the compositor's
// rate, every picture meanwhile a whole number of steps, and nothing more once the key
// is up (a repeat timer left running would keep moving the tile).
TEST_F(ProgramOnSway, HeldKeyMovesOnEveryRepeatAndStopsOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    struct Hold {
        const char* keysym;
        std::uint16_t code;
        unsigned mods;
    };
    const Hold holds[] = {{"Right", field::kKeyRight, 0}, {"Down", field::kKeyDown, kCtrl}};
    FieldModel start;
    for (const Hold& hold : holds) {
        SCOPED_TRACE(std::string(hold.keysym) + (hold.mods ? " with Ctrl" : "") + " held");
        FieldModel pressed = start;
        if (hold.mods & kCtrl)
            pressed.KeyDown(model::kCtrlKey.code, e2e::ShiftStateOf(kCtrl));
        HeldKeySteps after(pressed, hold.code, hold.mods);
        const auto held = 1000ms;
        ChildProcess typist = sway_->Hold(hold.keysym, hold.mods, held);
        std::size_t shown = 0;
        while (typist.Running()) {
            const std::optional<Picture> got = GrabClient();
            ASSERT_TRUE(got) << "the window could not be read" << ProgramOutput();
            const std::optional<std::size_t> n = after.Shown(*got, shown);
            ASSERT_TRUE(n) << "while the key was held the window showed a picture that is no whole number of steps "
                              "on from the last one (" << shown << " steps): " << model::DescribeRegions(*got)
                           << ProgramOutput();
            shown = *n;
        }
        // Settled: the same picture for half a second after the release.
        std::optional<Picture> got, previous;
        e2e::WaitUntil(3s, [&] {
            previous = got;
            got = GrabClient();
            return got && previous && *got == *previous;
        }, 500ms);
        ASSERT_TRUE(got);
        const std::optional<std::size_t> steps = after.Shown(*got, shown);
        ASSERT_TRUE(steps) << "no whole number of steps after the release: " << model::DescribeRegions(*got);
        // The tests' sway repeats at 30 a second after 150 ms.
        const std::size_t most = 1 + (held - 150ms) / 33ms + 2;
        EXPECT_GT(*steps, 1u) << "the key did not repeat";
        EXPECT_LE(*steps, most) << "more steps than the repeat rate gives";
        std::printf("%s held for 1 s: %zu steps\n", hold.keysym, *steps);
        start = after.After(*steps);
    }
}

// At output scale 2 the layout is scaled as at 192 dpi: a client area of 484 buffer
// pixels, tiles of 114, the tile centred at 185; each press moves it 5 to 20 buffer
// pixels and it wraps at the client width in buffer pixels.
TEST_F(ProgramOnSway, AtScaleTwoTheLayoutIsScaledAndTheStepsAreNot)
{
    ASSERT_NO_FATAL_FAILURE(Start(2));
    EXPECT_EQ(view_->client.width, 242) << "logical pixels";
    EXPECT_EQ(view_->client.height, 242) << "logical pixels";
    model::FieldModel model(484, 484, {185, 185}, {{{114, 114}, {114, 114}, {114, 114}, {114, 114}}});
    auto shows = [&](const std::string& where) {
        const Picture want = model.Render();
        std::optional<Picture> got;
        const bool ok = e2e::WaitUntil(3s * SlowFactor(), [&] {
            got = GrabClient();
            return got && *got == want;
        }, 0ms);
        EXPECT_TRUE(ok) << where << ": " << model.Describe() << "\n  "
                        << (got ? model::DescribeDifference(*got, want) : "the window could not be read") << ProgramOutput();
        return ok;
    };
    ASSERT_TRUE(shows("at start"));
    struct Move {
        const char* keysym;
        std::uint16_t code;
        unsigned mods;
        int count;
    };
    const Move moves[] = {{"Right", field::kKeyRight, 0, 1}, {"Right", field::kKeyRight, kCtrl, 1},
                          {"Down", field::kKeyDown, kShift | kAlt, 1},
                          {"Right", field::kKeyRight, kCtrl | kShift | kAlt, 9},
                          {"Up", field::kKeyUp, kCtrl | kShift | kAlt, 11}, {"Left", field::kKeyLeft, 0, 1}};
    for (const Move& m : moves) {
        for (int i = 0; i < m.count; ++i) {
            ASSERT_TRUE(sway_->Tap(m.keysym, m.mods));
            model.KeyDown(m.code, e2e::ShiftStateOf(m.mods));
        }
        if (!shows(std::to_string(m.count) + " x " + m.keysym + " with modifiers " + std::to_string(m.mods)))
            return;
    }
    // The route crossed the right edge and ended in four pieces at the corner.
    EXPECT_TRUE(model.Tiles()[3].visible) << model.Describe();
}

// Each picture at twice its size, every pixel a 2x2 block: how sway shows a buffer of
// scale 1 on an output of scale 2.
Picture Doubled(const Picture& p)
{
    Picture d(p.width * 2, p.height * 2, 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            d.pixels[static_cast<std::size_t>(y) * d.width + x] = p.pixels[static_cast<std::size_t>(y / 2) * p.width + x / 2];
    return d;
}

// The window keeps the layout it opened with when it moves to an output of another
// scale: its field stays 242 buffer pixels (so a tile wraps where it did) and its size
// 242 logical ones, and sway scales it; moved back, it shows the same field 1:1. A
// window that took the new output's scale would lay its field out again at 484 pixels
// with the tile still 57, and come back with the tile where no rule puts it.
TEST_F(ProgramOnSway, MovedBetweenOutputsOfScaleOneAndTwoKeepsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    std::string why;
    ASSERT_TRUE(sway_->Command("create_output", &why)) << why;
    ASSERT_TRUE(sway_->Command("output HEADLESS-2 resolution 1280x1024 position 1280 0 scale 2", &why)) << why;
    const std::string criteria = std::string("[app_id=\"") + kAppId + "\"] ";
    // sway's output HEADLESS-2 lies right of HEADLESS-1, 640 logical pixels wide.
    auto moveTo = [&](const char* output, int left) {
        EXPECT_TRUE(sway_->Command(criteria + "move absolute position " + std::to_string(left + 100) + " 100", &why))
            << why;
        EXPECT_TRUE(sway_->Command(criteria + "focus", &why)) << why;
        const bool moved = e2e::WaitUntil(5s, [&] {
            view_ = sway_->FindView(kAppId);
            return view_ && view_->focused && view_->client.x >= left && view_->client.x < left + 640;
        });
        EXPECT_TRUE(moved) << "the window is not on " << output << (view_ ? ": at " + std::to_string(view_->client.x) + (view_->focused ? ", focused" : ", not focused") : "");
        std::this_thread::sleep_for(300ms);  // the configure sway sends with the move
        view_ = sway_->FindView(kAppId);
        return moved && view_;
    };
    auto showsDoubled = [&](const std::string& where) {
        const Picture want = Doubled(model.Render());
        std::optional<Picture> got;
        const bool ok = e2e::WaitUntil(3s * SlowFactor(), [&] {
            view_ = sway_->FindView(kAppId);
            got = view_ ? sway_->Grab(view_->client, 2) : std::nullopt;
            return got && *got == want;
        }, 0ms);
        EXPECT_TRUE(ok) << where << ": " << model.Describe() << "\n  "
                        << (got ? model::DescribeDifference(*got, want) : "the window could not be read as 242 logical")
                        << ProgramOutput();
        return ok;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("move " + std::to_string(round));
        ASSERT_TRUE(moveTo("HEADLESS-2", 1280));
        EXPECT_EQ(view_->client.width, 242) << "logical pixels on the output of scale 2";
        EXPECT_EQ(view_->client.height, 242) << "logical pixels on the output of scale 2";
        ASSERT_TRUE(showsDoubled("on the output of scale 2"));
        // Across the right edge, which wraps at 242 buffer pixels.
        std::vector<Press> rights(19, {model::kRight, 0});
        ASSERT_TRUE(Type(model, rights));
        ASSERT_TRUE(showsDoubled("19 x Right on the output of scale 2"));
        ASSERT_TRUE(moveTo("HEADLESS-1", 0));
        EXPECT_EQ(view_->client.width, 242) << "logical pixels back on the output of scale 1";
        EXPECT_EQ(view_->client.height, 242) << "logical pixels back on the output of scale 1";
        ASSERT_TRUE(ShowsModel(model, "back on the output of scale 1"));
        ASSERT_TRUE(Type(model, model::kDown, kCtrl));
        ASSERT_TRUE(ShowsModel(model, "Ctrl+Down back on the output of scale 1"));
    }
}

}  // namespace
}  // namespace wl
