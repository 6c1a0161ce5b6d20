// SPDX-License-Identifier: MIT
// Peers that take a connection and never answer, as a stopped X server or a stuck
// compositor does: the kernel accepts the connection on a listening socket nobody reads.
#pragma once

#include <optional>
#include <string>

namespace e2e {

// A socket that listens and never answers, at a path of the test's choosing.
class SilentListener {
public:
    // Throws std::runtime_error if the socket cannot listen there.
    explicit SilentListener(const std::string& path);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

// An X display number of the test's own, held by the lock file X servers claim one
// with, whose socket never answers.
class SilentXDisplay {
public:
    // Throws std::runtime_error if no display number is free.
    SilentXDisplay();
    ~SilentXDisplay();
    SilentXDisplay(const SilentXDisplay&) = delete;
    SilentXDisplay& operator=(const SilentXDisplay&) = delete;
    // The display's name, ":N".
    const std::string& Name() const { return name_; }

private:
    std::optional<SilentListener> listener_;
    std::string lock_, name_;
};

}  // namespace e2e
