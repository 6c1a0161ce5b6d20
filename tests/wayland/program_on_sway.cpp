// SPDX-License-Identifier: MIT
#include "program_on_sway.h"

#include "../e2e/x_session.h"  // WaitUntil

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wl {

using namespace std::chrono_literals;

int SlowFactor()
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    return command && std::strstr(command, "valgrind") ? 10 : 1;
}

void ProgramOnSway::Start(int scale, const std::function<void(e2e::SpawnOptions&)>& adjust)
{
    OSTREVAN_SKIP_WITHOUT(SwayUnavailableReason());
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    char dirTemplate[] = "/tmp/ostrevan-wl-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir_ = dirTemplate;
    sway_ = std::make_unique<SwaySession>(dir_, scale);
    e2e::SpawnOptions o;
    o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
    o.setEnv = sway_->ClientEnvironment();
    o.unsetEnv = SwaySession::ClientUnsetEnvironment();
    o.outputPath = dir_ + "/program.out";
    o.errorPath = dir_ + "/program.err";
    if (adjust)
        adjust(o);
    program_ = ChildProcess(o);
    view_ = sway_->WaitForView(kAppId, program_, 20s);
    ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                    << e2e::DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
    ASSERT_TRUE(view_) << "no window of " << kAppId << " showed with the focus" << ProgramOutput();
}

void ProgramOnSway::TearDown()
{
    if (HasFailure() && sway_) {
        // What sway said last, for a failure that is sway's view of the program.
        const std::string log = sway_->Log();
        const std::size_t from = log.size() > 3000 ? log.find('\n', log.size() - 3000) : 0;
        std::printf("the end of sway's log:\n%s\n", log.substr(from == std::string::npos ? 0 : from).c_str());
    }
    program_.Stop();
    sway_.reset();
    std::error_code ignored;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ignored);
}

std::string ProgramOnSway::ProgramOutput()
{
    const std::string text = e2e::ReadFileText(dir_ + "/program.out") + e2e::ReadFileText(dir_ + "/program.err");
    return text.empty() ? std::string() : "\nthe program wrote:\n" + text;
}

std::optional<Picture> ProgramOnSway::GrabClient()
{
    if (std::optional<View> now = sway_->FindView(kAppId))
        view_ = now;
    return sway_->Grab(view_->client);
}

bool ProgramOnSway::ShowsModel(const FieldModel& model, const std::string& where, bool unchanged,
                               std::chrono::milliseconds timeout)
{
    const Picture want = model.Render();
    std::optional<Picture> got;
    auto grab = [&] { return GrabClient(); };
    bool ok = e2e::WaitUntil(timeout * SlowFactor(), [&] {
        got = grab();
        return (got && *got == want) || !program_.Running();
    }, 0ms);
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (ok && unchanged && program_.Running() && std::chrono::steady_clock::now() < until) {
        got = grab();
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
                      << (got ? model::DescribeDifference(*got, want) : "the window could not be read")
                      << ProgramOutput();
    return ok;
}

bool ProgramOnSway::Type(FieldModel& model, const std::vector<Press>& presses)
{
    std::vector<std::pair<std::string, unsigned>> keys;
    for (const Press& p : presses) {
        char name[64];
        xkb_keysym_get_name(static_cast<xkb_keysym_t>(p.key.sym), name, sizeof name);
        keys.emplace_back(name, p.mods);
    }
    if (!sway_->Type(keys))
        return false;
    for (const Press& p : presses)
        e2e::HandlerGets(model, p.key, p.mods);
    return true;
}

bool ProgramOnSway::Resize(FieldModel& model, int width, int height)
{
    if (!sway_->ResizeClient(kAppId, width, height, 3s))
        return false;
    view_ = sway_->FindView(kAppId);
    if (!view_)
        return false;
    model.Resize(width, height);
    return true;
}

}  // namespace wl
