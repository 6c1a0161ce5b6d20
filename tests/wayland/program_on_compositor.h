// SPDX-License-Identifier: MIT
// What the program's tests on every compositor share: the test's folder, the program
// started by the shell command in OSTREVAN_E2E_COMMAND, the wait until the client area
// shows exactly the model's picture (and its failure text), typing that tells the model
// what the program's handler gets, and the compositor killed under the program. Each
// compositor's fixture (sway, KWin, mutter) gives the few parts that are its own: how
// keys are typed, how the client area is grabbed, its log and its process.
#pragma once

#include "child_process.h"
#include "scratch_dir.h"
#include "../e2e/screen_cases.h"
#include "field_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wl {

using e2e::ChildProcess;
using model::FieldModel;
using model::Picture;

inline constexpr const char* kAppId = "org.ostrevan.Ostrevan";

// One key as typed, with the modifiers held around it.
struct Press {
    model::Key key;
    unsigned mods = 0;
};

// Skips the calling test when reason is not empty (a compositor or a tool is missing),
// but fails it under OSTREVAN_FULL=1: CI installs every tool the tests need.
#define OSTREVAN_SKIP_WITHOUT(reason)                                     \
    do {                                                                  \
        const std::string ostrevanWhy = (reason);                        \
        if (!ostrevanWhy.empty()) {                                      \
            ASSERT_EQ(std::getenv("OSTREVAN_FULL"), nullptr) << ostrevanWhy; \
            GTEST_SKIP() << ostrevanWhy;                                 \
        }                                                                 \
    } while (0)

// How many times longer the program may take than it does alone: 10 under valgrind,
// which OSTREVAN_E2E_COMMAND then names, else 1.
int SlowFactor();

// The pictures of one key held from a start, one full step for the press and each
// repeat: what the tests of a held key compare each look with.
class HeldKeySteps {
public:
    // start: the model with the held modifiers' own presses already told.
    HeldKeySteps(const FieldModel& start, std::uint16_t code, unsigned mods);
    // The number of steps, at least from and below 200, whose picture got is; nothing if
    // got is none of them.
    std::optional<std::size_t> Shown(const Picture& got, std::size_t from = 0);
    // The model after that many steps (Shown has reached them).
    const FieldModel& After(std::size_t steps) const { return after_[steps]; }

private:
    std::uint16_t code_;
    unsigned mods_;
    std::vector<FieldModel> after_;
    std::vector<Picture> pictures_;
};

class ProgramOnCompositor : public ::testing::Test {
protected:
    // Ends the program and the compositor and removes the test's folder; on a failure,
    // prints the end of the compositor's log first.
    void TearDown() override;

    // Makes the test's own folder, dir_, for the compositor's logs and the program's output.
    void MakeFolder();
    // Starts the program (again) as a client of the compositor with that environment;
    // adjust, if given, changes how.
    void SpawnProgram(const std::vector<std::pair<std::string, std::string>>& setEnv,
                      const std::vector<std::string>& unsetEnv,
                      const std::function<void(e2e::SpawnOptions&)>& adjust = {});
    // What the program wrote on its stdout and stderr, as a failure message's last lines.
    std::string ProgramOutput();

    // Waits until grab gives exactly the model's picture, the timeout times SlowFactor().
    // A step that should change nothing is watched a while longer (KeepsShowing), since
    // the old picture shows at once. where leads the failure's text.
    bool ShowsPicture(const FieldModel& model, const std::string& where, bool unchanged,
                      std::chrono::milliseconds timeout, const std::function<std::optional<Picture>()>& grab);
    // Whether the picture still shows while it is watched: for 300 ms of looks.
    virtual bool KeepsShowing(const Picture& want, std::optional<Picture>& got,
                              const std::function<std::optional<Picture>()>& grab);

    // Types the keys in one go, as a keyboard sends them, and tells the model what the
    // handler gets: each modifier's own press is a key-down too, then the key itself,
    // but for Tab and Shift+Tab, which the window keeps for its focus handling.
    bool Type(FieldModel& model, const std::vector<Press>& presses);
    bool Type(FieldModel& model, const model::Key& key, unsigned mods = 0)
    {
        return Type(model, std::vector<Press>{{key, mods}});
    }

    // Runs one of the screen tests' sequences on the program as it now is: each step's
    // presses typed in one go, its resize done, its tiles checked, and after each step
    // the client area compared with the model (a step that should change nothing is
    // watched). Each step's text in a failure starts with prefix.
    void RunSequence(const e2e::Sequence& sequence, FieldModel& model, const std::string& prefix = "");

    // After a close (what names it in the failure's text): the program ends within 5 s
    // with status 0.
    void EndsWithStatusZero(const std::string& what);
    // Kills the compositor: the program ends with status 1, no signal, and one line on stderr.
    void KillCompositorEndsTheProgramWithOneLine();

    // The compositor's own parts.
    // Its name in the failure's text ("sway", "KWin").
    virtual const char* CompositorName() const = 0;
    // Its process, or nothing when none was started.
    virtual ChildProcess* Compositor() = 0;
    // Its log so far.
    virtual std::string CompositorLog() = 0;
    // Presses and releases of keys named by their keysyms, each with its modifiers.
    virtual bool TypeKeys(const std::vector<std::pair<std::string, unsigned>>& keys) = 0;
    // Ends the compositor.
    virtual void StopCompositor() = 0;
    // What types the keys, in a failure's text ("wtype").
    virtual const char* TypistName() const = 0;
    // Resizes the client area as the compositor lets a user, and tells the model.
    virtual bool ResizeClient(FieldModel& model, int width, int height) = 0;
    // Waits until the client area shows the model's picture after a sequence's step.
    virtual bool ShowsStep(const FieldModel& model, const std::string& where, bool unchanged) = 0;

    std::string dir_;
    ChildProcess program_;

private:
    std::unique_ptr<e2e::ScratchDir> folder_;  // dir_, removed after the test
};

}  // namespace wl
