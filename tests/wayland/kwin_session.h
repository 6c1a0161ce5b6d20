// SPDX-License-Identifier: MIT
// A private KWin for one test, on its virtual backend: a copy of kwin_wayland (the
// installed one carries a file capability that a container may not grant), with its
// own D-Bus session bus, HOME, XDG folders and runtime directory, each ended or
// removed with the session. The test acts on it as a user would: keys through KWin's
// fake-input protocol (kwin_fake_keys), pixels through its ScreenShot2 D-Bus interface,
// windows through its scripting interface, the scale through kscreen-doctor.
#pragma once

#include "session_bus.h"
#include "sway_session.h"  // Rect, the modifier bits, OnPath

#include "child_process.h"
#include "field_picture.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wl {

// The active window as KWin's scripting sees it, in logical pixels.
struct KWinView {
    std::string appId;  // its resourceClass
    std::string title;
    Rect frame;         // decoration included
    Rect client;        // the surface
};

// The evdev code of the key that types the keysym (by its name) on a US keyboard, the
// default layout of KWin and mutter, at its first or second level; 0 if none does.
std::uint32_t EvdevCode(const std::string& keysymName);

// Why KWin cannot run here, or "" when it can.
std::string KWinUnavailableReason();

class KWinSession {
public:
    // Starts KWin with an 800x600 output at the given scale ("1", "1.25", ...) and waits
    // for its socket and its D-Bus interfaces. Logs go into logDir. Throws std::runtime_error.
    KWinSession(const std::string& logDir, const std::string& scale = "1");
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    static std::vector<std::string> ClientUnsetEnvironment() { return {"DISPLAY", "WAYLAND_SOCKET"}; }
    e2e::ChildProcess& Compositor() { return kwin_; }
    std::string Log() const;

    // The active window, or nothing if there is none (or KWin does not answer).
    std::optional<KWinView> ActiveView();
    // Waits until a window of that app id is active and in the same place on two looks.
    std::optional<KWinView> WaitForView(const std::string& appId, e2e::ChildProcess& client,
                                        std::chrono::milliseconds timeout);
    // The active window's client area, without the frame: in the output's pixels
    // (native), with margin logical pixels of the output around it, or as KWin draws
    // the window at scale 1. Nothing if it cannot be read.
    std::optional<model::Picture> GrabActive(bool native = true, int margin = 0);
    // Resizes the active window so that its client area is width x height (logical).
    bool ResizeClient(int width, int height, std::chrono::milliseconds timeout);
    // Moves the active window so that its client area starts on a whole output pixel.
    bool PlaceOnWholePixels();
    // Asks the active window to close, as its frame's close button does.
    bool CloseActive();
    // Changes the output's scale while it runs, through kscreen-doctor.
    bool SetScale(const std::string& scale, std::string* why);

    // Presses and releases of keys named by their keysyms, the modifier keys pressed
    // before each and released after, as a keyboard sends them.
    bool Type(const std::vector<std::pair<std::string, unsigned>>& keys);
    bool Tap(const std::string& keysym, unsigned mods = 0) { return Type({{keysym, mods}}); }
    // The key held for the given time, in the background; the process ends on release.
    e2e::ChildProcess Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held);

private:
    // Runs a script in KWin; gives what it printed after its marker, or nothing.
    std::optional<std::string> RunScript(const std::string& body);
    e2e::ChildProcess StartTyping(const std::vector<std::string>& args);
    void AddKeyArguments(std::vector<std::string>& args, const std::string& keysym, unsigned mods,
                         std::chrono::milliseconds held);

    SessionHome home_;  // first made, last gone: the folder, the runtime directory and the bus
    std::string dir_;
    std::string logDir_;
    std::string runtimeDir_;
    std::string socket_;
    std::string scale_;
    int scripts_ = 0;
    int typists_ = 0;
    e2e::ChildProcess kwin_;
    std::unique_ptr<BusClient> client_;
};

}  // namespace wl
