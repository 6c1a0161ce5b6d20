// SPDX-License-Identifier: MIT
// What only the Windows build under Wine shows: how often its window paints (from
// Wine's own message trace), and how it fares when the window grows beyond what its
// off-screen bitmap can follow. Each test skips on any other build.
#include "program_session.h"
#include "../wine/message_trace.h"
#include "../wine/windows_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace e2e {
namespace {

class WindowsBuild : public ProgramSession {
protected:
    void SetUp() override
    {
        if (WindowReportCommand().empty())
            GTEST_SKIP() << "not a Windows build";
    }

    // Starts the program on a square screen of this side and waits for its first
    // picture; resident is the program's resident memory then, in kB.
    void StartOnASquareScreen(int side, FieldModel& model, long& resident)
    {
        XServerOptions options;
        options.screen = std::to_string(side) + "x" + std::to_string(side) + "x24";
        ASSERT_NO_FATAL_FAILURE(StartServer(false, options));
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
        resident = ResidentKiB(program_.Pid());
    }
};

// Each key the form handles costs the window one paint: what the paint itself
// damages asks for no other. Wine's message trace lists every WM_PAINT the window gets.
TEST_F(WindowsBuild, PaintsOncePerKey)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Launch launch;
    launch.env = {{"OSTREVAN_E2E_WINEDEBUG", "+message"}};  // scripts/test-wine hands it to Wine
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    std::this_thread::sleep_for(300ms);  // room for a second paint, before the first key
    // Across the left edge and on up: every press moves a tile, a ghost or both.
    constexpr int kPresses = 22;
    for (int i = 0; i < kPresses; ++i) {
        Type(model, i < 20 ? kLeft : kUp, kNoModifier);
        ASSERT_TRUE(WaitForPicture(model, "after press " + std::to_string(i + 1)));
        std::this_thread::sleep_for(100ms);
    }
    const PaintCounts paints = CountPaints(ProgramStderr(), "Ostrevan");
    EXPECT_EQ(paints.beforeFirstKey, 1) << "paints from the start to the first key";
    ASSERT_EQ(paints.afterKey.size(), std::size_t{kPresses}) << "key-downs in Wine's trace";
    std::string wrong;
    for (int i = 0; i < kPresses; ++i)
        if (const int n = paints.afterKey[static_cast<std::size_t>(i)]; n != 1)
            wrong += "\n  key " + std::to_string(i + 1) + ": " + std::to_string(n) + " paints";
    EXPECT_TRUE(wrong.empty()) << "keys not painted exactly once:" << wrong;
}

// A lone Alt or F10 asks a Windows window for its menu bar's keyboard mode, in which
// the arrows go to the menu (Down opens the system menu). The form has no menu: the
// window keeps that request (SC_KEYMENU with no key) from the system's default
// handling, which Wine's message trace shows, and the arrows after the tap move the
// tile.
TEST_F(WindowsBuild, ArrowsAfterALoneAltOrF10MoveTheTile)
{
    constexpr Key kF10{XK_F10, 121, "F10"};
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    Launch launch;
    launch.env = {{"OSTREVAN_E2E_WINEDEBUG", "+message"}};
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    for (const Key& lone : {kAltKey, kF10}) {
        Type(model, lone, kNoModifier);
        std::this_thread::sleep_for(300ms);  // a hand's pause before the next key
        for (const Key& arrow : {kDown, kRight, kUp}) {
            Type(model, arrow, kNoModifier);
            ASSERT_TRUE(WaitForPicture(model, std::string("after a lone ") + lone.name + ", then " + arrow.name))
                << ProgramOutput();
        }
    }
    // Every line of the trace that names the menu request, the window's own and the
    // default procedure's.
    const std::string trace = ProgramStderr();
    int asked = 0, passedOn = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("spy_enter_message") == std::string::npos || line.find(" WM_SYSCOMMAND ") == std::string::npos ||
            line.find("wp=0000f100 lp=00000000") == std::string::npos)
            continue;
        ++(line.find("DefWindowProc:") == std::string::npos ? asked : passedOn);
    }
    EXPECT_EQ(asked, 2) << "menu requests the window got, one for each tap";
    EXPECT_EQ(passedOn, 0) << "menu requests passed on to the default window procedure";
}

