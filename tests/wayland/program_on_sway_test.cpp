// SPDX-License-Identifier: MIT
// The program on sway (wlroots' headless backend): each test starts a private sway,
// launches the program as a Wayland client of it, types through wtype's virtual
// keyboard and compares the client area's pixels, all of them, with what the field
// rules predict. Start reading at ProgramOnSway.
//
// The program is started by the shell command in OSTREVAN_E2E_COMMAND.
#include "sway_session.h"
#include "../e2e/x_session.h"  // WaitUntil

#include "field/tile_moves.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;
using e2e::FieldModel;

constexpr const char* kAppId = "org.ostrevan.Ostrevan";

field::TModifierSet ShiftOf(unsigned mods)
{
    return {(mods & (kShift | kRightShift)) != 0, (mods & (kAlt | kRightAlt)) != 0, (mods & (kCtrl | kRightCtrl)) != 0};
}

// The fixture: a private sway, the program on it, its window.
class ProgramOnSway : public ::testing::Test {
protected:
    void Start(int scale = 1)
    {
        const std::string why = SwayUnavailableReason();
        if (!why.empty()) {
            // CI installs everything the tests need: there a missing sway is a fault.
            ASSERT_EQ(std::getenv("OSTREVAN_FULL"), nullptr) << why;
            GTEST_SKIP() << why;
        }
        const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
        ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
        char dir_template[] = "/tmp/ostrevan-wl-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        sway_ = std::make_unique<SwaySession>(dir_, scale);
        e2e::SpawnOptions o;
        o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
        o.set_env = sway_->ClientEnvironment();
        o.unset_env = SwaySession::ClientUnsetEnvironment();
        o.output_path = dir_ + "/program.out";
        o.error_path = dir_ + "/program.err";
        program_ = ChildProcess(o);
        view_ = sway_->WaitForView(kAppId, program_, 20s);
        ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                        << e2e::DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
        ASSERT_TRUE(view_) << "no window of " << kAppId << " showed with the focus" << ProgramOutput();
    }

    void TearDown() override
    {
        program_.Stop();
        sway_.reset();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }

    std::string ProgramOutput()
    {
        const std::string text = e2e::ReadFileText(dir_ + "/program.out") + e2e::ReadFileText(dir_ + "/program.err");
        return text.empty() ? std::string() : "\nthe program wrote:\n" + text;
    }

    // Waits until the client area shows exactly the model's picture. A step that should
    // change nothing is watched for a while instead, since the old picture shows at once.
    bool ShowsModel(const FieldModel& model, const std::string& where, bool unchanged = false,
                    std::chrono::milliseconds timeout = 3s)
    {
        const Picture want = model.Render();
        std::optional<Picture> got;
        bool ok = e2e::WaitUntil(timeout, [&] {
            got = sway_->Grab(view_->client);
            return (got && *got == want) || !program_.Running();
        }, 0ms);
        const auto until = std::chrono::steady_clock::now() + 300ms;
        while (ok && unchanged && program_.Running() && std::chrono::steady_clock::now() < until) {
            got = sway_->Grab(view_->client);
            ok = got && *got == want;
        }
        if (!program_.Running()) {
            ADD_FAILURE() << where << ": the program " << e2e::DescribeWaitStatus(*program_.ExitStatus())
                          << ProgramOutput();
            return false;
        }
        if (!ok)
            ADD_FAILURE() << where << ": the window does not show what the field rules predict\n  model: "
                          << model.Describe() << "\n  "
                          << (got ? e2e::DescribeDifference(*got, want) : "the window could not be read")
                          << ProgramOutput();
        return ok;
    }

    // Types the key as a keyboard sends it and tells the model what the handler gets:
    // each modifier's own press is a key-down too, then the key itself, but for Tab
    // and Shift+Tab, which the window keeps for its focus handling.
    bool Type(FieldModel& model, unsigned long keysym, std::uint16_t code, unsigned mods = 0)
    {
        char name[64];
        xkb_keysym_get_name(static_cast<xkb_keysym_t>(keysym), name, sizeof name);
        if (!sway_->Tap(name, mods))
            return false;
        const std::pair<unsigned, std::uint16_t> modifier_keys[] = {
            {kCtrl, 17}, {kShift, 16}, {kAlt, 18}, {kRightCtrl, 17}, {kRightShift, 16}, {kRightAlt, 18}};
        unsigned held = 0;
        for (const auto& [bit, vk] : modifier_keys) {
            if (mods & bit) {
                held |= bit;
                model.KeyDown(vk, ShiftOf(held));
            }
        }
        if (code == 9 && !ShiftOf(mods).ssCtrl)
            return true;
        model.KeyDown(code, ShiftOf(mods));
        return true;
    }

