// SPDX-License-Identifier: MIT
// The Wayland benchmark's probe: one client of the compositor that types through a
// virtual keyboard of its own (zwp_virtual_keyboard_v1) and reads the screen through
// screencopy (zwlr_screencopy_v1), both spoken in-process, so that no helper process
// starts between a key and its picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct wl_display;

namespace bench {

// Output pixels as 0x00RRGGBB, row by row.
struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

class WaylandProbe {
public:
    // Connects to the compositor named by the environment (WAYLAND_DISPLAY); throws
    // std::runtime_error if it cannot, or if it offers no virtual keyboard or screencopy.
    WaylandProbe();
    ~WaylandProbe();
    WaylandProbe(const WaylandProbe&) = delete;
    WaylandProbe& operator=(const WaylandProbe&) = delete;

    // An evdev key code (KEY_LEFT = 105 ...) going down or up; sent at once.
    void Key(std::uint32_t evdevCode, bool pressed);
    // Sends what is queued without waiting.
    void Flush();
    // The output's pixels inside the rectangle (logical coordinates at scale 1),
    // copied at the compositor's next frame; nothing if the copy failed.
    std::optional<Capture> Grab(int x, int y, int width, int height);

private:
    struct State;
    State* s_;
};

}  // namespace bench
