// SPDX-License-Identifier: MIT
// The program on a real X server: each test starts a private Xvfb (and openbox
// where a window manager matters), launches the program as its own process, types
// on the keyboard through XTEST and compares the window's pixels, all of them,
// with what the field rules predict. Start reading at ProgramOnScreen.
//
// The program is started by the shell command in OSTREVAN_E2E_COMMAND.
#include "program_session.h"
#include "../wine/windows_view.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

enum class Desktop { kBare, kOpenbox };

const char* DesktopName(Desktop d) { return d == Desktop::kBare ? "Bare" : "Openbox"; }

// How gtest names a parameter in its messages.
void PrintTo(Desktop d, std::ostream* os) { *os << DesktopName(d); }

// The fixture: a private X server, a manager if asked for, the program, its window.
class ProgramOnScreen : public ProgramSession {
protected:
    void Start(Desktop desktop, bool focusByTest = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartServer(desktop == Desktop::kOpenbox));
        Launch launch;
        launch.focus = focusByTest;
        ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    }
};

// ---- Sequences of keys and resizes (screen_cases.cpp), each compared pixel for pixel after every step.


class Sequences : public ProgramOnScreen, public ::testing::WithParamInterface<std::tuple<const Sequence*, Desktop>> {};

TEST_P(Sequences, ShowWhatTheFieldRulesPredict)
{
    const auto& [sequence, desktop] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(desktop));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    for (std::size_t i = 0; i < sequence->steps.size(); ++i) {
        const Step& step = sequence->steps[i];
        const std::string where = "step " + std::to_string(i + 1) + " (" + step.Describe() + ")";
        const Picture before = model.Render();
        switch (step.kind) {
        case Step::Kind::kPress:
            for (int n = 0; n < step.count; ++n)
                Type(model, step.key, step.mods);
            break;
        case Step::Kind::kResize:
            ASSERT_TRUE(x_->ResizeClient(window_, step.width, step.height, 3s))
                << where << ": the client did not take the new size" << ProgramOutput();
            model.Resize(step.width, step.height);
            break;
        case Step::Kind::kDragCorner:
        case Step::Kind::kMaximize: {
            auto was = x_->RectOnScreen(window_);
            ASSERT_TRUE(was);
            if (step.kind == Step::Kind::kMaximize) {
                x_->RequestMaximized(window_, step.maximized);
            } else {
                auto frame = x_->RectOnScreen(x_->TopLevel(window_));
                ASSERT_TRUE(frame);
                x_->DragPointer(frame->x + frame->width - 3, frame->y + frame->height - 3, step.width, step.height);
            }
            std::optional<ScreenRect> now;
            ASSERT_TRUE(WaitUntil(3s, [&] {
                now = x_->RectOnScreen(window_);
                return now && (now->width != was->width || now->height != was->height);
            })) << where << ": the client kept its size";
            // Let the manager finish before the size is taken.
            WaitUntil(2s, [&] {
                auto before = now;
                std::this_thread::sleep_for(100ms);
                now = x_->RectOnScreen(window_);
                return now && before && now->width == before->width && now->height == before->height;
            });
            ASSERT_TRUE(now);
            model.Resize(now->width, now->height);
            break;
        }
        case Step::Kind::kExpect: {
            const std::string differ =
                TilesDiffer(model, {step.tiles[0], step.tiles[1], step.tiles[2], step.tiles[3]});
            EXPECT_TRUE(differ.empty()) << where << ": " << differ;
            continue;
        }
        }
        const bool unchanged = model.Render() == before;
        if (!WaitForPicture(model, where, 5s, unchanged))
            return;
    }
}

