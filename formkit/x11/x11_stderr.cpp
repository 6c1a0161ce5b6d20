// SPDX-License-Identifier: MIT
// Xlib writes a server's reason for refusing a connection straight to stderr, on
// lines of its own; this catches such text, so that the refusal can be one line.
#include "formkit/x11/x11_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

namespace formkit::x11 {

std::string CaptureStderr(const std::function<void(int stderrFd)>& run)
{
    // The text goes through a pipe that never blocks: more than it holds would be
    // lost, not hang the program.
    std::fflush(stderr);
    int pipeFds[2];
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (saved >= 0)
            close(saved);
        run(STDERR_FILENO);
        return {};
    }
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    run(saved);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    return text;
}

std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            c = ' ';
        if (c != ' ' || (!line.empty() && line.back() != ' '))
            line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace formkit::x11
