// SPDX-License-Identifier: MIT
// The fixture of the program's tests on sway: a private sway, the program started on
// it by the shell command in OSTREVAN_E2E_COMMAND, its window, the comparison of the
// client area with the model's picture, and typing that tells the model what the
// program's handler gets.
#pragma once

#include "sway_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wl {

using model::FieldModel;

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

class ProgramOnSway : public ::testing::Test {
protected:
    // Starts sway at the scale and the program on it; skips with the reason when sway
    // cannot run here (a failure under OSTREVAN_FULL=1, which CI sets). adjust, if
    // given, changes how the program is started.
    void Start(int scale = 1, const std::function<void(e2e::SpawnOptions&)>& adjust = {});
    void TearDown() override;
    std::string ProgramOutput();

    // The client area's pixels, where sway has it now: it places a new window again once
    // the window has its title bar, which may come after the first look.
    std::optional<Picture> GrabClient();
    // Waits until the client area shows exactly the model's picture. A step that should
    // change nothing is watched for a while instead, since the old picture shows at once.
    bool ShowsModel(const FieldModel& model, const std::string& where, bool unchanged = false,
                    std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Types the keys in one go, as a keyboard sends them, and tells the model what the
    // handler gets: each modifier's own press is a key-down too, then the key itself,
    // but for Tab and Shift+Tab, which the window keeps for its focus handling.
    bool Type(FieldModel& model, const std::vector<Press>& presses);
    bool Type(FieldModel& model, const model::Key& key, unsigned mods = 0)
    {
        return Type(model, std::vector<Press>{{key, mods}});
    }
    // Resizes the client area and tells the model; refreshes where the client lies.
    bool Resize(FieldModel& model, int width, int height);

    std::string dir_;
    std::unique_ptr<SwaySession> sway_;
    ChildProcess program_;
    std::optional<View> view_;
};

}  // namespace wl
