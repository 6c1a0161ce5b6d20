// SPDX-License-Identifier: MIT
// The window's frame on sway: sway's own, with libdecor not even loaded; libdecor's once
// sway tells the window to draw its own ("border csd"), and sway's again after; and none
// of libdecor's to be had (no plugin), where sway's frame serves and keys and close work
// as ever. The fixture is ProgramOnSway (program_on_sway.h) with a check of libdecor's
// frame.
#include "program_on_sway.h"

#include "weston_session.h"  // Crop
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace wl {
namespace {

using namespace std::chrono_literals;

std::string Criteria() { return std::string("[app_id=\"") + kAppId + "\"] "; }

// Whether the process has libdecor's plugin, the libraries it draws with, mapped.
bool MapsFramePlugin(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libdecor/plugins-1/") != std::string::npos)
            return true;
    return false;
}

class FramesOnSway : public ProgramOnSway {
protected:
    void ExpectLibdecorsFrame(FieldModel& model, bool sizeKept);
};

// Waits until sway draws no frame and the window's geometry is libdecor's frame: a title
// bar, not blank, above a client area that shows the model's picture. Where sizeKept
// the client area is the model's 242x242; otherwise it is what sway configured (as wide
// as the frame, the height under the title bar) and the model is resized to it.
void FramesOnSway::ExpectLibdecorsFrame(FieldModel& model, bool sizeKept)
{
    SwaySession& sway = *sway_;
    std::optional<View> framed;
    std::optional<Picture> whole;
    int bar = 0, left = 0;
    const bool shows = e2e::WaitUntil(5s, [&] {
        framed = sway.FindView(kAppId);
        if (!framed || framed->titleBar != 0 || !(whole = sway.Grab(framed->client)))
            return false;
        const int width = framed->client.width, height = framed->client.height;
        if (sizeKept) {
            left = (width - 242) / 2;
            bar = height - 242 - left;
            return width >= 242 && bar > 0 && Crop(*whole, left, bar, 242, 242) == model.Render();
        }
        for (bar = 1; bar < std::min(height, 64); ++bar) {
            FieldModel sized = model;
            sized.Resize(width, height - bar);
            if (Crop(*whole, 0, bar, width, height - bar) == sized.Render()) {
                model = sized;
                return true;
            }
        }
        return false;
    }, 50ms);
    ASSERT_TRUE(shows) << "no frame of libdecor's around the client area's picture"
                       << (framed ? ": window " + std::to_string(framed->client.width) + "x" +
                                        std::to_string(framed->client.height) + ", sway's title bar " +
                                        std::to_string(framed->titleBar)
                                  : std::string())
                       << (whole ? ", " + model::DescribeRegions(*whole) : std::string()) << ProgramOutput();
    const Picture title = Crop(*whole, 0, 0, whole->width, bar);
    const std::set<model::Rgb> colours(title.pixels.begin(), title.pixels.end());
    EXPECT_GT(colours.size(), 2u) << "libdecor's title bar is blank";
    std::printf("libdecor's frame on sway: %dx%d around the client, a %d-pixel title bar\n", framed->client.width,
                framed->client.height, bar);
}

// While sway draws the frame, libdecor is not loaded. "border csd" hands the frame to
// the window: libdecor takes the surface over with a toplevel of its own, which sway
// frames as any new window (its configuration says "normal"), keeping the picture and
// the keys; told again, libdecor's title bar shows above the client area, which keeps
// its size and picture; "border normal" hands it back, and libdecor's goes. Closed
// while libdecor's frame shows, the program ends with status 0.
TEST_F(FramesOnSway, DrawsLibdecorsFrameWhenSwayAsksTheWindowToDrawItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(Type(model, model::kRight, kCtrl));
    ASSERT_TRUE(ShowsModel(model, "before the frame changes", false, 10s));
    ASSERT_GT(view_->titleBar, 0) << "no title bar of sway's at start";
    EXPECT_FALSE(MapsFramePlugin(program_.Pid())) << "libdecor's plugin is loaded while sway draws the frame";

    ASSERT_TRUE(sway_->Command(Criteria() + "border csd"));
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] { return MapsFramePlugin(program_.Pid()); }))
        << "libdecor did not take the window over" << ProgramOutput();
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return v && v->titleBar > 0 && v->client.width == 242 && v->client.height == 242;
    })) << "the window libdecor made has not shown in sway's frame";
    ASSERT_TRUE(ShowsModel(model, "the window libdecor made"));
    ASSERT_TRUE(Type(model, model::kUp, kShift));
    ASSERT_TRUE(ShowsModel(model, "Shift+Up in the window libdecor made"));

    ASSERT_TRUE(sway_->Command(Criteria() + "border csd"));
    ASSERT_NO_FATAL_FAILURE(ExpectLibdecorsFrame(model, true));

    ASSERT_TRUE(sway_->Command(Criteria() + "border normal"));
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return v && v->titleBar > 0 && v->client.width == 242 && v->client.height == 242;
    })) << "libdecor's frame stayed after sway took the frame back";
    ASSERT_TRUE(ShowsModel(model, "sway's frame again"));
    ASSERT_TRUE(Type(model, model::kDown));
    ASSERT_TRUE(ShowsModel(model, "Down with sway's frame again"));

    ASSERT_TRUE(sway_->Command(Criteria() + "border csd"));
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return v && v->titleBar == 0 && v->client.height > 242;
    })) << "no frame of libdecor's the second time";
    ASSERT_TRUE(sway_->Command(Criteria() + "kill"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
}

// A configuration that has sway hand every new window of the program its own frame
// ("for_window ... border csd", which runs once the window shows): the window is made
// again under libdecor, sway hands that one its frame too, and libdecor's title bar
// shows from then on, over whatever size sway then gives the client area (sway may keep
// the window's first height for the frame and the client area together); keys and
// close work.
TEST_F(FramesOnSway, TakesLibdecorsFrameWhereSwaysConfigurationSaysClientSide)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, {}, "for_window " + Criteria() + "border csd\n"));
    FieldModel model;
    ASSERT_NO_FATAL_FAILURE(ExpectLibdecorsFrame(model, false));
    ASSERT_TRUE(Type(model, {{model::kLeft, kCtrl | kShift}, {model::kDown, kAlt}}));
    ASSERT_NO_FATAL_FAILURE(ExpectLibdecorsFrame(model, false));
    ASSERT_TRUE(sway_->Command(Criteria() + "kill"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
}

// No plugin for libdecor (LIBDECOR_PLUGIN_DIR an empty folder): sway's frame serves, so
// nothing is said; keys and close work as ever.
TEST_F(FramesOnSway, WithoutAFramePluginKeysAndCloseStillWork)
{
    std::string noPlugins;
    ASSERT_NO_FATAL_FAILURE(Start(1, [&](e2e::SpawnOptions& o) {
        noPlugins = std::filesystem::path(o.outputPath).parent_path().string() + "/no-plugins";
        std::filesystem::create_directory(noPlugins);
        o.setEnv.emplace_back("LIBDECOR_PLUGIN_DIR", noPlugins);
    }));
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    EXPECT_GT(view_->titleBar, 0) << "no title bar of sway's";
    ASSERT_TRUE(Type(model, {{model::kRight, kCtrl}, {model::kUp, kShift | kAlt}}));
    ASSERT_TRUE(ShowsModel(model, "after Ctrl+Right and Shift+Alt+Up"));
    ASSERT_TRUE(sway_->Command(Criteria() + "kill"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatusZero("the close"));
    EXPECT_EQ(e2e::ReadFileText(dir_ + "/program.err"), "") << "sway draws the frame: nothing to say";
}

}  // namespace
}  // namespace wl
