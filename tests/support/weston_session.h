// SPDX-License-Identifier: MIT
// A private weston for one test on its headless backend, drawn with pixman, with the
// debug protocol that its screenshots and its scene graph need. weston offers no
// server-side decorations, so a client draws its own frame there. Headless it has no
// seat; on its X11 backend inside a test's Xvfb the test's pointer is weston's, for
// what only the frame's buttons do. Keys are tested on sway.
#pragma once

#include "child_process.h"
#include "field_picture.h"
#include "scratch_dir.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wl {

// One surface's view as weston's scene graph lists it.
struct WestonView {
    std::string role;    // xdg_toplevel, or "(null)" for a subsurface or the shell's own
    std::string title;   // a toplevel's title ("" otherwise)
    std::string appId;
    int pid = 0;
    int x = 0, y = 0;    // where its surface lies on the output
    int width = 0, height = 0;
};

// Why weston cannot run here, or "" when it can.
std::string WestonUnavailableReason();

class WestonSession {
public:
    // Starts weston with a 1024x768 output and waits for its socket: on its headless
    // backend, or, given an X display, on its X11 backend in a window of that server,
    // whose pointer and keyboard are then weston's seat. Throws std::runtime_error.
    explicit WestonSession(const std::string& logDir, const std::string& xDisplay = "");
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    std::string Log() const;

    std::vector<WestonView> Views();
    // The toplevel of that app id once it has a size; nothing if the client ends first
    // or the time runs out.
    std::optional<WestonView> WaitForToplevel(const std::string& appId, e2e::ChildProcess& client,
                                              std::chrono::milliseconds timeout);
    // The whole output, through weston-screenshooter.
    std::optional<model::Picture> Screenshot();

private:
    const e2e::ScratchDir runtimeDir_;  // removed once the processes below have ended
    std::string logDir_;
    int shots_ = 0;
    e2e::ChildProcess weston_;
};

// The part of a picture inside the rectangle (which must lie inside it).
model::Picture Crop(const model::Picture& picture, int x, int y, int width, int height);

}  // namespace wl
