// SPDX-License-Identifier: MIT
// A private sway for one test, on wlroots' headless backend: run as an unprivileged
// user (sway refuses root) with a runtime directory of its own and the tests' own
// configuration, one virtual keyboard kept alive for the whole session as a real
// keyboard would be, and the test's ways of acting on it: keys through wtype (the
// virtual-keyboard protocol), pixels through grim (screencopy), windows, resizes and
// closes through sway's IPC socket (what swaymsg speaks).
#pragma once

#include "child_process.h"
#include "field_picture.h"
#include "modifiers.h"
#include "scratch_dir.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wl {

using e2e::ChildProcess;
using model::Picture;

struct Rect {
    int x = 0;  // output (layout) coordinates, in logical pixels
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One window as sway's tree shows it.
struct View {
    int pid = 0;
    std::string title;
    bool focused = false;
    Rect outer;   // the container, border and title bar included
    Rect client;  // the surface's content, in output coordinates
    int titleBar = 0;  // the height of sway's title bar above outer
};

// Modifiers held around a key: the screen tests' own bits, on X and Wayland alike.
using e2e::kAlt;
using e2e::kCtrl;
using e2e::kRightAlt;
using e2e::kRightCtrl;
using e2e::kRightShift;
using e2e::kShift;

// True if the program is in one of PATH's folders.
bool OnPath(const char* program);

// Why sway cannot run here, or "" when it can (the binaries the session uses are there).
std::string SwayUnavailableReason();

class SwaySession {
public:
    // Starts sway with a 1280x1024 output at the given integer scale, and these lines
    // added to the tests' configuration, and waits for its sockets and the virtual
    // keyboard. Logs go into logDir. Throws std::runtime_error.
    SwaySession(const std::string& logDir, int scale = 1, const std::string& extraConfig = "");
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // What a client needs to reach this compositor (and not an X server).
    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    static std::vector<std::string> ClientUnsetEnvironment() { return {"DISPLAY", "WAYLAND_SOCKET"}; }
    int Scale() const { return scale_; }
    ChildProcess& Compositor() { return sway_; }
    std::string Log() const;

    // One IPC request and its reply's payload (type 0 runs commands, 4 gets the tree).
    std::string Ipc(std::uint32_t type, const std::string& payload);
    // Runs a sway command; false (with the reply in *why) if sway refused it.
    bool Command(const std::string& command, std::string* why = nullptr);

    std::optional<View> FindView(const std::string& appId);
    // Waits until a window of that app id is mapped, has a size and the focus; nothing if
    // the client ends first or the time runs out.
    std::optional<View> WaitForView(const std::string& appId, ChildProcess& client, std::chrono::milliseconds timeout);
    // A client area of rect's size at the output's scale, or nothing if it changes size
    // meanwhile. (Rect is logical; the picture has rect's size times the scale: the
    // session's, or that of the output it lies on where that is given.)
    std::optional<Picture> Grab(const Rect& rect, int outputScale = 0);
    // The client area's size as the client draws it: resizes the container so that
    // the content is width x height (logical), and waits for it.
    bool ResizeClient(const std::string& appId, int width, int height, std::chrono::milliseconds timeout);

    // A press and release of the key named by its keysym (Left, a, KP_4, ...), the
    // modifier keys pressed before it and released after, as a keyboard sends them.
    bool Tap(const std::string& keysym, unsigned mods = 0) { return Type({{keysym, mods}}); }
    // Several such presses, one after the other, from one virtual keyboard.
    bool Type(const std::vector<std::pair<std::string, unsigned>>& keys);
    // The key held for the given time, in the background; the process ends on release.
    ChildProcess Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held);
    // wtype with these arguments (-P, -p, -M, -m, -s ...), in the background, from a
    // virtual keyboard of its own that lives until the last of them.
    ChildProcess Wtype(const std::vector<std::string>& args);

private:
    // wtype's arguments for one press (held for the time, or tapped), modifiers around it.
    static void AddKeyArguments(std::vector<std::string>& argv, const std::string& keysym, unsigned mods,
                                std::chrono::milliseconds held);
    ChildProcess StartTyping(std::vector<std::string> argv);
    void WaitForSockets();

    const e2e::ScratchDir runtimeDir_;  // removed once the processes below have ended
    std::string logDir_;
    std::string waylandDisplay_;
    std::string ipcPath_;
    int scale_ = 1;
    int grabs_ = 0;
    ChildProcess sway_;
    ChildProcess keyboard_;
};

// Reads a binary PPM (P6, maxval 255), as grim writes it; nothing if it is not one.
std::optional<Picture> ReadPpm(const std::string& path);

}  // namespace wl
