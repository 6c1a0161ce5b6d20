// SPDX-License-Identifier: MIT
// The program's command line. It takes no arguments but --help and --version, which
// it answers without opening a window; anything else is refused. Read before anything
// connects to a display, so that the answers need none.
#pragma once

#include <string>

// What the command line asks for: to run the program, or to show Text and end.
struct TCommandLineAnswer {
    bool Run = true;
    int ExitStatus = 0;
    std::string Text;
    bool IsError = false;
};

TCommandLineAnswer AnswerCommandLine(int argc, const char* const* argv);
