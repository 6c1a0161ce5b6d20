// SPDX-License-Identifier: MIT
// The fixture of the program's tests on sway: a private sway, the program started on
// it by the shell command in OSTREVAN_E2E_COMMAND, its window, the comparison of the
// client area with the model's picture, and typing that tells the model what the
// program's handler gets (program_on_compositor.h).
#pragma once

#include "program_on_compositor.h"
#include "sway_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wl {

class ProgramOnSway : public ProgramOnCompositor {
protected:
    // Starts sway at the scale, with these lines added to its configuration, and the
    // program on it; skips with the reason when sway cannot run here (a failure under
    // OSTREVAN_FULL=1, which CI sets). adjust, if given, changes how the program is
    // started.
    void Start(int scale = 1, const std::function<void(e2e::SpawnOptions&)>& adjust = {},
               const std::string& swayConfig = "");

    // The client area's pixels, where sway has it now: it places a new window again once
    // the window has its title bar, which may come after the first look.
    std::optional<Picture> GrabClient();
    // Waits until the client area shows exactly the model's picture. A step that should
    // change nothing is watched for a while instead, since the old picture shows at once.
    bool ShowsModel(const FieldModel& model, const std::string& where, bool unchanged = false,
                    std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        return ShowsPicture(model, where, unchanged, timeout, [this] { return GrabClient(); });
    }
    // Resizes the client area and tells the model; refreshes where the client lies.
    bool Resize(FieldModel& model, int width, int height);

    const char* CompositorName() const override { return "sway"; }
    ChildProcess* Compositor() override { return sway_ ? &sway_->Compositor() : nullptr; }
    std::string CompositorLog() override { return sway_->Log(); }
    bool TypeKeys(const std::vector<std::pair<std::string, unsigned>>& keys) override { return sway_->Type(keys); }
    void StopCompositor() override { sway_.reset(); }
    const char* TypistName() const override { return "wtype"; }
    bool ResizeClient(FieldModel& model, int width, int height) override { return Resize(model, width, height); }
    bool ShowsStep(const FieldModel& model, const std::string& where, bool unchanged) override
    {
        return ShowsModel(model, where, unchanged);
    }

    std::unique_ptr<SwaySession> sway_;
    std::optional<View> view_;
};

}  // namespace wl
