// SPDX-License-Identifier: MIT
// A very small Wayland compositor of the tests' own, made with libwayland-server, for
// what no real compositor will send: it offers the globals the program needs to start
// (wl_compositor, wl_shm, xdg_wm_base, the decoration manager) and a seat with a
// keyboard whose keymap the test chooses, the size it claims included. Every request
// is accepted and answered with nothing (objects are made and destroyed as asked), so
// a client waits for a configure that never comes: enough to watch what it does with
// the keyboard's events, or, where the test asks, with a close request sent to each new
// toplevel before any configure. It runs on a thread of its own, on a socket in a
// private runtime directory.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct wl_display;

namespace wl {

struct Keymap {
    std::string text;        // what the file holds
    std::uint32_t size = 0;  // the size the keymap event claims
};

class TinyCompositor {
public:
    // Starts serving; throws std::runtime_error if it cannot.
    explicit TinyCompositor(Keymap keymap, bool closesEachToplevel = false);
    ~TinyCompositor();
    TinyCompositor(const TinyCompositor&) = delete;
    TinyCompositor& operator=(const TinyCompositor&) = delete;

    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    // How many keymap events it has sent.
    int KeymapsSent() const;

    // The wl_display's own data (the keymap, the count), for its callbacks.
    struct State;

private:
    std::string runtimeDir_;
    std::string socket_;
    wl_display* display_ = nullptr;
    State* state_ = nullptr;
    std::thread thread_;
};

}  // namespace wl
