// SPDX-License-Identifier: MIT
// The benchmark's X server and its connection to it: a private Xvfb, and one XCB
// connection that sends XTEST input and reads the screen back. Screen coordinates.
#pragma once

#include "field_picture.h"

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bench {

using model::Intersect;
using model::Offset;
using model::Rect;

double NowUs();               // a monotonic clock in microseconds
void SleepUs(double us);

// Every process the benchmark starts is tracked, so that an interrupted run ends them all.
void TrackChild(pid_t pid);
void ForgetChild(pid_t pid);
void KillTrackedChildren();  // async-signal-safe

// Xvfb on a display of its own choosing (-displayfd), ended with the object.
class XServer {
public:
    XServer(int width, int height, const std::string& logPath);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Name() const { return name_; }  // ":N"
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Screen contents of several rectangles, read in one batch of GetImage requests
// that show the same moment.
class Grab {
public:
    int Count() const { return static_cast<int>(replies_.size()); }
    const std::uint32_t* Pixels(int i) const;
    Rect Area(int i) const { return areas_[static_cast<std::size_t>(i)]; }
    bool Ok() const { return ok_; }

private:
    friend class Connection;
    struct Free { void operator()(xcb_get_image_reply_t* r) const { std::free(r); } };
    std::vector<std::unique_ptr<xcb_get_image_reply_t, Free>> replies_;
    std::vector<Rect> areas_;
    bool ok_ = true;
};

class Connection {
public:
    explicit Connection(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* Raw() { return c_; }
    xcb_window_t Root() const { return root_; }
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }

    Grab Read(std::span<const Rect> areas);   // root-window GetImage, one per area
    Grab Read(Rect area) { return Read(std::span<const Rect>(&area, 1)); }

    std::uint8_t KeycodeOf(std::uint32_t keysym);
    void Key(std::uint8_t keycode, bool down);  // one XTEST fake key event, not flushed
    void Flush();
    void Sync();                                // one round trip

    void AutoRepeat(bool on);
    std::vector<xcb_window_t> TopLevels();      // children of the root that are mapped
    Rect Geometry(xcb_window_t w);              // the window's client area on the screen
    void Focus(xcb_window_t w);                 // input focus and pointer into w
    void Click(int x, int y);                   // an XTEST left click at a screen point
    void Configure(xcb_window_t w, Rect r);
    pid_t ClientPid(xcb_window_t w);            // the process owning w, by X-Resource; 0 if unknown
    std::vector<std::uint32_t> ClientsOf(pid_t pid);  // a resource of every connection that process holds

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    int screenW_ = 0, screenH_ = 0;
    std::vector<xcb_keysym_t> keymap_;
    int minKeycode_ = 0, perCode_ = 0;
};

}  // namespace bench
