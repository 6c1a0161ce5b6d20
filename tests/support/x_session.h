// SPDX-License-Identifier: MIT
// A private X server for one test (Xvfb on a display of its own), an optional
// window manager on it (openbox, with the tests' own configuration), and the
// test's own connection to it: finding the program's window, reading its
// properties and pixels, and typing on the keyboard through XTEST.
#pragma once

#include "child_process.h"
#include "modifiers.h"
#include "field_picture.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;  // Xlib's Display: kept out of this header, whose users include gtest

namespace e2e {

using namespace std::chrono_literals;

using Window = unsigned long;  // an X window id (XID)
using model::Picture;
using model::Rgb;

// How a test's Xvfb is set up: its one screen ("WxHxDepth"), further arguments
// (such as "-cc 5" for another default visual class), and a limit on its address
// space in KiB (0: none), for a server that runs out of memory.
struct XServerOptions {
    std::string screen = "1280x1024x24";
    std::vector<std::string> extraArgs;
    long addressSpaceKib = 0;
};

// Xvfb with one screen, no TCP; it picks a free display itself.
class XServer {
public:
    explicit XServer(const std::string& logPath, const XServerOptions& options = {});
    const std::string& DisplayName() const { return display_; }
    ChildProcess& Process() { return process_; }

private:
    ChildProcess process_;
    std::string display_;
};

// openbox with the given configuration; ready once it announces itself on the root window.
class WindowManager {
public:
    // Throws std::runtime_error if the manager does not come up.
    WindowManager(class XClient& client, const std::string& display, const std::string& rcPath,
                  const std::string& home, const std::string& logPath);
    ChildProcess& Process() { return process_; }

private:
    ChildProcess process_;
};

struct ScreenRect {
    int x = 0;  // root coordinates
    int y = 0;
    int width = 0;
    int height = 0;
};

// The test's own connection to the server.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    _XDisplay* Dpy() const { return dpy_; }
    Window Root() const;

    // The first window, walking the whole tree, whose _NET_WM_NAME or WM_NAME is name.
    std::optional<Window> FindWindowNamed(const std::string& name);
    bool IsShowing(Window w);
    // The text properties, exactly as stored, and their type.
    std::optional<std::string> StringProperty(Window w, const char* property, std::string* type = nullptr);
    // WM_CLASS as (res_name, res_class).
    std::optional<std::pair<std::string, std::string>> WmClass(Window w);
    std::optional<std::vector<long>> CardinalProperty(Window w, const char* property);
    // The window's inside (no border) in root coordinates.
    std::optional<ScreenRect> RectOnScreen(Window w);
    // The window's ancestor that is a child of the root (itself if there is no frame).
    Window TopLevel(Window w);
    // Where a child of the root has its outer top-left corner (its border included).
    std::optional<std::pair<int, int>> OuterCorner(Window topLevel);
    bool HasWindowManager();
    // True once a window mapped now gets a frame: the manager has finished starting.
    bool ManagerFramesNewWindows(std::chrono::milliseconds timeout);

    // Gives w the keyboard focus (through the manager if there is one) and puts the
    // pointer over it; true once the server reports the focus on w.
    bool Focus(Window w, std::chrono::milliseconds timeout);
    Window FocusedWindow();
    void MovePointer(int x, int y);
    // Presses the left button at (x, y), moves the pointer by (dx, dy) in small
    // steps as a hand would, and lets go.
    void DragPointer(int x, int y, int dx, int dy);

    // A press and release of the key, with the modifiers pressed before and released after.
    void Tap(unsigned long keysym, unsigned modifiers = kNoModifier);
    // A press and release of the key with this keycode, whatever symbol it carries now.
    void TapKeycode(unsigned keycode);
    // Locks the keyboard's layout group (0 is the first), as a layout switcher does;
    // true once the server reports it locked.
    bool LockGroup(int group);
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    bool HasKey(unsigned long keysym);
    // Server-side auto-repeat of held keys: first repeat after delay, then one every interval.
    void SetAutoRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval);

    // The client area's pixels, or nothing if the window is gone or changed size
    // meanwhile; part (in the window's coordinates) reads only that much of it. The
    // colours are what the screen shows: through the window's colormap unless its
    // visual is TrueColor.
    std::optional<Picture> Grab(Window w, const ScreenRect* part = nullptr);
    // How many bits the window's visual gives each colour channel (red, green, blue).
    std::optional<std::array<int, 3>> ChannelBits(Window w);

    // As a window manager or a user would: ask for a new client size, and wait for it.
    bool ResizeClient(Window w, int width, int height, std::chrono::milliseconds timeout);
    // A black window of the test's own over the rectangle (no manager frames it),
    // and its end, which leaves the window under it to repaint what it uncovers.
    Window MapCover(const ScreenRect& r);
    void DestroyCover(Window cover);
    void SendDeleteWindow(Window w);                           // WM_PROTOCOLS / WM_DELETE_WINDOW
    void DestroyWindow(Window w);                              // as any other client may
    void RequestClose(Window w);                               // _NET_CLOSE_WINDOW to the manager
    void RequestMaximized(Window w, bool maximized);           // _NET_WM_STATE to the manager

    void Sync();

private:
    unsigned KeyCodeOf(unsigned long keysym);
    void SendToRoot(Window w, const char* message, const std::array<long, 5>& data);

    _XDisplay* dpy_ = nullptr;
};

// Polls until pred() is true or the timeout passes; gives pred()'s last answer.
template <typename Pred>
bool WaitUntil(std::chrono::milliseconds timeout, Pred pred, std::chrono::milliseconds every = 10ms)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
}

// A display name (":N") that no local server listens on, counting down from the top
// of the numbers servers take.
std::string DisplayWithNoServer();

// Waits until the program shows a viewable window of this name: nothing if the
// program ends first or the time runs out.
std::optional<Window> WaitForWindow(XClient& x, ChildProcess& program, const std::string& name,
                                    std::chrono::milliseconds timeout);

}  // namespace e2e
