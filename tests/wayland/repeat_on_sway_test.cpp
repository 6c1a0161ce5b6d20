// SPDX-License-Identifier: MIT
// A held key's repeats on sway, where the program makes them itself, in the cases
// that a plain hold never meets: a rate far beyond what a screen shows, a modifier
// pressed during the repeats, and the focus lost and regained while the key is
// released elsewhere. The tests' sway repeats at 30 a second after 150 ms. (A rate
// changed while a key is held is key_repeat's unit test: sway answers any change of
// its input settings with a new keymap and the focus left and entered again, which end
// every client's repeats.) The fixture is ProgramOnSway (program_on_sway.h).
#include "program_on_sway.h"

#include "field/tile_moves.h"
#include "x_session.h"  // WaitUntil

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;

// The pictures after 0, 1, 2, ... presses of Right from the start: a picture of the
// field is the tile's place, so Shift+Right (10 pixels) shows as two of them.
class RightSteps {
public:
    // How many presses the picture shows, counting from `from`; nothing within the limit.
    std::optional<std::size_t> Find(const Picture& got, std::size_t from, std::size_t limit = 240)
    {
        for (std::size_t n = from; n < limit; ++n) {
            while (pictures_.size() <= n) {
                if (!pictures_.empty())
                    model_.KeyDown(field::kKeyRight, e2e::ShiftStateOf(0));
                pictures_.push_back(model_.Render());
            }
            if (pictures_[n] == got)
                return n;
        }
        return std::nullopt;
    }
    // The model after n presses.
    static FieldModel After(std::size_t n)
    {
        FieldModel m;
        for (std::size_t i = 0; i < n; ++i)
            m.KeyDown(field::kKeyRight, e2e::ShiftStateOf(0));
        return m;
    }

private:
    FieldModel model_;
    std::vector<Picture> pictures_;
};

class RepeatOnSway : public ProgramOnSway {
protected:
    // The picture once it has stayed the same for the given time, or nothing if it
    // does not settle before the timeout.
    std::optional<Picture> Settled(std::chrono::milliseconds still, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout * SlowFactor();
        std::optional<Picture> last = GrabClient();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            const std::optional<Picture> now = GrabClient();
            if (!now || !last || *now != *last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= still) {
                return last;
            }
        }
        return std::nullopt;
    }
    // The steps the window shows once it has settled after the typist ended.
    std::optional<std::size_t> StepsAfter(ChildProcess& typist, RightSteps& steps)
    {
        EXPECT_TRUE(typist.WaitFor(10s)) << "wtype did not end";
        const std::optional<Picture> got = Settled(500ms, 4s);
        if (!got) {
            ADD_FAILURE() << "the window never settled after the key's release" << ProgramOutput();
            return std::nullopt;
        }
        const std::optional<std::size_t> n = steps.Find(*got, 0);
        EXPECT_TRUE(n) << "the window shows no whole number of steps to the right: " << model::DescribeRegions(*got)
                       << ProgramOutput();
        return n;
    }
};

// A compositor asking for 2147483647 repeats a second: the program repeats at most at
// 1,000 a second, so that it still paints while the key is held, settles at once on
// the release and takes the next key at once.
TEST_F(RepeatOnSway, ARateBeyondAScreenLeavesTheProgramResponsive)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    ASSERT_TRUE(sway_->Command("input type:keyboard repeat_rate 2147483647"));
    ChildProcess typist = sway_->Hold("Right", 0, 300ms);
    RightSteps steps;
    const std::optional<std::size_t> n = StepsAfter(typist, steps);
    ASSERT_TRUE(n);
    std::printf("Right held for 0.3 s at a rate of 2147483647: %zu steps (modulo 242)\n", *n);
    FieldModel model = steps.After(*n);
    sway_->Command("input type:keyboard repeat_rate 30");
    ASSERT_TRUE(Type(model, model::kDown));
    EXPECT_TRUE(ShowsModel(model, "Down right after the hold", false, 2s));
}

// Shift pressed and held while Right repeats: Right goes on repeating, now 10 pixels a
// step (a modifier's press does not take the repeat over, nor stop it).
TEST_F(RepeatOnSway, AModifierPressedWhileAnArrowRepeatsSpeedsItUp)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    // Right alone for 0.3 s (the press and at most 6 repeats), then Shift too for 1 s.
    ChildProcess typist = sway_->Wtype({"-P", "Right", "-s", "300", "-P", "Shift_L", "-M", "shift", "-s", "1000",
                                        "-p", "Right", "-m", "shift", "-p", "Shift_L"});
    RightSteps steps;
    const std::optional<std::size_t> n = StepsAfter(typist, steps);
    ASSERT_TRUE(n);
    std::printf("Right for 0.3 s, then Shift+Right for 1 s: %zu five-pixel steps\n", *n);
    const std::size_t alone = 1 + (300ms - 150ms) / 33ms + 2;
    EXPECT_GE(*n, alone + 2 * 10) << "the arrow stopped repeating, or kept its 5-pixel step, once Shift went down";
    EXPECT_LE(*n, alone + 2 * (1000ms / 33ms + 2)) << "more steps than the repeat rate gives";
}

// Right held, the window hidden (the keyboard leaves it), Right released while it is
// hidden, the window shown again: nothing repeats. The typist's keyboard stays on the
// seat meanwhile, so no new keymap arrives to end the repeats by the way.
TEST_F(RepeatOnSway, AKeyReleasedWhileTheWindowHadNoFocusRepeatsNoMore)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowsModel(FieldModel{}, "at start", false, 10s));
    ChildProcess typist = sway_->Wtype({"-P", "Right", "-s", "1000", "-p", "Right", "-s", "4000"});
    std::this_thread::sleep_for(500ms);
    const std::string criteria = std::string("[app_id=\"") + kAppId + "\"] ";
    ASSERT_TRUE(sway_->Command(criteria + "move scratchpad"));
    ASSERT_TRUE(e2e::WaitUntil(3s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return !v || v->client.width == 0 || !v->focused;
    })) << "the window kept the focus";
    std::this_thread::sleep_for(1000ms);  // the release comes meanwhile
    ASSERT_TRUE(typist.Running()) << "the typist's keyboard left the seat too early";
    ASSERT_TRUE(sway_->Command(criteria + "scratchpad show"));
    ASSERT_TRUE(e2e::WaitUntil(3s, [&] {
        const std::optional<View> v = sway_->FindView(kAppId);
        return v && v->focused && v->client.width > 0;
    })) << "the window did not come back with the focus";
    const std::optional<Picture> first = Settled(300ms, 3s);
    ASSERT_TRUE(first) << "the window never settled after it came back" << ProgramOutput();
    RightSteps steps;
    const std::optional<std::size_t> n = steps.Find(*first, 0);
    ASSERT_TRUE(n) << "no whole number of steps: " << model::DescribeRegions(*first);
    // Still for a second more: a repeat left running moves the tile 30 times a second.
    std::optional<Picture> later;
    bool moved = false;
    for (auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until && !moved;) {
        later = GrabClient();
        moved = later && *later != *first;
    }
    EXPECT_FALSE(moved) << "the tile went on moving after the focus came back, from " << *n << " steps to "
                        << (later ? model::DescribeRegions(*later) : "?");
    typist.Stop();
}

}  // namespace
}  // namespace wl
