// SPDX-License-Identifier: MIT
// The program under test on a private X server, for the reliability tests: start it
// with chosen arguments and environment, wait for its window, type on it, and wait
// for its pixels to match a model of the field. Built on the screen tests' X session.
#pragma once

#include "../e2e/child_process.h"
#include "../e2e/field_picture.h"
#include "../e2e/x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

using namespace e2e;
using namespace std::chrono_literals;

// The shell command that starts the program (OSTREVAN_E2E_COMMAND).
std::string ProgramCommand();
// True when OSTREVAN_FULL=1: the long forms of the tests.
bool FullRun();
// An integer from the environment, or fallback.
long EnvNumber(const char* name, long fallback);

// Wraps s in single quotes for /bin/sh.
std::string ShellQuoted(const std::string& s);

// The program's complaint: exactly one line, naming the program.
void ExpectOneLine(const std::string& err, const std::string& what);
// An exit of its own with a non-zero status: no signal, no core.
void ExpectCleanFailure(int status, const std::string& what);
// Nothing of the program's process group is left running.
bool GroupGone(pid_t group);

// A directory of its own under /tmp, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct Launch {
    std::vector<std::string> args;                                // after the command
    std::vector<std::pair<std::string, std::string>> env;         // set for the program
    std::vector<std::string> unset_env;
    std::string command;                                          // "" = ProgramCommand()
};

// The fixture: a private Xvfb, openbox if asked for, the program and its window.
class ProgramSession : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the X server, and openbox too when with_wm.
    void StartServer(bool with_wm, const XServerOptions& options = {});
    // Runs an X tool (setxkbmap, xmodmap, xdotool ...) on the server and waits for it
    // to succeed.
    void RunOnServer(const std::vector<std::string>& argv);
    void StartWindowManager();
    // Starts the program on the server and waits for its window to show and take the focus.
    void StartProgram(const Launch& launch = {});

    // Waits until the window shows the model's picture; on a timeout adds a failure
    // naming where, with the difference and the tiles found in the grab.
    bool WaitForPicture(const FieldModel& model, const std::string& where, std::chrono::milliseconds timeout = 5s);

    // Taps the key and tells the model what the handler gets (Tab without Ctrl stays
    // with the form's focus handling).
    void Type(FieldModel& model, unsigned long keysym, std::uint16_t code, unsigned mods);

    std::string ProgramOutput();
    // The program's stderr and stdout, written to their own files.
    std::string ProgramStderr() { return ReadFileText(dir_->Path() + "/program.err"); }
    std::string ProgramStdout() { return ReadFileText(dir_->Path() + "/program.out"); }

    std::unique_ptr<ScratchDir> dir_;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<WindowManager> wm_;
    ChildProcess program_;
    Window window_ = 0;
};

}  // namespace reliability
