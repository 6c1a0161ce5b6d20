// SPDX-License-Identifier: MIT
// The program on X servers unlike the usual 24-bit one, and under what other clients
// and the server itself can do to it: screens of every depth and default visual
// class (the colours must come out right, or as near as the screen can show them),
// its window destroyed by another client, and a server that cannot back a huge
// window with memory.
#include "../e2e/program_session.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace e2e {
namespace {


// ---- Colours on every screen.

// Whether a channel value read back from the screen is the nearest that a channel of
// this many bits can come to the wanted 8-bit value. The grab widens a channel of
// b bits to 8 by v * 255 / (2^b - 1), rounding down; the same is done here.
bool NearestChannel(unsigned got, unsigned want, int bits)
{
    const unsigned max = (1u << bits) - 1;
    const double exact = want * static_cast<double>(max) / 255;
    for (const double q : {std::floor(exact), std::ceil(exact)}) {
        if (std::fabs(q - exact) > 0.5 + 1e-9)
            continue;
        const unsigned widened = max == 255 ? static_cast<unsigned>(q) : static_cast<unsigned>(q) * 255 / max;
        if (widened == got)
            return true;
    }
    return false;
}

// Empty when every pixel is the nearest colour to the model's; else the first that is not.
std::string NearestDifference(const Picture& got, const Picture& want, const std::array<int, 3>& bits)
{
    if (got.width != want.width || got.height != want.height)
        return "the grab is " + std::to_string(got.width) + "x" + std::to_string(got.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const Rgb g = got.At(x, y), w = want.At(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                near = near && NearestChannel((g >> shift) & 0xFF, (w >> shift) & 0xFF, bits[c]);
            }
            if (!near) {
                std::ostringstream s;
                s << "at (" << x << ',' << y << ") the screen shows #" << std::hex << g << " for #" << w << std::dec
                  << " (channels of " << bits[0] << ", " << bits[1] << " and " << bits[2] << " bits)";
                return s.str();
            }
        }
    return "";
}

struct ScreenCase {
    const char* name;
    const char* screen;  // Xvfb's WxHxDepth
    const char* visualClass;  // Xvfb -cc: the default visual's class; nullptr leaves the server's choice
    bool exact = false;  // the layout's colours pixel for pixel, not only the nearest the screen has
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class EveryScreen : public ProgramSession, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // Waits until the window shows the model's picture in the nearest colours it can.
    bool ShowsNearest(const FieldModel& model, const std::string& where)
    {
        const Picture want = model.Render();
        const auto bits = x_->ChannelBits(window_);
        std::string difference = "the window could not be read";
        WaitUntil(5s, [&] {
            const std::optional<Picture> got = x_->Grab(window_);
            if (got && bits)
                difference = NearestDifference(*got, want, *bits);
            return difference.empty() || !program_.Running();
        });
        EXPECT_TRUE(program_.Running()) << where << ": the program " << DescribeWaitStatus(*program_.ExitStatus())
                                        << ProgramOutput();
        EXPECT_EQ(difference, "") << where << ": " << model.Describe() << ProgramOutput();
        return difference.empty() && program_.Running();
    }
};

// On every screen the window shows the field and the tiles in the nearest colours the
// screen has. A screen of 8 bits whose default visual has a colormap (PseudoColor)
// shows the layout's colours exactly, through colours allocated from it, where its
// TrueColor visual (3, 3 and 2 bits a channel) would show teal as (0, 146, 170).
TEST_P(EveryScreen, ShowsTheFieldAndTilesInTheirColours)
{
    XServerOptions options;
    options.screen = GetParam().screen;
    if (GetParam().visualClass)
        options.extraArgs = {"-cc", GetParam().visualClass};
    ASSERT_NO_FATAL_FAILURE(StartServer(false, options));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    auto shows = [&](const FieldModel& model, const std::string& where) {
        return GetParam().exact ? WaitForPicture(model, where) : ShowsNearest(model, where);
    };
    FieldModel model;
    ASSERT_TRUE(shows(model, "at start"));
    for (int i = 0; i < 10; ++i)
        Type(model, kLeft, kCtrl);
    for (int i = 0; i < 10; ++i)
        Type(model, kUp, kShift);
    ASSERT_TRUE(shows(model, "with the tile in four pieces"));
    EXPECT_EQ(ProgramStderr(), "");
}

// Xvfb's visual classes for -cc: 0 StaticGray, 1 GrayScale, 2 StaticColor,
// 3 PseudoColor, 4 TrueColor, 5 DirectColor. Every depth offers a TrueColor visual
// besides the default.
INSTANTIATE_TEST_SUITE_P(Program, EveryScreen,
                         ::testing::Values(ScreenCase{"Depth8ServersDefault", "1024x768x8", nullptr, true},
                                           ScreenCase{"Depth8PseudoColorAsked", "1024x768x8", "3", true},
                                           ScreenCase{"Depth8StaticGray", "1024x768x8", "0"},
                                           ScreenCase{"Depth8GrayScale", "1024x768x8", "1"},
                                           ScreenCase{"Depth8StaticColor", "1024x768x8", "2"},
                                           ScreenCase{"Depth15", "1024x768x15", nullptr},
                                           ScreenCase{"Depth16", "1024x768x16", nullptr},
                                           ScreenCase{"Depth24", "1024x768x24", nullptr},
                                           ScreenCase{"Depth24DirectColor", "1024x768x24", "5"},
                                           ScreenCase{"Depth30", "1024x768x30", nullptr}),
                         [](const auto& info) { return info.param.name; });

// ---- The window destroyed by another client.

enum class Destroyer { kXdotool, kOwnRequest };

struct DestroyCase {
    const char* name;
    bool withWm;
    Destroyer by;
};
void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class WindowDestroyed : public ProgramSession, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(WindowDestroyed, OneLineAndAFailingExitAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(GetParam().withWm));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    for (int i = 0; i < 19; ++i)
        Type(model, kLeft, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "before the window goes"));

    const auto start = std::chrono::steady_clock::now();
    if (GetParam().by == Destroyer::kXdotool) {
        ASSERT_NO_FATAL_FAILURE(RunOnServer({"xdotool", "windowclose", std::to_string(window_)}));
    } else {
        x_->DestroyWindow(window_);
    }
    const std::optional<int> status = program_.WaitFor(5s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status) << "the program still runs with its window gone" << ProgramOutput();
    std::printf("%s: the program ended %.3f s after its window went\n", GetParam().name, seconds);
    ExpectCleanFailure(*status, GetParam().name);
    ExpectOneLine(ProgramStderr(), GetParam().name);
    EXPECT_TRUE(GroupGone(program_.Pid())) << "something the program started is still running";
}

