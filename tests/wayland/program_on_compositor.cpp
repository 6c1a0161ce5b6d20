// SPDX-License-Identifier: MIT
#include "program_on_compositor.h"

#include "x_session.h"  // WaitUntil

#include <signal.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wl {

using namespace std::chrono_literals;

// Searches the whole command string, so "valgrind" anywhere in it, even in a path, gives 10; an
// unset variable gives 1.
int SlowFactor()
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    return command && std::strstr(command, "valgrind") ? 10 : 1;
}

// after_ and pictures_ both begin with step 0 and grow together, so pictures_[n] is always the
// rendering of after_[n].
HeldKeySteps::HeldKeySteps(const FieldModel& start, std::uint16_t code, unsigned mods)
    : code_(code), mods_(mods), after_{start}, pictures_{start.Render()}
{
}

// Returns the lowest matching step that is not below from. A caller that passes the last step seen
// therefore rejects a picture that went backwards: with from 3, the picture of step 2 does not
// match unless a later step looks the same.
std::optional<std::size_t> HeldKeySteps::Shown(const Picture& got, std::size_t from)
{
    for (std::size_t n = from; n < 200; ++n) {
        // Steps are computed only when first needed and kept for later calls. After() does no
        // bounds check, so it may be asked only for steps this loop has reached.
        while (pictures_.size() <= n) {
            after_.push_back(after_.back());
            after_.back().KeyDown(code_, e2e::ShiftStateOf(mods_));
            pictures_.push_back(after_.back().Render());
        }
        if (pictures_[n] == got)
            return n;
    }
    return std::nullopt;
}

void ProgramOnCompositor::TearDown()
{
    // Compositor() is checked first because a fixture may have no session to take a log from, for
    // example when its test was skipped.
    if (HasFailure() && Compositor()) {
        // What the compositor said last, for a failure that is its view of the program.
        const std::string log = CompositorLog();
        // Moves on to a line break so the tail does not begin mid-line: a 5000-byte log is
        // searched from byte 2000. A log of 3000 bytes or less, or one with no break in the tail,
        // is printed whole.
        const std::size_t from = log.size() > 3000 ? log.find('\n', log.size() - 3000) : 0;
        std::printf("the end of %s's log:\n%s\n", CompositorName(),
                    log.substr(from == std::string::npos ? 0 : from).c_str());
    }
    // The program stops while its compositor is still there, and the folder goes last because the
    // program's output files lie in it.
    program_.Stop();
    StopCompositor();
    folder_.reset();
}

void ProgramOnCompositor::MakeFolder()
{
    folder_ = std::make_unique<e2e::ScratchDir>();
    dir_ = folder_->Path();
}

void ProgramOnCompositor::SpawnProgram(const std::vector<std::pair<std::string, std::string>>& setEnv,
                                       const std::vector<std::string>& unsetEnv,
                                       const std::function<void(e2e::SpawnOptions&)>& adjust)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    // A former program must end first, since the new one uses the same output files.
    program_.Stop();
    e2e::SpawnOptions o;
    // exec puts the command in the shell's place, so the pid and the wait status are the command's
    // own and not a shell's.
    o.argv = {"/bin/sh", "-c", std::string("exec ") + command};
    o.setEnv = setEnv;
    o.unsetEnv = unsetEnv;
    o.outputPath = dir_ + "/program.out";
    o.errorPath = dir_ + "/program.err";
    // Runs last, so it can override any option set above.
    if (adjust)
        adjust(o);
    program_ = ChildProcess(o);
}

std::string ProgramOnCompositor::ProgramOutput()
{
    const std::string text = e2e::ReadFileText(dir_ + "/program.out") + e2e::ReadFileText(dir_ + "/program.err");
    return text.empty() ? std::string() : "\nthe program wrote:\n" + text;
}

