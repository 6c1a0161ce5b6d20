// SPDX-License-Identifier: MIT
// The Wayland screen tests' own fixture, proven on the floor client (../support/wayland_floor.cpp):
// a private sway comes up as an unprivileged user, a client finds it, grim reads its
// pixels exactly, wtype's keys and modifiers arrive, sway resizes and closes it, and a
// killed compositor is seen as such; weston headless comes up and its screenshot and
// scene graph find a client's pixels. A fault here is the fixture's, not the program's.
#include "field/tile_moves.h"
#include "program_on_sway.h"  // OSTREVAN_SKIP_WITHOUT
#include "sway_session.h"
#include "weston_session.h"

#include "scratch_dir.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#ifndef OSTREVAN_WAYLAND_FLOOR
#error "OSTREVAN_WAYLAND_FLOOR must name the floor client"
#endif

namespace wl {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFloorId = "org.ostrevan.Floor";

class FloorOnSway : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREVAN_SKIP_WITHOUT(SwayUnavailableReason());
        dir_ = folder_.Path();
        sway_ = std::make_unique<SwaySession>(dir_);
        e2e::SpawnOptions o;
        o.argv = {OSTREVAN_WAYLAND_FLOOR, kFloorId};
        o.setEnv = sway_->ClientEnvironment();
        o.unsetEnv = SwaySession::ClientUnsetEnvironment();
        o.outputPath = dir_ + "/floor.log";
        floor_ = ChildProcess(o);
        view_ = sway_->WaitForView(kFloorId, floor_, 10s);
        ASSERT_TRUE(view_) << "the floor's window did not show with the focus\n" << e2e::ReadFileText(dir_ + "/floor.log");
    }

    void TearDown() override
    {
        floor_.Stop();
        sway_.reset();
    }

    // Waits for the floor's whole client area to show the model's picture.
    bool Shows(const model::FieldModel& model, const std::string& where)
    {
        const Picture want = model.Render();
        std::optional<Picture> got;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        do {
            got = sway_->Grab(view_->client);
            if (got && *got == want)
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << where << ": " << (got ? model::DescribeDifference(*got, want) : "the window could not be read")
                      << "\n  model: " << model.Describe();
        return false;
    }

    const e2e::ScratchDir folder_;
    std::string dir_;
    std::unique_ptr<SwaySession> sway_;
    ChildProcess floor_;
    std::optional<View> view_;
};

TEST_F(FloorOnSway, GrimReadsTheStartPictureExactly)
{
    EXPECT_EQ(view_->client.width, 242);
    EXPECT_EQ(view_->client.height, 242);
    EXPECT_EQ(view_->title, "Floor");
    EXPECT_TRUE(Shows(model::FieldModel{}, "at start"));
}

// Every modifier set reaches the client, each wtype a new virtual keyboard with a
// keymap of its own, and the picture follows key by key across an edge.
TEST_F(FloorOnSway, WtypeKeysAndModifiersArrive)
{
    struct Press {
        const char* keysym;
        std::uint16_t code;
        unsigned mods;
        int count;
    };
    const Press presses[] = {
        {"Right", field::kKeyRight, 0, 1},          {"Right", field::kKeyRight, kCtrl, 1},
        {"Right", field::kKeyRight, kShift, 1},     {"Right", field::kKeyRight, kAlt, 1},
        {"Down", field::kKeyDown, kCtrl | kShift | kAlt, 1}, {"Left", field::kKeyLeft, kRightCtrl, 14},
        {"Up", field::kKeyUp, kRightShift | kRightAlt, 8},   {"a", 'A', 0, 1},
    };
    model::FieldModel model;
    for (const Press& p : presses) {
        const field::TModifierSet shift{(p.mods & (kShift | kRightShift)) != 0, (p.mods & (kAlt | kRightAlt)) != 0,
                                        (p.mods & (kCtrl | kRightCtrl)) != 0};
        for (int i = 0; i < p.count; ++i) {
            ASSERT_TRUE(sway_->Tap(p.keysym, p.mods)) << "wtype failed";
            model.KeyDown(p.code, shift);
        }
        if (!Shows(model, std::string(p.keysym) + " with modifiers " + std::to_string(p.mods)))
            return;
    }
    EXPECT_TRUE(model.Tiles()[1].visible && model.Tiles()[2].visible && model.Tiles()[3].visible)
        << "the route should end with the tile in four pieces: " << model.Describe();
}

TEST_F(FloorOnSway, SwayResizesTheContentToTheSizeAsked)
{
    ASSERT_TRUE(sway_->ResizeClient(kFloorId, 300, 200, 3s)) << "the content did not take 300x200";
    // The floor keeps drawing 242x242 whatever it is told: sway shows what it commits.
    EXPECT_EQ(sway_->FindView(kFloorId)->client.width, 300);
}

TEST_F(FloorOnSway, KillClosesTheWindowAndTheFloorEndsWithStatusZero)
{
    ASSERT_TRUE(sway_->Command("[app_id=\"" + std::string(kFloorId) + "\"] kill"));
    const std::optional<int> status = floor_.WaitFor(5s);
    ASSERT_TRUE(status) << "the floor is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << e2e::DescribeWaitStatus(*status);
}

TEST_F(FloorOnSway, AKilledCompositorEndsTheClient)
{
    sway_->Compositor().Stop();
    const std::optional<int> status = floor_.WaitFor(5s);
    ASSERT_TRUE(status) << "the floor is still running with its compositor gone";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << e2e::DescribeWaitStatus(*status);
}

TEST(FloorOnWeston, TheScreenshotShowsTheStartPictureWhereTheSceneGraphSays)
{
    OSTREVAN_SKIP_WITHOUT(WestonUnavailableReason());
    const e2e::ScratchDir folder;
    const std::string& dir = folder.Path();
    {
        WestonSession weston(dir);
        e2e::SpawnOptions o;
        o.argv = {OSTREVAN_WAYLAND_FLOOR, kFloorId};
        o.setEnv = weston.ClientEnvironment();
        o.unsetEnv = {"DISPLAY"};
        o.outputPath = dir + "/floor.log";
        ChildProcess floor(o);
        const std::optional<WestonView> view = weston.WaitForToplevel(kFloorId, floor, 10s);
        ASSERT_TRUE(view) << "weston shows no toplevel of the floor\n" << weston.Log();
        EXPECT_EQ(view->title, "Floor");
        ASSERT_EQ(view->width, 242);
        ASSERT_EQ(view->height, 242);
        const Picture want = model::FieldModel{}.Render();
        std::optional<Picture> got;
        e2e::WaitUntil(5s, [&] {
            const std::optional<Picture> shot = weston.Screenshot();
            if (shot && view->x >= 0 && view->y >= 0 && view->x + 242 <= shot->width && view->y + 242 <= shot->height)
                got = Crop(*shot, view->x, view->y, 242, 242);
            return got && *got == want;
        }, 100ms);
        ASSERT_TRUE(got) << "no screenshot of the floor's place";
        EXPECT_EQ(*got, want) << model::DescribeDifference(*got, want);
    }
}

}  // namespace
}  // namespace wl
