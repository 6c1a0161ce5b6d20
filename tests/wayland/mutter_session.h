// SPDX-License-Identifier: MIT
// A private mutter (GNOME's compositor) for one test, headless with one virtual monitor,
// with its own D-Bus session bus, HOME, XDG folders, runtime directory and settings
// (GSettings' keyfile backend), and its own PipeWire and WirePlumber, each ended by its
// pid or removed with the session. The test acts on it as a user would: keys and the
// pointer through mutter's RemoteDesktop D-Bus interface, pixels through its ScreenCast
// interface (a PipeWire stream of the monitor, one frame read through GStreamer), the
// scale through DisplayConfig. mutter offers no
// server-side frames, so the program's window wears libdecor's.
#pragma once

#include "session_bus.h"
#include "sway_session.h"  // the modifier bits, OnPath

#include "child_process.h"
#include "field_picture.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wl {

// The Super key held around a key, beside the screen tests' modifier bits.
inline constexpr unsigned kSuper = 64;

// Why mutter cannot run here, or "" when it can.
std::string MutterUnavailableReason();

class MutterSession {
public:
    // Starts mutter with an 800x600 monitor and waits for its socket and its D-Bus
    // interfaces. With gnomeBindings false, GNOME's key bindings that take arrows with
    // Ctrl and Alt (switching and moving to workspaces) are cleared in the session's
    // settings; with true they are GNOME's defaults. With fractional, GNOME's fractional
    // scaling is on, on a 1200x900 monitor (which offers 1, 1.25 and 1.5). Throws
    // std::runtime_error.
    MutterSession(const std::string& logDir, bool gnomeBindings = false, bool fractional = false);
    ~MutterSession();
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    static std::vector<std::string> ClientUnsetEnvironment() { return {"DISPLAY", "WAYLAND_SOCKET"}; }
    e2e::ChildProcess& Compositor() { return mutter_; }
    std::string Log() const;

    // The whole monitor, one frame of the screen cast; nothing if none comes.
    std::optional<model::Picture> Screenshot();
    // Sets the monitor's scale while mutter runs (DisplayConfig's ApplyMonitorsConfig).
    bool SetScale(const std::string& scale, std::string* why);

    bool Type(const std::vector<std::pair<std::string, unsigned>>& keys);
    bool Tap(const std::string& keysym, unsigned mods = 0) { return Type({{keysym, mods}}); }
    // The key held for the given time (this call returns after the release).
    bool Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held);
    // Presses the pointer's left button at (x, y) on the monitor, moves it by (dx, dy)
    // and releases it.
    bool Drag(int x, int y, int dx, int dy);

private:
    void StartCast();
    bool Key(std::uint32_t code, bool pressed);
    std::vector<std::uint32_t> ModifierCodes(unsigned mods) const;

    SessionHome home_;  // first made, last gone: the folder, the runtime directory and the bus
    std::string dir_;
    std::string logDir_;
    std::string runtimeDir_;
    std::vector<std::pair<std::string, std::string>> environment_;
    e2e::ChildProcess pipewire_;
    e2e::ChildProcess wireplumber_;
    e2e::ChildProcess mutter_;
    std::unique_ptr<BusClient> client_;
    int width_ = 800;
    int height_ = 600;
    std::string remoteDesktop_;  // the RemoteDesktop session's object path
    std::string pointerStream_;  // the stream of its own screen cast, for the pointer
    std::string cast_;           // the ScreenCast session's object path
    std::uint32_t node_ = 0;     // its PipeWire node
    int shots_ = 0;
};

}  // namespace wl
