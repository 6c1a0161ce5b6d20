// SPDX-License-Identifier: MIT
// The screen tests' sequences of keys and resizes (../e2e/screen_cases.cpp), the same
// that run on X, run on sway: each step typed through wtype or done through sway's
// IPC, and after each the client area compared pixel for pixel with the model. The
// sequences for a bare X server run here; those that need openbox's frame (dragging
// its corner, its maximise) have no such frame to act on. wtype types keysyms, each
// from a keymap of its own with one level and no lock: a keypad digit typed with
// NumLock on and then with Shift (which a real keymap turns into an arrow) cannot be
// typed through it.
#include "program_on_sway.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wl {
namespace {

using namespace std::chrono_literals;
using e2e::Sequence;
using e2e::Step;

class SequencesOnSway : public ProgramOnSway, public ::testing::WithParamInterface<const Sequence*> {};

TEST_P(SequencesOnSway, ShowWhatTheFieldRulesPredict)
{
    const Sequence& sequence = *GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    FieldModel model;
    ASSERT_TRUE(ShowsModel(model, "at start", false, 10s));
    RunSequence(sequence, model);
}

std::vector<const Sequence*> SequencesForSway()
{
    std::vector<const Sequence*> runs;
    for (const Sequence& s : e2e::ScreenSequences())
        if ((s.desktops & e2e::kOnBare) && std::strcmp(s.name, "KeypadDigitsWithNumLockOnMoveNothing") != 0)
            runs.push_back(&s);
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Program, SequencesOnSway, ::testing::ValuesIn(SequencesForSway()),
                         [](const ::testing::TestParamInfo<const Sequence*>& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace wl