std::vector<std::tuple<const Sequence*, Desktop>> AllSequenceRuns()
{
    std::vector<std::tuple<const Sequence*, Desktop>> runs;
    for (const Sequence& s : ScreenSequences()) {
        if (s.desktops & kOnBare)
            runs.emplace_back(&s, Desktop::kBare);
        if (s.desktops & kOnOpenbox)
            runs.emplace_back(&s, Desktop::kOpenbox);
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Program, Sequences, ::testing::ValuesIn(AllSequenceRuns()),
                         [](const ::testing::TestParamInfo<std::tuple<const Sequence*, Desktop>>& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    DesktopName(std::get<1>(info.param));
                         });

// ---- The window itself: where it opens, what it is called, how it closes.

class MainWindow : public ProgramOnScreen, public ::testing::WithParamInterface<Desktop> {};

TEST_P(MainWindow, OpensAtItsPlaceWithASquareFieldAndOneCentredTile)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    ASSERT_TRUE(WaitForPicture(FieldModel{}, "at start", 10s));

    std::string type;
    EXPECT_EQ(x_->StringProperty(window_, "WM_NAME", &type), "Ostrevan");
    EXPECT_EQ(type, "STRING");
    EXPECT_EQ(x_->StringProperty(window_, "_NET_WM_NAME", &type), "Ostrevan");
    EXPECT_EQ(type, "UTF8_STRING");
    // A Windows build runs under Wine, which names the window's class after the
    // executable and puts the client area on X where Windows has it, drawing no frame
    // of its own: there the frame is Windows' view of the window.
    std::optional<WindowsView> windows;
    if (!WindowReportCommand().empty()) {
        std::string why;
        windows = ReportWindow(server_->DisplayName(), "Ostrevan", dir_->Path(), &why);
        ASSERT_TRUE(windows) << why << ProgramOutput();
    }
    // The application icon: among the images in _NET_WM_ICON (width, height, then
    // ARGB pixels, each) one of 32 by 32 that is not wholly transparent.
    auto icon = x_->CardinalProperty(window_, "_NET_WM_ICON");
    ASSERT_TRUE(icon) << "the window has no _NET_WM_ICON";
    bool icon32 = false;
    for (std::size_t i = 0; i + 2 <= icon->size();) {
        const auto w = static_cast<std::size_t>((*icon)[i]), h = static_cast<std::size_t>((*icon)[i + 1]);
        if (w == 0 || h == 0 || i + 2 + w * h > icon->size())
            break;
        if (w == 32 && h == 32) {
            for (std::size_t k = 0; k < w * h; ++k)
                icon32 = icon32 || (static_cast<unsigned long>((*icon)[i + 2 + k]) >> 24) != 0;
        }
        i += 2 + w * h;
    }
    EXPECT_TRUE(icon32) << "no visible 32x32 image in _NET_WM_ICON";

    auto wmClass = x_->WmClass(window_);
    ASSERT_TRUE(wmClass);
    EXPECT_EQ(wmClass->first, windows ? windows->module : "ostrevan");
    EXPECT_EQ(wmClass->second, windows ? windows->module : "Ostrevan");

    auto client = x_->RectOnScreen(window_);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, 242);
    EXPECT_EQ(client->height, 242);
    const Window top = x_->TopLevel(window_);
    if (windows) {
        EXPECT_EQ(windows->outer.x, 192) << "outer left, as Windows has it";
        EXPECT_EQ(windows->outer.y, 107) << "outer top, as Windows has it";
        EXPECT_GT(windows->client.y, windows->outer.y) << "a frame with a title bar, as Windows has it";
        EXPECT_EQ(windows->client.width, 242);
        EXPECT_EQ(windows->client.height, 242);
        EXPECT_EQ(client->x, windows->client.x) << "the client area on X is where Windows has it";
        EXPECT_EQ(client->y, windows->client.y) << "the client area on X is where Windows has it";
        EXPECT_EQ(top == window_, GetParam() == Desktop::kBare) << "reparented exactly when a manager runs";
        return;
    }
    auto corner = x_->OuterCorner(top);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->first, 192) << "outer left";
    EXPECT_EQ(corner->second, 107) << "outer top";
    if (GetParam() == Desktop::kBare) {
        EXPECT_EQ(top, window_) << "with no manager the window is not reparented";
        EXPECT_EQ(client->x, 192);
        EXPECT_EQ(client->y, 107);
    } else {
        EXPECT_NE(top, window_) << "the manager gave the window no frame";
        auto extents = x_->CardinalProperty(window_, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        ASSERT_TRUE(extents && extents->size() == 4);
        EXPECT_GT((*extents)[2], 0) << "a frame with a title bar";
        EXPECT_EQ(client->x - (*extents)[0], 192) << "outer left from the frame extents";
        EXPECT_EQ(client->y - (*extents)[2], 107) << "outer top from the frame extents";
    }
}

