// SPDX-License-Identifier: MIT
// TellUser on Linux: the standard streams.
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

}  // namespace formkit
