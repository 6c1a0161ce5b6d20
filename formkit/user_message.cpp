// SPDX-License-Identifier: MIT
// TellUser and ProgramArguments on Linux (and in the browser): the standard streams, argv.
#include "formkit/user_message.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace formkit {

bool TellUser(std::string_view text, MessageKind kind)
{
    std::FILE* stream = kind == MessageKind::Error ? stderr : stdout;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && written && !std::ferror(stream))
        return true;
    const int error = errno;
    if (stream != stderr)
        std::fprintf(stderr, "ostrevan: could not write to standard output: %s\n",
                     error != 0 ? std::strerror(error) : "write error");
    return false;
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace formkit