// What another window covered and then uncovers is drawn again, tiles and all.
TEST_P(MainWindow, RepaintsWhatAnotherWindowUncovers)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    for (int i = 0; i < 20; ++i)
        Type(model, kLeft, kNoModifier);
    for (int i = 0; i < 10; ++i)
        Type(model, kUp, kShift);
    ASSERT_TRUE(WaitForPicture(model, "in four pieces"));
    auto client = x_->RectOnScreen(window_);
    ASSERT_TRUE(client);
    struct Cover {
        const char* name;
        ScreenRect rect;
    };
    const Cover covers[] = {
        {"the whole window", {client->x - 10, client->y - 10, client->width + 20, client->height + 20}},
        {"the top-left corner", {client->x - 10, client->y - 10, 40, 40}},
        {"the bottom-right corner", {client->x + client->width - 30, client->y + client->height - 30, 60, 60}},
        {"a band across the middle", {client->x - 10, client->y + 80, client->width + 20, 30}},
    };
    for (const Cover& c : covers) {
        Window cover = x_->MapCover(c.rect);
        std::this_thread::sleep_for(50ms);
        x_->DestroyCover(cover);
        if (!WaitForPicture(model, std::string("after uncovering ") + c.name))
            return;
    }
}

TEST_P(MainWindow, ClosingEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    Type(model, kRight, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "after one press"));
    if (GetParam() == Desktop::kBare)
        x_->SendDeleteWindow(window_);  // what a manager sends when the user closes the window
    else
        x_->RequestClose(window_);      // the manager's close, as a task bar asks for it
    auto status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running after the close" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program " << DescribeWaitStatus(*status) << ProgramOutput();
    EXPECT_FALSE(x_->FindWindowNamed("Ostrevan")) << "the window outlived the program";
}

// A Windows build hands every key on to the system's default handling once the
// form has seen it, so Alt+F4 closes the window there with no manager to do it. On X
// that key belongs to the window manager.
TEST_F(ProgramOnScreen, AltF4ClosesTheWindowsBuild)
{
    if (WindowReportCommand().empty())
        GTEST_SKIP() << "not a Windows build: on X, Alt+F4 is the window manager's";
    ASSERT_NO_FATAL_FAILURE(Start(Desktop::kBare));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    Type(model, kRight, kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after Alt+Right, which the handler sees first"));
    x_->Tap(XK_F4, kAlt);
    auto status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running after Alt+F4" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program " << DescribeWaitStatus(*status) << ProgramOutput();
}

// Ctrl held through a resize, then Tab pressed alone: the Tab comes as Ctrl+Tab, the
// one key-down since the resize, so it reaches the handler and the ghost moves to
// the new width. (Ctrl pressed with the Tab would place the ghosts by its own press.)
TEST_P(MainWindow, TabWithCtrlHeldThroughAResizeReachesTheHandler)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    // No repeats of the held Ctrl: each would be a key-down of its own.
    ASSERT_NO_FATAL_FAILURE(RunOnServer({"xset", "r", "off"}));
    FieldModel model;
    for (int i = 0; i < 19; ++i)
        Type(model, kLeft, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "the tile across the left edge"));
    x_->KeyDown(XK_Control_L);
    model.KeyDown(kCtrlKey.code, ShiftStateOf(kCtrl));
    ASSERT_TRUE(WaitForPicture(model, "with Ctrl down", 5s, true));
    ASSERT_TRUE(x_->ResizeClient(window_, 300, 242, 3s)) << "the client did not take the new size" << ProgramOutput();
    model.Resize(300, 242);
    ASSERT_TRUE(WaitForPicture(model, "after the resize, the ghost where it was"));
    x_->Tap(XK_Tab);
    model.KeyDown(kTab.code, ShiftStateOf(kCtrl));
    const bool placed = WaitForPicture(model, "after Tab with Ctrl held, the ghost at the new width");
    x_->KeyUp(XK_Control_L);
    EXPECT_TRUE(placed);
}