    std::string dir_;
    std::unique_ptr<SwaySession> sway_;
    ChildProcess program_;
    std::optional<View> view_;
};

TEST_F(ProgramOnSway, OpensWithASquareFieldAndOneCentredTile)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(view_->title, "Ostrevan");
    EXPECT_EQ(view_->client.width, 242);
    EXPECT_EQ(view_->client.height, 242);
    EXPECT_GT(view_->title_bar, 0) << "sway drew no title bar: the window asked for no server-side frame";
    EXPECT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
}

TEST_F(ProgramOnSway, ClosingEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(Type(model, XKB_KEY_Right, field::kKeyRight));
    ASSERT_TRUE(ShowsModel(model, "after one press"));
    ASSERT_TRUE(sway_->Command(std::string("[app_id=\"") + kAppId + "\"] kill"));
    const std::optional<int> status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running after the close" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program " << e2e::DescribeWaitStatus(*status) << ProgramOutput();
    EXPECT_FALSE(sway_->FindView(kAppId)) << "the window outlived the program";
}

// The compositor killed under the program: one line on stderr, status 1, no signal.
TEST_F(ProgramOnSway, ACompositorKilledEndsTheProgramWithOneLine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    ASSERT_EQ(kill(sway_->Compositor().Pid(), SIGKILL), 0);
    const std::optional<int> status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running with its compositor gone" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
        << "the program " << e2e::DescribeWaitStatus(*status) << ProgramOutput();
    const std::string err = e2e::ReadFileText(dir_ + "/program.err");
    ASSERT_FALSE(err.empty()) << "nothing on stderr";
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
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
        std::vector<FieldModel> after{start};
        if (hold.mods & kCtrl)
            after[0].KeyDown(17, ShiftOf(kCtrl));
        std::vector<Picture> pictures{after[0].Render()};
        auto steps_shown = [&](const Picture& got, std::size_t from) -> std::optional<std::size_t> {
            for (std::size_t n = from; n < 200; ++n) {
                while (pictures.size() <= n) {
                    after.push_back(after.back());
                    after.back().KeyDown(hold.code, ShiftOf(hold.mods));
                    pictures.push_back(after.back().Render());
                }
                if (pictures[n] == got)
                    return n;
            }
            return std::nullopt;
        };
        const auto held = 1000ms;
        ChildProcess typist = sway_->Hold(hold.keysym, hold.mods, held);
        std::size_t shown = 0;
        while (typist.Running()) {
            const std::optional<Picture> got = sway_->Grab(view_->client);
            ASSERT_TRUE(got) << "the window could not be read" << ProgramOutput();
            const std::optional<std::size_t> n = steps_shown(*got, shown);
            ASSERT_TRUE(n) << "while the key was held the window showed a picture that is no whole number of steps "
                              "on from the last one (" << shown << " steps): " << e2e::DescribeRegions(*got)
                           << ProgramOutput();
            shown = *n;
        }
        // Settled: the same picture for half a second after the release.
        std::optional<Picture> got, previous;
        e2e::WaitUntil(3s, [&] {
            previous = got;
            got = sway_->Grab(view_->client);
            return got && previous && *got == *previous;
        }, 500ms);
        ASSERT_TRUE(got);
        const std::optional<std::size_t> steps = steps_shown(*got, shown);
        ASSERT_TRUE(steps) << "no whole number of steps after the release: " << e2e::DescribeRegions(*got);
        // The tests' sway repeats at 30 a second after 150 ms.
        const std::size_t most = 1 + (held - 150ms) / 33ms + 2;
        EXPECT_GT(*steps, 1u) << "the key did not repeat";
        EXPECT_LE(*steps, most) << "more steps than the repeat rate gives";
        std::printf("%s held for 1 s: %zu steps\n", hold.keysym, *steps);
        start = after[*steps];
    }
}

}  // namespace
}  // namespace wl
