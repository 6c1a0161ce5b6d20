// SPDX-License-Identifier: MIT
// Text for the user that needs no window and no display: a program's answer to its
// command line. Linux writes it to stdout or stderr; Windows to the console the
// program was started from, or, where there is none, in a message box.
#pragma once

#include <string_view>

namespace formkit {

enum class MessageKind { Information, Error };

// Shows text (UTF-8, lines ended by '\n'): Information on the output, Error on the
// errors. Gives false, having said why on the errors where it can, if it could not.
bool TellUser(std::string_view text, MessageKind kind);

}  // namespace formkit