// A held key moves the tile once per auto-repeat, a full step each time, and
// every picture the window shows meanwhile is a whole number of steps: no tile
// moved without its ghost, no tile without its bevel.
TEST_P(MainWindow, HeldKeyMovesOnEveryRepeat)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    ASSERT_TRUE(WaitForPicture(FieldModel{}, "at start", 10s));
    struct Hold {
        Key key;
        unsigned mods;
    };
    const Hold holds[] = {{kRight, kNoModifier}, {kDown, kCtrl}};
    x_->SetAutoRepeat(150ms, 30ms);
    FieldModel start;
    for (const Hold& hold : holds) {
        SCOPED_TRACE(DescribeMods(hold.mods) + hold.key.name + " held");
        // The pictures after 0, 1, 2... steps from where the key goes down.
        std::vector<FieldModel> after{start};
        std::vector<Picture> pictures{start.Render()};
        if (hold.mods & kCtrl) {
            x_->KeyDown(XK_Control_L);
            after[0].KeyDown(kCtrlKey.code, ShiftStateOf(kCtrl));
        }
        auto stepsShown = [&](const Picture& got, std::size_t from) -> std::optional<std::size_t> {
            for (std::size_t n = from; n < 400; ++n) {
                while (pictures.size() <= n) {
                    FieldModel next = after.back();
                    next.KeyDown(hold.key.code, ShiftStateOf(hold.mods));
                    after.push_back(next);
                    pictures.push_back(next.Render());
                }
                if (pictures[n] == got)
                    return n;
            }
            return std::nullopt;
        };
        x_->KeyDown(hold.key.sym);
        std::size_t shown = 0;
        int grabs = 0;
        const auto releaseAt = std::chrono::steady_clock::now() + 1000ms;
        while (std::chrono::steady_clock::now() < releaseAt) {
            auto got = x_->Grab(window_);
            ASSERT_TRUE(got) << "the window could not be read" << ProgramOutput();
            ++grabs;
            auto n = stepsShown(*got, shown);
            if (!n) {
                x_->KeyUp(hold.key.sym);
                FAIL() << "while the key was held the window showed a picture that is no whole number of steps "
                          "on from the last one (" << shown << " steps): " << DescribeRegions(*got) << ProgramOutput();
            }
            shown = *n;
        }
        x_->KeyUp(hold.key.sym);
        if (hold.mods & kCtrl)
            x_->KeyUp(XK_Control_L);
        // Wait for the picture to settle, then see how many steps it shows.
        std::optional<Picture> got, previous;
        WaitUntil(3s, [&] {
            previous = got;
            got = x_->Grab(window_);
            return got && previous && *got == *previous;
        }, 150ms);
        ASSERT_TRUE(got);
        auto finalSteps = stepsShown(*got, shown);
        ASSERT_TRUE(finalSteps) << "the picture is no whole number of steps from where the key went down: "
                                 << DescribeRegions(*got) << ProgramOutput();
        EXPECT_GT(*finalSteps, 1u) << "the key did not repeat";
        std::printf("%s held for 1 s: %zu steps, %d grabs while held\n", hold.key.name, *finalSteps, grabs);
        start = after[*finalSteps];
    }
}

INSTANTIATE_TEST_SUITE_P(Program, MainWindow, ::testing::Values(Desktop::kBare, Desktop::kOpenbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return DesktopName(info.param); });

// With no manager to give it the focus, the window takes the focus itself.
TEST_F(ProgramOnScreen, TakesTheFocusItselfWithNoWindowManager)
{
    ASSERT_NO_FATAL_FAILURE(Start(Desktop::kBare, false));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start", 10s));
    if (!WindowReportCommand().empty()) {
        // Under Wine the window takes Windows' focus; Wine hands the X focus on only
        // through a window manager, so with none X's stays where it was.
        std::string why;
        auto windows = ReportWindow(server_->DisplayName(), "Ostrevan", dir_->Path(), &why);
        ASSERT_TRUE(windows) << why << ProgramOutput();
        EXPECT_TRUE(windows->foreground) << "the window is not in the foreground";
        EXPECT_TRUE(windows->focus) << "the window does not hold the keyboard focus";
        return;
    }
    EXPECT_TRUE(WaitUntil(3s, [&] { return x_->FocusedWindow() == window_; }))
        << "the focus is on window " << x_->FocusedWindow() << ", not the program's " << window_;
    Type(model, kDown, kShift);
    EXPECT_TRUE(WaitForPicture(model, "after Shift+Down with the pointer away from the window"));
}

