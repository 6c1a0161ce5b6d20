// SPDX-License-Identifier: MIT
// The program under test on its own X server; see program_session.h.
#include "program_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#ifndef OSTREVAN_E2E_OPENBOX_RC
#error "OSTREVAN_E2E_OPENBOX_RC must name the openbox configuration of the tests"
#endif

namespace e2e {

namespace {

// The model's picture of one part of the client area, for a client too large to draw whole.
Picture PartOf(const FieldModel& model, const ScreenRect& part)
{
    // Pixels are asked for in client coordinates and stored relative to the part: with part.x =
    // 100, column 3 of the result is the model's column 103. A grab of the same part then compares
    // with it pixel by pixel.
    const TileLook look = TileLook::Bevelled();
    Picture p(part.width, part.height, kWhite);
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            p.At(x, y) = model.Expected(look, part.x + x, part.y + y);
    return p;
}

}  // namespace

// An unset variable gives an empty string, which StartProgram turns into a test failure.
std::string ProgramCommand()
{
    const char* cmd = std::getenv("OSTREVAN_E2E_COMMAND");
    return cmd ? cmd : "";
}

bool FullRun()
{
    const char* full = std::getenv("OSTREVAN_FULL");
    // Only the exact text "1" counts; "true" or "01" leaves the short forms on.
    return full && std::string(full) == "1";
}

long EnvNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // The whole value has to be a number: "250" gives 250, while "250ms" stops at the m and gives
    // the fallback.
    return *end ? fallback : n;
}