// However far the window grows, the program keeps running and keeps drawing: a
// memory bitmap it cannot make is no reason to stop. Windows lets a window grow a
// little beyond the screen only, hence the large screen; on this one the bitmap for
// the second resize does not fit beside the first one, and after it the window,
// shrunk, must be drawn whole although Wine kept nothing of what it showed.
TEST_F(WindowsBuild, KeepsDrawingThroughHugeResizes)
{
    constexpr int kScreen = 12000;
    FieldModel model;
    long start = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnASquareScreen(kScreen, model, start));
    for (int i = 0; i < 19; ++i)
        Type(model, kLeft, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "at the left edge"));
    const std::pair<int, int> sizes[] = {{8000, 8000}, {12000, 12000}, {400, 300}, {12000, 12000}};
    for (const auto& [width, height] : sizes) {
        const std::string where = "after a resize to " + std::to_string(width) + "x" + std::to_string(height);
        // Windows may cut the size down to what it allows: take the size the window settles at.
        x_->ResizeClient(window_, width, height, 3s);
        std::optional<ScreenRect> now, before;
        WaitUntil(5s, [&] {
            before = now;
            std::this_thread::sleep_for(200ms);
            now = x_->RectOnScreen(window_);
            return now && before && now->width == before->width && now->height == before->height;
        });
        ASSERT_TRUE(now && program_.Running()) << where << ": the window or the program is gone" << ProgramOutput();
        model.Resize(now->width, now->height);
        Type(model, kLetterA, kNoModifier);  // the ghosts placed afresh at the new width
        Type(model, kDown, kNoModifier);
        // What of the client area is on the screen: its top-left corner, its bottom-right
        // corner, and a row across it through the tiles.
        const int seenW = std::min(now->width, kScreen - now->x);
        const int seenH = std::min(now->height, kScreen - now->y);
        // What the program is asked to draw is the client area Windows holds: it must
        // cover what X shows, or the rest has nothing behind it. (Windows caps a window a
        // little beyond its desktop, which must be this screen.)
        std::string why;
        const std::optional<WindowsView> windows = ReportWindow(server_->DisplayName(), "Ostrevan", dir_->Path(), &why);
        ASSERT_TRUE(windows) << where << ": " << why << ProgramOutput();
        ASSERT_TRUE(windows->client.width >= seenW && windows->client.height >= seenH)
            << where << ": Windows holds a client area of " << windows->client.width << "x" << windows->client.height
            << ", less than the " << seenW << "x" << seenH << " of it on the screen";
        const int side = std::min({seenW, seenH, 300});
        const std::pair<const char*, ScreenRect> parts[] = {{"its top-left corner", {0, 0, side, side}},
                                                            {"its bottom-right corner", {seenW - side, seenH - side, side, side}},
                                                            {"a row through the tiles", {0, 120, seenW, 1}}};
        for (const auto& [name, part] : parts)
            ASSERT_TRUE(WaitForPicture(model, where + ", " + name + " on the screen", 10s, false, &part));
    }
}

// A client as large as a screen far larger than any user's is painted straight onto
// the window, as the 32-bit build must (its memory holds no bitmap that large), not
// composed in a bitmap of the client's size first: Wine holds every window's pixels
// in the program's memory already, and the bitmap beside them doubled the memory and
// kept the window black for seconds. The program then holds one copy of the client,
// Wine's.
TEST_F(WindowsBuild, PaintsAHugeClientWithOneCopyOfIt)
{
    constexpr int kScreen = 12000;
    FieldModel model;
    long start = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnASquareScreen(kScreen, model, start));
    const int pid = program_.Pid();
    const auto asked = std::chrono::steady_clock::now();
    x_->ResizeClient(window_, kScreen, kScreen, 3s);
    // Windows may cut the size down to what it allows: take the size the window settles at.
    std::optional<ScreenRect> now, before;
    WaitUntil(5s, [&] {
        before = now;
        std::this_thread::sleep_for(100ms);
        now = x_->RectOnScreen(window_);
        return now && before && now->width == before->width && now->height == before->height;
    });
    ASSERT_TRUE(now && program_.Running()) << "the window or the program is gone" << ProgramOutput();
    model.Resize(now->width, now->height);
    const int seenW = std::min(now->width, kScreen - now->x);
    const int seenH = std::min(now->height, kScreen - now->y);
    const ScreenRect corner{seenW - 300, seenH - 300, 300, 300};
    ASSERT_TRUE(WaitForPicture(model, "the far corner on the screen", 20s, false, &corner)) << ProgramOutput();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    const long resident = ResidentKiB(pid);
    const long clientKiB = static_cast<long>(std::int64_t{now->width} * now->height * 4 / 1024);
    std::printf("a %dx%d client (%ld kB of pixels): its far corner shown %.2f s after the resize was asked for; "
                "%ld kB resident, %ld kB at start\n",
                now->width, now->height, clientKiB, seconds, resident, start);
    EXPECT_LT(resident - start, clientKiB * 3 / 2) << "more than one copy of the client's pixels";
}

// Made 8000x8000 (a memory bitmap of some 250 MB, drawn whole), then 400x300: the
// program's resident memory, as Wine's process holds it, comes back to within a few
// megabytes of what it was before.
TEST_F(WindowsBuild, GivesAHugeWindowsBitmapBackWhenItIsMadeSmall)
{
    FieldModel model;
    long start = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnASquareScreen(8200, model, start));
    const int pid = program_.Pid();
    ASSERT_GT(start, 0);
    long huge = 0;
    x_->ResizeClient(window_, 8000, 8000, 3s);
    WaitUntil(30s, [&] { return (huge = ResidentKiB(pid)) > start + 200'000; });
    const std::optional<ScreenRect> big = x_->RectOnScreen(window_);
    ASSERT_GT(huge, start + 200'000) << "the huge window's bitmap was never drawn; the window is "
                                     << (big ? std::to_string(big->width) + "x" + std::to_string(big->height) : "gone")
                                     << ProgramOutput();
    ASSERT_TRUE(x_->ResizeClient(window_, 400, 300, 5s)) << ProgramOutput();
    model.Resize(400, 300);
    Type(model, kRight, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "400x300 after 8000x8000, then Right"));
    long after = 0;
    WaitUntil(5s, [&] { return (after = ResidentKiB(pid)) < start + 16'000; });
    std::printf("resident memory under Wine: %ld kB at start, %ld kB at 8000x8000, %ld kB at 400x300\n", start, huge,
                after);
    EXPECT_LT(after, start + 16'000) << "the huge window's bitmap was kept";
}

}  // namespace
}  // namespace e2e
