// SPDX-License-Identifier: MIT
// What a program is told and tells without a window or a display: its command line,
// and its answer. Linux writes the answer to stdout or stderr; Windows to the standard
// handle it was given, else the console the program was started from, else in a
// message box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formkit {

enum class MessageKind { Information, Error };

// Shows text (UTF-8, lines ended by '\n'): Information on the output, Error on the
// errors. Gives false, having said why on the errors where it can, if it could not.
bool TellUser(std::string_view text, MessageKind kind);

// The words the program was started with after its own name, in UTF-8: main's argv on
// Linux, wmain's UTF-16 argv on Windows.
#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);
#else
std::vector<std::string> ProgramArguments(int argc, char** argv);
#endif

}  // namespace formkit