std::string ShellQuoted(const std::string& s)
{
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty string becomes '' and so
    // remains an argument of its own.
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void ExpectOneLine(const std::string& err, const std::string& what)
{
    ASSERT_FALSE(err.empty()) << what << ": nothing on stderr";
    // The first newline must also be the last character. In "ostrevan: bad option\n" it is at
    // index 20 of 21 characters; a second line or a missing final newline fails.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": not one line:\n" << err;
    EXPECT_EQ(err.rfind("ostrevan: ", 0), 0u) << what << ": the line does not name the program:\n" << err;
}

void ExpectCleanFailure(int status, const std::string& what)
{
    // WCOREDUMP means something only for a status that reports a signal, hence the repeated test
    // before it.
    EXPECT_FALSE(WIFSIGNALED(status)) << what << ": the program " << DescribeWaitStatus(status)
                                      << (WIFSIGNALED(status) && WCOREDUMP(status) ? " and dumped core" : "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << what << ": the program " << DescribeWaitStatus(status);
}

void EndProgramSession()
{
    const char* command = std::getenv("OSTREVAN_E2E_END_SESSION");
    if (!command || !*command)
        return;
    // A directory of its own, because this runs without a fixture, and StartServer calls it before
    // dir_ exists.
    const ScratchDir scratch;
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", command};
    o.outputPath = scratch.Path() + "/end-session.log";
    // Declared outside the block so that it outlives the child, whose object is gone before the
    // log is read. It stays empty if the command has not finished in 30 seconds, which counts as a
    // failure.
    std::optional<int> status;
    {
        ChildProcess end(o);
        status = end.WaitFor(30s);
    }
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program's session did not end: " << command << " "
        << (status ? DescribeWaitStatus(*status) : std::string("did not finish")) << ": "
        << ReadFileText(o.outputPath);
}

// Signal 0 delivers nothing and only asks whether the negated id still names a process group. Any
// error other than ESRCH, such as EPERM, means that something is still there.
bool GroupGone(pid_t group) { return kill(-group, 0) == -1 && errno == ESRCH; }

void ProgramSession::TearDown()
{
    // The order matters: the program stops before its session is ended, the window manager and the
    // client, which both use the server, go before it, and the directory with their logs goes
    // last.
    program_.Stop();
    EndProgramSession();  // while the server is still there, for what is connected to it
    wm_.reset();
    x_.reset();
    server_.reset();
    dir_.reset();
}

void ProgramSession::StartServer(bool withWm, const XServerOptions& options)
{
    if (!server_)
        EndProgramSession();
    // A second start in the same test keeps the directory, and with it the files already written
    // there.
    if (!dir_)
        dir_ = std::make_unique<ScratchDir>();
    server_ = std::make_unique<XServer>(dir_->Path() + "/xvfb.log", options);
    x_ = std::make_unique<XClient>(server_->DisplayName());
    if (withWm)
        StartWindowManager();
    // While nothing has the focus keys go to the window under the pointer: park it
    // where the window is not.
    x_->MovePointer(5, 5);
}

// Needs StartServer first, for the display and the log directory. The assertions return only from
// this function, so a caller that must not go on has to check for a fatal failure itself.
void ProgramSession::RunOnServer(const std::vector<std::string>& argv)
{
    SpawnOptions o;
    o.argv = argv;
    o.setEnv = {{"DISPLAY", server_->DisplayName()}};
    o.outputPath = dir_->Path() + "/tool.log";
    ChildProcess tool(o);
    const std::optional<int> status = tool.WaitFor(10s);
    ASSERT_TRUE(status) << argv[0] << " did not finish";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << argv[0] << " " << DescribeWaitStatus(*status) << ": " << ReadFileText(dir_->Path() + "/tool.log");
}

// Uses the client, the server and the directory, so all three must exist. A test that started its
// server without a window manager can call this later.
void ProgramSession::StartWindowManager()
{
    wm_ = std::make_unique<WindowManager>(*x_, server_->DisplayName(), OSTREVAN_E2E_OPENBOX_RC, dir_->Path(),
                                          dir_->Path() + "/openbox.log");
}

void ProgramSession::StartProgram(const Launch& launch)
{
    const std::string command = launch.command.empty() ? ProgramCommand() : launch.command;
    ASSERT_FALSE(command.empty()) << "OSTREVAN_E2E_COMMAND names no program to test";
    // With exec the shell is replaced by a simple command, so the process watched, and its exit
    // status, are the program's own. The command is left unquoted and may carry words of its own;
    // the arguments are quoted and reach the program unchanged.
    std::string line = "exec " + command;
    for (const std::string& a : launch.args)
        line += " " + ShellQuoted(a);
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", line};
    o.setEnv = launch.env;
    o.setEnv.emplace_back("DISPLAY", server_->DisplayName());
    o.unsetEnv = launch.unsetEnv;
    o.outputPath = dir_->Path() + "/program.out";
    o.errorPath = dir_->Path() + "/program.err";
    program_ = ChildProcess(o);

    const std::optional<Window> found = WaitForWindow(*x_, program_, "Ostrevan", 30s);
    // Checked before the window, so that a program that died is reported with its exit status and
    // output and not just as a missing window.
    ASSERT_TRUE(program_.Running()) << "the program ended before its window showed: "
                                    << DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
    ASSERT_TRUE(found) << "no window named Ostrevan became viewable" << ProgramOutput();
    window_ = *found;
    if (launch.focus) {
        ASSERT_TRUE(x_->Focus(window_, 5s)) << "the window did not get the keyboard focus" << ProgramOutput();
    }
}

// Silent streams are left out, so with no output at all this adds nothing to the message it is
// appended to.
std::string ProgramSession::ProgramOutput()
{
    const std::string err = ProgramStderr();
    const std::string out = ProgramStdout();
    std::string text;
    if (!err.empty())
        text += "\nthe program wrote on stderr:\n" + err;
    if (!out.empty())
        text += "\nthe program wrote on stdout:\n" + out;
    return text;
}

// True while the window keeps showing want for 300 ms.
bool ProgramSession::Holds(const Picture& want, std::optional<Picture>& got, const ScreenRect* part)
{
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (program_.Running() && std::chrono::steady_clock::now() < until) {
        // Polls about every 15 ms, so at most some 20 grabs fit into the 300 ms. A grab that
        // differs stays in got for the failure report.
        std::this_thread::sleep_for(15ms);
        got = x_->Grab(window_, part);
        if (!got || *got != want)
            return false;
    }
    // Also reached when the program ended during the watch; WaitForPicture tests for that next.
    return true;
}

bool ProgramSession::WaitForPicture(const FieldModel& model, const std::string& where,
                                    std::chrono::milliseconds timeout, bool unchanged, const ScreenRect* part)
{
    // Rendered once, before the wait: the model must already be in the state the window is
    // expected to reach.
    const Picture want = part ? PartOf(model, *part) : model.Render();
    std::optional<Picture> got;
    // The end of the program also ends the wait, to save the rest of the timeout. So ok alone does
    // not prove a match, and the Running check below has to come before it is trusted.
    bool ok = WaitUntil(timeout, [&] {
        got = x_->Grab(window_, part);
        return (got && *got == want) || !program_.Running();
    });
    if (ok && unchanged)
        ok = Holds(want, got, part);
    if (!program_.Running()) {
        ADD_FAILURE() << where << ": the program " << DescribeWaitStatus(*program_.ExitStatus()) << ProgramOutput();
        return false;
    }
    if (ok)
        return true;
    const std::string within = part ? "\n  compared: the part " + std::to_string(part->width) + "x" +
                                          std::to_string(part->height) + " at (" + std::to_string(part->x) + "," +
                                          std::to_string(part->y) + ") of the client area; the places below are in it"
                                    : std::string();
    ADD_FAILURE() << where << ": the window does not show what the field rules predict\n  model: " << model.Describe()
                  << within << "\n  " << (got ? DescribeDifference(*got, want) : std::string("the window could not be read"))
                  << SaveFailure(got, want) << ProgramOutput();
    return false;
}

// Leaves the grab and the expected picture in failures/ beside the test binary.
std::string ProgramSession::SaveFailure(const std::optional<Picture>& got, const Picture& want)
{
    // File system errors are collected here instead of thrown, so that trouble with saving
    // pictures does not replace the failure being reported.
    std::error_code error;
    const auto dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "failures";
    std::filesystem::create_directories(dir, error);
    if (error)
        return "";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    // Parameterized tests have slashes in their names, which would be read as directories:
    // Sizes/Field.Shows/3 becomes Sizes_Field.Shows_3.
    for (char& c : name)
        if (c == '/')
            c = '_';
    // The counter keeps several failures of one test apart; the first gets -1.
    const std::string base = (dir / name).string() + "-" + std::to_string(++saved_);
    bool written = WritePpm(want, base + ".want.ppm");
    // The write stands before the && so that the grab is saved even if the expected picture could
    // not be.
    if (got)
        written = WritePpm(*got, base + ".got.ppm") && written;
    return written ? "\n  pictures: " + base + ".{got,want}.ppm" : std::string();
}

void ProgramSession::Type(FieldModel& model, const Key& key, unsigned mods)
{
    x_->Tap(key.sym, mods);
    // The model moves on at once, without waiting for the program to handle the key;
    // WaitForPicture is what brings the two together.
    HandlerGets(model, key, mods);
}

}  // namespace e2e
