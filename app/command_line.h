// SPDX-License-Identifier: MIT
// The program's command line. It takes no arguments but --help (on Windows also /?,
// -? and -h) and --version, which it answers without opening a window; anything else
// is refused. Read before anything connects to a display, so that the answers need
// none.
#pragma once

#include <string>
#include <vector>

// What the command line asks for: to run the program, or to show Text and end.
struct TCommandLineAnswer {
    bool Run = true;
    int ExitStatus = 0;
    std::string Text;
    bool IsError = false;
};

// The words after the program's name, in UTF-8.
TCommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args);