bool ProgramOnCompositor::ShowsPicture(const FieldModel& model, const std::string& where, bool unchanged,
                                       std::chrono::milliseconds timeout,
                                       const std::function<std::optional<Picture>()>& grab)
{
    const Picture want = model.Render();
    std::optional<Picture> got;
    // Also stops waiting when the program ends, so ok alone does not mean that the picture
    // matched.
    bool ok = e2e::WaitUntil(timeout * SlowFactor(), [&] {
        got = grab();
        return (got && *got == want) || !program_.Running();
    }, 0ms);
    if (ok && unchanged && program_.Running())
        ok = KeepsShowing(want, got, grab);
    // Tested before ok, which can be true for a program that has ended, here or in KeepsShowing.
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

bool ProgramOnCompositor::KeepsShowing(const Picture& want, std::optional<Picture>& got,
                                       const std::function<std::optional<Picture>()>& grab)
{
    bool ok = true;
    const auto until = std::chrono::steady_clock::now() + 300ms;
    // Stops at the first differing look and leaves it in got for the failure's text. A program
    // that ends leaves ok true, and ShowsPicture reports that itself.
    while (ok && program_.Running() && std::chrono::steady_clock::now() < until) {
        got = grab();
        ok = got && *got == want;
    }
    return ok;
}

bool ProgramOnCompositor::Type(FieldModel& model, const std::vector<Press>& presses)
{
    std::vector<std::pair<std::string, unsigned>> keys;
    for (const Press& p : presses) {
        char name[64];
        xkb_keysym_get_name(static_cast<xkb_keysym_t>(p.key.sym), name, sizeof name);
        keys.emplace_back(name, p.mods);
    }
    // The model hears of the keys only once they were typed, so a failed typist leaves it
    // unchanged.
    if (!TypeKeys(keys))
        return false;
    for (const Press& p : presses)
        e2e::HandlerGets(model, p.key, p.mods);
    return true;
}

void ProgramOnCompositor::RunSequence(const e2e::Sequence& sequence, FieldModel& model, const std::string& prefix)
{
    using e2e::Step;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        const Step& step = sequence.steps[i];
        const std::string where = prefix + "step " + std::to_string(i + 1) + " (" + step.Describe() + ")";
        // Compared with the rendering after the step: if the two are equal, the window should not
        // change and is watched instead of matched once.
        const Picture before = model.Render();
        switch (step.kind) {
        case Step::Kind::kPress:
            // The step's presses from one keyboard, one after the other.
            ASSERT_TRUE(Type(model, std::vector<Press>(static_cast<std::size_t>(step.count), {step.key, step.mods})))
                << where << ": " << TypistName() << " failed";
            break;
        case Step::Kind::kResize:
            ASSERT_TRUE(ResizeClient(model, step.width, step.height))
                << where << ": the client did not take the new size" << ProgramOutput();
            break;
        case Step::Kind::kExpect: {
            const std::string differ =
                e2e::TilesDiffer(model, {step.tiles[0], step.tiles[1], step.tiles[2], step.tiles[3]});
            EXPECT_TRUE(differ.empty()) << where << ": " << differ;
            // This step checks only the model and touches nothing on the screen, so there is no
            // window to wait for.
            continue;
        }
        case Step::Kind::kDragCorner:
        case Step::Kind::kMaximize:
            FAIL() << where << ": no such step on " << CompositorName();
        }
        ASSERT_TRUE(ShowsStep(model, where, model.Render() == before));
    }
}

void ProgramOnCompositor::EndsWithStatusZero(const std::string& what)
{
    const std::optional<int> status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running after " << what << ProgramOutput();
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first and a death
    // by signal fails too.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program " << e2e::DescribeWaitStatus(*status) << ProgramOutput();
}

void ProgramOnCompositor::KillCompositorEndsTheProgramWithOneLine()
{
    ASSERT_NE(Compositor(), nullptr);
    // SIGKILL cannot be caught, so the compositor has no chance to close its clients in order.
    ASSERT_EQ(kill(Compositor()->Pid(), SIGKILL), 0);
    const std::optional<int> status = program_.WaitFor(5s);
    ASSERT_TRUE(status) << "the program is still running with its compositor gone" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
        << "the program " << e2e::DescribeWaitStatus(*status) << ProgramOutput();
    const std::string err = e2e::ReadFileText(dir_ + "/program.err");
    // Must stop the test here: for an empty string, size() - 1 wraps round to npos, which is also
    // what find returns, and the next check would pass.
    ASSERT_FALSE(err.empty()) << "nothing on stderr";
    // The first line break must be the last character: "a\n" gives 1 and 1, "a\nb\n" gives 1 and
    // 3, and text without a break fails as well.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
}

}  // namespace wl
