// SPDX-License-Identifier: MIT
// What the Wayland backend's files share, and nothing outside formkit/wayland/ includes:
// the compositor's globals, the outputs, the keyboard and the window. Start reading
// at WaylandBackend::Run in wayland_backend.cpp.
#pragma once

#include "formkit/backend.h"
#include "formkit/wayland/key_repeat.h"
#include "formkit/wayland/shm_buffers.h"
#include "formkit/wayland/surface_scale.h"
#include "formkit/wayland/wayland_libraries.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_surface_listener;
struct xdg_toplevel_listener;
struct zxdg_toplevel_decoration_v1_listener;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_fractional_scale_v1_listener;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;
struct libdecor_frame_interface;

namespace formkit::wayland {

class WaylandWindow;

inline constexpr const char* kAppId = "org.ostrevan.Ostrevan";

struct Output {
    wl_output* proxy = nullptr;
    std::uint32_t name = 0;
    std::int32_t scale = 1;
    std::int32_t pendingScale = 1;  // takes effect with the output's done event
};

// What the compositor offers, bound at start. Optional ones stay null where it has none.
struct Globals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seatName = 0;
    std::vector<std::unique_ptr<Output>> outputs;
    // Client-side frames, made only when the compositor draws none.
    libdecor* decorContext = nullptr;
    bool decorDraws = false;  // libdecor found a plugin to draw its frames with
    // Why libdecor cannot be opened here ("" when it can): the compositor's frame, if it
    // offers one, or none then. Tried the first time a frame is wanted.
    std::optional<std::string> noDecor;
    // A failure seen inside a protocol callback, reported once back in the loop.
    std::string failure;
    // The open windows; each adds and removes itself.
    std::vector<WaylandWindow*> windows;
    // The status to end with, once the program asked to end.
    std::optional<int> quitStatus;

    // The largest scale of all outputs: a window's scale where the compositor tells
    // none of its own before the window shows.
    std::int32_t LargestScale() const;
    WaylandWindow* FindWindow(const wl_surface* surface) const;
};

// The seat's keyboard: keymap, modifier state and the repeat of a held key.
class Keyboard {
public:
    explicit Keyboard(Globals& globals);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The seat gained or lost its keyboard.
    void SeatCapabilities(std::uint32_t capabilities);
    // The timer that makes a held key's repeats, for the poll loop.
    int TimerFd() const { return timerFd_; }
    void OnTimer();

private:
    static const wl_keyboard_listener kListener;
    static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size);
    static void OnEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array* keys);
    static void OnLeave(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface);
    static void OnKey(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key, std::uint32_t state);
    static void OnModifiers(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t depressed, std::uint32_t latched,
                            std::uint32_t locked, std::uint32_t group);
    static void OnRepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay);

    bool EnsureKeymap();
    void LoadKeymap(int fd, std::uint32_t size);
    void DropKeymap();
    std::uint32_t SymbolWith(std::uint32_t code, std::uint32_t mods, std::uint32_t layout);
    void Deliver(std::uint32_t keycode);
    void SetTimer(const std::optional<RepeatTimer>& timer);
    void Release();

    Globals& globals_;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    // The compositor's last keymap, until a key needs it compiled, and the modifiers
    // sent meanwhile.
    int pendingKeymap_ = -1;
    std::uint32_t pendingKeymapSize_ = 0;
    struct PendingModifiers {
        bool set = false;
        std::uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
    } pendingMods_;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;   // as the compositor's modifiers events leave it
    xkb_state* lookup_ = nullptr;  // a scratch state for looking symbols up
    wl_surface* focus_ = nullptr;  // the surface the keys go to, if any
    KeyRepeat repeat_;
    int timerFd_ = -1;
};

// The window's toplevel role and its frame (wayland_toplevel.cpp): a plain xdg_toplevel
// asking for the compositor's frame where the compositor can draw one; libdecor's, which
// draws a frame whenever the compositor says the client should, where it draws none or
// once it tells the window to draw its own. Either way the window hears of each
// configure's size and of the close request.
class Toplevel {
public:
    Toplevel(Globals& globals, WaylandWindow& window, const std::string& title);
    ~Toplevel();
    Toplevel(const Toplevel&) = delete;
    Toplevel& operator=(const Toplevel&) = delete;