INSTANTIATE_TEST_SUITE_P(Program, WindowDestroyed,
                         ::testing::Values(DestroyCase{"XdotoolWindowcloseBare", false, Destroyer::kXdotool},
                                           DestroyCase{"XDestroyWindowBare", false, Destroyer::kOwnRequest},
                                           DestroyCase{"XdotoolWindowcloseOpenbox", true, Destroyer::kXdotool}),
                         [](const auto& info) { return info.param.name; });

// ---- A window larger than the server can back with memory.

class OutOfMemory : public ProgramSession {
protected:
    // Waits until the part of the window on the screen shows the model.
    bool ShowsCorner(const FieldModel& model, const std::string& where)
    {
        const auto onScreen = x_->RectOnScreen(window_);
        if (!onScreen) {
            ADD_FAILURE() << where << ": the window is gone" << ProgramOutput();
            return false;
        }
        const ScreenRect part{0, 0, std::min(onScreen->width, 1280 - onScreen->x),
                              std::min(onScreen->height, 1024 - onScreen->y)};
        const Picture want = model.RenderCorner(part.width, part.height);
        std::optional<Picture> got;
        const bool same = WaitUntil(5s, [&] {
            got = x_->Grab(window_, &part);
            return (got && *got == want) || !program_.Running();
        });
        EXPECT_TRUE(program_.Running()) << where << ": the program " << DescribeWaitStatus(*program_.ExitStatus())
                                        << ProgramOutput();
        EXPECT_TRUE(same && got) << where << ": " << model.Describe() << "\n  "
                                 << (got ? DescribeDifference(*got, want) : "the window could not be read")
                                 << ProgramOutput();
        return same && program_.Running();
    }

    void ResizeTo(FieldModel& model, int width, int height)
    {
        ASSERT_TRUE(x_->ResizeClient(window_, width, height, 5s))
            << "the client did not take the size " << width << "x" << height << ProgramOutput();
        model.Resize(width, height);
    }
};

// A server limited to 1 GiB cannot make the 4 GiB that an off-screen picture of a
// 32767 by 32767 window takes: the window goes on showing the right picture, and
// the next resize to a size that fits draws as before.
TEST_F(OutOfMemory, KeepsDrawingAndRecoversOnTheNextResize)
{
    XServerOptions options;
    options.addressSpaceKib = 1024 * 1024;
    ASSERT_NO_FATAL_FAILURE(StartServer(false, options));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    for (int i = 0; i < 19; ++i)
        Type(model, kLeft, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "at the normal size"));

    ASSERT_NO_FATAL_FAILURE(ResizeTo(model, 32767, 32767));
    ASSERT_TRUE(ShowsCorner(model, "after the resize to 32767x32767"));
    Type(model, kLeft, kNoModifier);
    Type(model, kUp, kNoModifier);
    ASSERT_TRUE(ShowsCorner(model, "after Left and Up at 32767x32767"));
    ASSERT_NO_FATAL_FAILURE(ResizeTo(model, 30000, 20000));
    Type(model, kUp, kCtrl);
    ASSERT_TRUE(ShowsCorner(model, "after Ctrl+Up at 30000x20000"));

    ASSERT_NO_FATAL_FAILURE(ResizeTo(model, 300, 260));
    Type(model, kLeft, kShift);
    ASSERT_TRUE(WaitForPicture(model, "back at 300x260"));
    EXPECT_EQ(ProgramStderr(), "");
}

}  // namespace
}  // namespace e2e