// ---- Without an X server to talk to.

struct NoDisplayCase {
    const char* name;
    bool unset;  // no DISPLAY at all, or one that names no server
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class WithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutDisplay, SaysSoInOneLineAndFails)
{
    const std::string command = ProgramCommand();
    ASSERT_FALSE(command.empty()) << "OSTREVAN_E2E_COMMAND names no program to test";
    const ScratchDir scratch;
    const std::string& dir = scratch.Path();
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", "exec " + command};
    o.outputPath = dir + "/stdout.log";
    o.errorPath = dir + "/stderr.log";
    if (GetParam().unset) {
        o.unsetEnv = {"DISPLAY"};
    } else {
        o.setEnv = {{"DISPLAY", DisplayWithNoServer()}};
    }
    std::optional<int> status;
    {
        ChildProcess program(o);
        status = program.WaitFor(10s);
    }
    EndProgramSession();
    const std::string err = ReadFileText(dir + "/stderr.log");
    ASSERT_TRUE(status) << "the program kept running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "the program " << DescribeWaitStatus(*status);
    ASSERT_FALSE(err.empty()) << "nothing on stderr";
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
}

INSTANTIATE_TEST_SUITE_P(Program, WithoutDisplay,
                         ::testing::Values(NoDisplayCase{"NoDisplayVariable", true},
                                           NoDisplayCase{"DisplayWithNoServer", false}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

// A Linux build holds a Wayland backend too: a WAYLAND_DISPLAY that names no
// compositor leaves the program on the X display, as if it were not set.
TEST_F(ProgramOnScreen, TakesTheXDisplayWhenWaylandDisplayNamesNoCompositor)
{
    if (!WindowReportCommand().empty())
        GTEST_SKIP() << "the Windows build knows no Wayland";
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Launch launch;
    launch.env = {{"WAYLAND_DISPLAY", "ostrevan-no-compositor-here"}};
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    ASSERT_TRUE(WaitForPicture(FieldModel{}, "at start", 10s));
}

// With neither a compositor nor an X server, the one line says why for both.
TEST(WithoutAnyDisplay, TheOneLineNamesWaylandAndX)
{
    const std::string command = ProgramCommand();
    ASSERT_FALSE(command.empty()) << "OSTREVAN_E2E_COMMAND names no program to test";
    if (!WindowReportCommand().empty())
        GTEST_SKIP() << "the Windows build knows no Wayland";
    const ScratchDir scratch;
    const std::string& dir = scratch.Path();
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> unset;
        std::vector<std::string> mentions;
    } cases[] = {
        {"neither variable set", {}, {}, {"neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set", "DISPLAY is not set"}},
        {"a Wayland name with no compositor",
         {{"WAYLAND_DISPLAY", "ostrevan-no-compositor-here"}, {"XDG_RUNTIME_DIR", dir}}, {},
         {"ostrevan-no-compositor-here", "DISPLAY is not set"}},
        // The Wayland library has its own say then, which must not make a second line.
        {"a Wayland name and no runtime directory", {{"WAYLAND_DISPLAY", "ostrevan-no-compositor-here"}},
         {"XDG_RUNTIME_DIR"}, {"ostrevan-no-compositor-here", "XDG_RUNTIME_DIR", "DISPLAY is not set"}},
    };
    for (const auto& c : cases) {
        SpawnOptions o;
        o.argv = {"/bin/sh", "-c", "exec " + command};
        o.outputPath = dir + "/stdout.log";
        o.errorPath = dir + "/stderr.log";
        o.unsetEnv = c.unset;
        o.unsetEnv.push_back("DISPLAY");
        o.setEnv = c.env;
        std::optional<int> status;
        {
            ChildProcess program(o);
            status = program.WaitFor(10s);
        }
        const std::string err = ReadFileText(dir + "/stderr.log");
        ASSERT_TRUE(status) << c.name << ": the program kept running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.name << ": the program " << DescribeWaitStatus(*status);
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": not one line: " << err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(err.find(m), std::string::npos) << c.name << ": no \"" << m << "\" in: " << err;
    }
}

}  // namespace
}  // namespace e2e
