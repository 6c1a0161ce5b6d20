// SPDX-License-Identifier: MIT
// The program on weston's headless backend, which offers no server-side frame: the
// window draws its own (libdecor's) around the client area, with the title, and the
// create handler still makes the client square; and on weston's X11 backend, where
// the frame's maximise button is pressed. Keys are tested on sway. The program is started by the shell command in OSTREVAN_E2E_COMMAND.
#include "program_on_sway.h"  // OSTREVAN_SKIP_WITHOUT
#include "weston_session.h"
#include "scratch_dir.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppId = "org.ostrevan.Ostrevan";

TEST(ProgramOnWeston, ShowsTheStartPictureInsideItsOwnFrameWithTheTitle)
{
    OSTREVAN_SKIP_WITHOUT(WestonUnavailableReason());
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir folder;
    const std::string& dir = folder.Path();

    WestonSession weston(dir);
    e2e::SpawnOptions o;
    o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
    o.setEnv = weston.ClientEnvironment();
    o.unsetEnv = {"DISPLAY", "WAYLAND_SOCKET"};
    o.outputPath = dir + "/program.log";
    e2e::ChildProcess program(o);
    std::optional<WestonView> client = weston.WaitForToplevel(kAppId, program, 20s);
    ASSERT_TRUE(client) << "weston shows no toplevel of the program\n"
                        << e2e::ReadFileText(dir + "/program.log") << weston.Log();
    EXPECT_EQ(client->title, "Ostrevan");
    EXPECT_EQ(client->width, 242) << "the client area";
    EXPECT_EQ(client->height, 242) << "the client area, made square by the create handler";

    // The frame: surfaces of the program's own around the client, one of them the
    // title bar right above it (the frame's surfaces may map a little after the client,
    // so both are taken from one look at the scene once the bar is there).
    std::optional<WestonView> titleBar;
    e2e::WaitUntil(5s, [&] {
        const std::vector<WestonView> views = weston.Views();
        for (const WestonView& v : views)
            if (v.role == "xdg_toplevel" && v.appId == kAppId)
                client = v;
        for (const WestonView& v : views)
            if (v.pid == client->pid && v.role == "wl_subsurface" && v.y + v.height == client->y && v.height > 0 &&
                v.x <= client->x && v.x + v.width >= client->x + client->width)
                titleBar = v;
        return titleBar.has_value();
    }, 50ms);
    ASSERT_TRUE(titleBar) << "no title bar of the program's right above its client area";

    const model::Picture want = model::FieldModel{}.Render();
    std::optional<model::Picture> got, bar;
    e2e::WaitUntil(5s, [&] {
        const std::optional<model::Picture> shot = weston.Screenshot();
        if (!shot || client->x < 0 || titleBar->y < 0 || client->x + 242 > shot->width ||
            client->y + 242 > shot->height)
            return false;
        got = Crop(*shot, client->x, client->y, 242, 242);
        bar = Crop(*shot, titleBar->x, titleBar->y, titleBar->width, titleBar->height);
        return *got == want;
    }, 100ms);
    ASSERT_TRUE(got) << "no screenshot of the client area";
    EXPECT_EQ(*got, want) << model::DescribeDifference(*got, want);
    // Something is drawn on the bar (the title, the buttons): more than its ground.
    std::set<model::Rgb> colours(bar->pixels.begin(), bar->pixels.end());
    EXPECT_GT(colours.size(), 2u) << "the title bar is blank";
    EXPECT_TRUE(program.Running()) << e2e::ReadFileText(dir + "/program.log");
}