    // How far libdecor's frame reaches beyond the content, in logical pixels: its title
    // bar above and its side borders, which it reports on the left and draws alike on
    // the right. None where the compositor draws the frame (it does not say how big).
    TFrame Extents() const;
    void SetTitle(const std::string& title);
    // The content has a new logical size: libdecor's frame follows it.
    void ContentResized(TSize logical);
    // The compositor told the plain toplevel to draw its frame: the window calls
    // TakeFrame, outside the dispatch, and draws its picture again once configured.
    bool FrameWanted() const { return frameWanted_; }
    void TakeFrame();

private:
    static const xdg_surface_listener kXdgSurfaceListener;
    static const xdg_toplevel_listener kToplevelListener;
    static const zxdg_toplevel_decoration_v1_listener kDecorationListener;
    static libdecor_frame_interface kDecorFrameInterface;
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*);
    static void OnToplevelClose(void* data, xdg_toplevel*);
    static void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
    static void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static void OnDecorationMode(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode);
    static void OnDecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void OnDecorClose(libdecor_frame* frame, void* data);
    static void OnDecorCommit(libdecor_frame* frame, void* data);
    static void OnDecorDismissPopup(libdecor_frame*, const char*, void*) {}

    void MakePlain();
    void MakeDecorated();
    bool CanDrawFrame();
    void Destroy();

    Globals& globals_;
    WaylandWindow& window_;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    libdecor_frame* decor_ = nullptr;  // libdecor's frame, which then owns the toplevel
    TSize pendingLogical_;             // from the toplevel's configure, until the surface's
    bool held_ = false;                // the last configure's state: maximised, fullscreen or tiled
    bool clientSide_ = false;          // the plain toplevel's decoration mode
    bool frameWanted_ = false;
    std::string title_;
};

class WaylandWindow final : public NativeWindow {
public:
    // The largest client side the window takes, in buffer pixels (as on X11).
    static constexpr std::int32_t kMaxSide = 32767;

    // Makes the surface and its toplevel and waits for the first configure, which
    // brings the compositor's preferred scale for the surface where it has one: the
    // scale is known, and kept, before the form lays itself out.
    WaylandWindow(Globals& globals, const WindowSpec& spec, WindowEvents& events);
    ~WaylandWindow() override;

    int Dpi() const override { return scale_.Dpi(); }
    TFrame Frame() const override;
    TSize SetClientSize(TSize client) override;
    void SetPosition(std::int32_t, std::int32_t) override {}  // Wayland lets no client place its window
    void SetCaption(const std::string& caption) override;
    void Invalidate() override { needsPaint_ = true; }
    void Show() override;

    wl_surface* Surface() const { return surface_; }
    TSize SurfaceSize() const;  // logical
    void KeyDown(Word key, TShiftState shift) { events_.KeyDown(key, shift); }
    // Paints and commits whatever the form has damaged, when the compositor is ready.
    void PaintPending();
    // The toplevel's news: a configure (its logical size, 0x0 for "you choose"; held
    // while the compositor holds the window at its size: maximised, fullscreen or
    // tiled), which the toplevel has acknowledged, and a close request.
    void Configured(TSize logical, bool held);
    void CloseRequested();

private:
    void Destroy();
    void AwaitFirstConfigure();
    void TakeFrame();
    // The whole client area must be drawn again.
    void ExposeAll() { events_.Exposed({0, 0, client_.Width, client_.Height}); }
    void ContentResized();
    void Commit(ShmBuffer& b, std::span<const TRect> damage);
    void Stall(const std::string& why);
    TSize BufferSize() const;  // what is attached: the client, rounded up to whole logical pixels
    static TSize Limited(TSize client);  // each side within 1 to kMaxSide
    void ApplyScale();
    static const wl_callback_listener kRedrawListener;
    static const wp_fractional_scale_v1_listener kFractionalListener;
    static void OnRedrawDue(void* data, wl_callback* callback, std::uint32_t time);
    static void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale);

    Globals& globals_;
    WindowEvents& events_;
    wl_surface* surface_ = nullptr;
    std::unique_ptr<Toplevel> toplevel_;
    SurfaceBuffers buffers_;
    // The compositor's cue for the next picture (wl_surface.frame), while one is awaited.
    wl_callback* redrawCallback_ = nullptr;

    TSize client_;  // buffer pixels
    // While the compositor holds the window at a size: the size the window had before,
    // its own or the user's, to go back to when it lets go.
    bool held_ = false;
    TSize ownClient_;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;  // while the window opens
    SurfaceScale scale_;
    std::int32_t appliedScale_ = 0;  // what the surface was last told
    TSize appliedLogical_;

    bool configured_ = false;
    bool shown_ = false;
    bool needsPaint_ = false;
    bool ackPending_ = false;  // a configure was acknowledged and wants a commit
    bool stalled_ = false;     // no buffer of the size could be had: wait for another size
};

}  // namespace formkit::wayland
