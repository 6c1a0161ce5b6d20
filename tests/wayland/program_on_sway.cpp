// SPDX-License-Identifier: MIT
#include "program_on_sway.h"

namespace wl {

using namespace std::chrono_literals;

// Each step needs the one before: sway_ is built on dir_, and the program takes its environment
// from sway_. GrabClient and Resize use the sway_ and view_ left here, so Start comes first.
void ProgramOnSway::Start(int scale, const std::function<void(e2e::SpawnOptions&)>& adjust,
                          const std::string& swayConfig)
{
    OSTREVAN_SKIP_WITHOUT(SwayUnavailableReason());
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    ASSERT_NO_FATAL_FAILURE(MakeFolder());
    sway_ = std::make_unique<SwaySession>(dir_, scale, swayConfig);
    ASSERT_NO_FATAL_FAILURE(SpawnProgram(sway_->ClientEnvironment(), SwaySession::ClientUnsetEnvironment(), adjust));
    view_ = sway_->WaitForView(kAppId, program_, 20s);
    // Checked before the view, so a program that ended early is reported with its exit status, not
    // as a missing window.
    ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                    << e2e::DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
    ASSERT_TRUE(view_) << "no window of " << kAppId << " showed with the focus" << ProgramOutput();
}

std::optional<Picture> ProgramOnSway::GrabClient()
{
    // When the lookup finds nothing, the last known place is grabbed.
    if (std::optional<View> now = sway_->FindView(kAppId))
        view_ = now;
    return sway_->Grab(view_->client);
}

bool ProgramOnSway::Resize(FieldModel& model, int width, int height)
{
    if (!sway_->ResizeClient(kAppId, width, height, 3s))
        return false;
    view_ = sway_->FindView(kAppId);
    if (!view_)
        return false;
    // Reached only after sway's resize succeeded; on false the model keeps its old size.
    model.Resize(width, height);
    return true;
}

}  // namespace wl