// Without a plugin libdecor can draw no frame (one that is installed on its own, or a
// LIBDECOR_PLUGIN_DIR with none): the window shows without one, libdecor's own line
// says why, nothing else is said, and the program goes on running.
TEST(ProgramOnWeston, WithoutAFramePluginShowsNoFrameAndSaysSoInOneLine)
{
    OSTREVAN_SKIP_WITHOUT(WestonUnavailableReason());
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir folder;
    const std::string& dir = folder.Path();
    const std::string noPlugins = dir + "/no-plugins";
    std::filesystem::create_directory(noPlugins);

    WestonSession weston(dir);
    e2e::SpawnOptions o;
    o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
    o.setEnv = weston.ClientEnvironment();
    o.setEnv.emplace_back("LIBDECOR_PLUGIN_DIR", noPlugins);
    o.unsetEnv = {"DISPLAY", "WAYLAND_SOCKET"};
    o.outputPath = dir + "/program.out";
    o.errorPath = dir + "/program.err";
    e2e::ChildProcess program(o);
    const std::optional<WestonView> client = weston.WaitForToplevel(kAppId, program, 20s);
    ASSERT_TRUE(client) << "weston shows no toplevel of the program\n"
                        << e2e::ReadFileText(dir + "/program.err") << weston.Log();
    EXPECT_EQ(client->width, 242);
    EXPECT_EQ(client->height, 242);
    const model::Picture want = model::FieldModel{}.Render();
    std::optional<model::Picture> got;
    e2e::WaitUntil(5s, [&] {
        const std::optional<model::Picture> shot = weston.Screenshot();
        if (!shot || client->x < 0 || client->y < 0 || client->x + 242 > shot->width || client->y + 242 > shot->height)
            return false;
        got = Crop(*shot, client->x, client->y, 242, 242);
        return *got == want;
    }, 100ms);
    ASSERT_TRUE(got) << "no screenshot of the client area";
    EXPECT_EQ(*got, want) << model::DescribeDifference(*got, want);
    for (const WestonView& v : weston.Views())
        EXPECT_FALSE(v.pid == client->pid && v.role == "wl_subsurface") << "a frame's surface at " << v.x << "," << v.y;
    ASSERT_TRUE(program.Running()) << "the program " << e2e::DescribeWaitStatus(*program.ExitStatus()) << "\n"
                                   << e2e::ReadFileText(dir + "/program.err");
    const std::string err = e2e::ReadFileText(dir + "/program.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "not one line: " << err;
    EXPECT_NE(err.find("No plugins found"), std::string::npos) << err;
}

// libdecor's title bar right above the client area, from one look at the scene.
std::optional<WestonView> TitleBar(WestonSession& weston, const WestonView& client)
{
    for (const WestonView& v : weston.Views())
        if (v.pid == client.pid && v.role == "wl_subsurface" && v.y + v.height == client.y && v.height > 0 &&
            v.x <= client.x && v.x + v.width >= client.x + client.width)
            return v;
    return std::nullopt;
}

std::optional<WestonView> Toplevel(WestonSession& weston)
{
    for (const WestonView& v : weston.Views())
        if (v.role == "xdg_toplevel" && v.appId == kAppId)
            return v;
    return std::nullopt;
}

// Made wider by the frame's edge, maximised with the frame's button and given back
// with it again, where weston configures the window 0x0 (the client chooses): the
// window goes back to the size it had before, not the maximised one, and shows the
// field at that size. weston runs on its X11 backend here, so that the test's pointer
// can drag the edge and press the button.
TEST(ProgramOnWeston, UnmaximisedGoesBackToTheSizeItHadBefore)
{
    OSTREVAN_SKIP_WITHOUT(WestonUnavailableReason());
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir folder;
    const std::string& dir = folder.Path();
    e2e::XServer x(dir + "/xvfb.log");
    e2e::XClient pointer(x.DisplayName());
    WestonSession weston(dir, x.DisplayName());
    const std::optional<e2e::Window> output = pointer.FindWindowNamed("Weston Compositor - screen0");
    ASSERT_TRUE(output) << "no window of weston's on the X server";
    const std::optional<e2e::ScreenRect> at = pointer.RectOnScreen(*output);
    ASSERT_TRUE(at);
    // weston follows the pointer once it has come into its window.
    pointer.MovePointer(at->x + at->width + 10, at->y + at->height / 2);
    std::this_thread::sleep_for(200ms);
    pointer.MovePointer(at->x + at->width - 10, at->y + at->height - 10);

    e2e::SpawnOptions o;
    o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
    o.setEnv = weston.ClientEnvironment();
    o.unsetEnv = {"DISPLAY", "WAYLAND_SOCKET"};
    o.outputPath = dir + "/program.out";
    o.errorPath = dir + "/program.err";
    e2e::ChildProcess program(o);
    std::optional<WestonView> client = weston.WaitForToplevel(kAppId, program, 20s);
    ASSERT_TRUE(client) << "weston shows no toplevel of the program\n"
                        << e2e::ReadFileText(dir + "/program.err") << weston.Log();
    ASSERT_EQ(client->width, 242);
    ASSERT_EQ(client->height, 242);

    // The user makes the window wider first, by the frame's right edge: that is the
    // size it had before it was maximised.
    const int edgeY = at->y + client->y + client->height / 2;
    pointer.MovePointer(at->x + client->x + client->width + 2, edgeY);
    std::this_thread::sleep_for(150ms);
    pointer.DragPointer(at->x + client->x + client->width + 3, edgeY, 158, 0);
    // Once the size has come and stays.
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        const std::optional<WestonView> now = Toplevel(weston);
        const bool settled = now && client && now->width > 300 && now->width == client->width &&
                             now->height == client->height;
        client = now;
        return settled;
    }, 200ms)) << "the frame's edge did not resize the window";
    const int ownWidth = client->width, ownHeight = client->height;
    std::printf("resized by the edge: %dx%d\n", ownWidth, ownHeight);

    // libdecor's cairo frame has its buttons, 32 pixels wide, at the title bar's right
    // end: close, then maximise.
    auto pressMaximise = [&](const WestonView& bar) {
        const int bx = at->x + bar.x + bar.width - 48, by = at->y + bar.y + bar.height / 2;
        pointer.MovePointer(bx - 5, by - 3);
        std::this_thread::sleep_for(150ms);
        pointer.DragPointer(bx, by, 0, 0);
    };
    std::optional<WestonView> bar;
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] { return (bar = TitleBar(weston, *client)).has_value(); }, 50ms))
        << "no title bar of the program's right above its client area";
    pressMaximise(*bar);
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] {
        client = Toplevel(weston);
        return client && client->width > 900;
    }, 50ms)) << "the window was not maximised: " << (client ? client->width : 0) << "x" << (client ? client->height : 0);
    std::printf("maximised: %dx%d\n", client->width, client->height);
    ASSERT_TRUE(e2e::WaitUntil(5s, [&] { return (bar = TitleBar(weston, *client)).has_value(); }, 50ms))
        << "no title bar above the maximised client";
    pressMaximise(*bar);
    e2e::WaitUntil(5s, [&] {
        client = Toplevel(weston);
        return client && client->width == ownWidth && client->height == ownHeight;
    }, 50ms);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, ownWidth) << "the window kept the maximised width";
    EXPECT_EQ(client->height, ownHeight) << "the window kept the maximised height";

    model::FieldModel model;
    model.Resize(ownWidth, ownHeight);
    const model::Picture want = model.Render();
    std::optional<model::Picture> got;
    e2e::WaitUntil(5s, [&] {
        const std::optional<model::Picture> shot = weston.Screenshot();
        if (!shot || client->x < 0 || client->y < 0 || client->x + ownWidth > shot->width ||
            client->y + ownHeight > shot->height)
            return false;
        got = Crop(*shot, client->x, client->y, ownWidth, ownHeight);
        return *got == want;
    }, 100ms);
    ASSERT_TRUE(got) << "no screenshot of the client area";
    EXPECT_EQ(*got, want) << model::DescribeDifference(*got, want);
    EXPECT_TRUE(program.Running()) << e2e::ReadFileText(dir + "/program.err");
}

}  // namespace
}  // namespace wl
