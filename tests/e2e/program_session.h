// SPDX-License-Identifier: MIT
// The fixture of every test that runs the program on a private X server: start the
// server (and openbox), start the program with chosen arguments and environment,
// wait for its window and give it the focus, type on it while a model of the field
// follows, and wait for its pixels to be the model's picture. Start reading at
// ProgramSession.
#pragma once

#include "child_process.h"
#include "field_picture.h"
#include "keys.h"
#include "scratch_dir.h"
#include "screen_cases.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using namespace model;
using namespace std::chrono_literals;

// The shell command that starts the program (OSTREVAN_E2E_COMMAND).
std::string ProgramCommand();
// True when OSTREVAN_FULL=1: the long forms of the tests.
bool FullRun();
// An integer from the environment, or fallback.
long EnvNumber(const char* name, long fallback);

// Ends what a run of the program leaves running beyond its own processes, with the
// shell command OSTREVAN_E2E_END_SESSION names, and waits for it; nothing to do when
// that is unset. scripts/test-wine sets it for the Windows build: Wine's server and
// services outlive the program by seconds, and a test that started its program in
// them would inherit the last test's X screen as its Windows desktop. Adds a failure
// if the command fails.
void EndProgramSession();

// Wraps s in single quotes for /bin/sh.
std::string ShellQuoted(const std::string& s);

// The program's complaint: exactly one line, naming the program.
void ExpectOneLine(const std::string& err, const std::string& what);
// An exit of its own with a non-zero status: no signal, no core.
void ExpectCleanFailure(int status, const std::string& what);
// Nothing of the program's process group is left running.
bool GroupGone(pid_t group);

struct Launch {
    std::vector<std::string> args;                                // after the command
    std::vector<std::pair<std::string, std::string>> env;         // set for the program
    std::vector<std::string> unsetEnv;
    std::string command;                                          // "" = ProgramCommand()
    bool focus = true;                                            // the test gives the window the focus
};

class ProgramSession : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the X server, and openbox too when withWm. The first one of a test ends
    // any program session an earlier test left (one that did not get to its TearDown).
    void StartServer(bool withWm, const XServerOptions& options = {});
    // Runs an X tool (setxkbmap, xmodmap, xdotool ...) on the server and waits for it
    // to succeed.
    void RunOnServer(const std::vector<std::string>& argv);
    void StartWindowManager();
    // Starts the program on the server and waits for its window to show and, unless
    // launch.focus is false, to take the focus.
    void StartProgram(const Launch& launch = {});

    // Waits until the window shows the model's picture (or, given part, that part of
    // the client area, which must lie on the screen); on a timeout adds a failure
    // naming where, with the difference and the tiles found in the grab, and leaves
    // both pictures in failures/ beside the test. A step that should change nothing
    // is watched for a while too (unchanged), since the old picture shows at once.
    bool WaitForPicture(const FieldModel& model, const std::string& where, std::chrono::milliseconds timeout = 5s,
                        bool unchanged = false, const ScreenRect* part = nullptr);

    // Taps the key with the modifiers held, and tells the model what the handler gets.
    void Type(FieldModel& model, const Key& key, unsigned mods);

    // What the program wrote, for failure messages; and its stderr and stdout alone.
    std::string ProgramOutput();
    std::string ProgramStderr() { return ReadFileText(dir_->Path() + "/program.err"); }
    std::string ProgramStdout() { return ReadFileText(dir_->Path() + "/program.out"); }

    std::unique_ptr<ScratchDir> dir_;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<WindowManager> wm_;
    ChildProcess program_;
    Window window_ = 0;

private:
    bool Holds(const Picture& want, std::optional<Picture>& got, const ScreenRect* part);
    std::string SaveFailure(const std::optional<Picture>& got, const Picture& want);

    int saved_ = 0;
};

}  // namespace e2e
