// SPDX-License-Identifier: MIT
// The library's backend over a Wayland compositor: the connection, the globals it
// offers, its outputs' scales, and the one poll loop over the connection, the key
// repeat timer and libdecor's fd. Start reading at WaylandBackend::Run.
//
// How it is put together: the client libraries are opened when the backend is tried
// (wayland_libraries.h). A window (wayland_window.cpp) is a wl_surface with a toplevel
// role (wayland_toplevel.cpp): a plain xdg_toplevel with the compositor's frame, or
// libdecor's frame where the compositor draws none. OpenWindow makes it and waits for
// its first configure, which brings the scale the form lays itself out by. Painting is
// the form's: the window hands it a free shared-memory buffer of the surface's exact
// size (shm_buffers.cpp, at most three, each busy while the compositor holds it), first
// re-exposing what that buffer missed while the others were shown, and commits the
// damage at most once per frame callback. Buffer and logical pixels are
// surface_scale.h's; keys come through wayland_keyboard.cpp, their repeat timed by
// key_repeat.h.
#include "formkit/errors.h"
#include "formkit/wayland/wayland.h"

#include "fractional-scale-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <libdecor.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace formkit {
namespace wayland {

std::int32_t Globals::LargestScale() const
{
    std::int32_t s = 1;
    for (const auto& o : outputs)
        s = std::max(s, o->scale);
    return s;
}

WaylandWindow* Globals::FindWindow(const wl_surface* surface) const
{
    for (WaylandWindow* w : windows)
        if (w->Surface() == surface)
            return w;
    return nullptr;
}

namespace {

// libwayland's own complaints, which it would print on lines of their own: the last
// one goes into the program's one line instead.
std::string lastLibraryMessage;

void OnLibraryMessage(const char* format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    lastLibraryMessage = text;
    while (!lastLibraryMessage.empty() && std::isspace(static_cast<unsigned char>(lastLibraryMessage.back())))
        lastLibraryMessage.pop_back();
}

// Why the file descriptor WAYLAND_SOCKET holds cannot be a connection to a compositor,
// or "" if it can: it must be a number within the range of file descriptors, and an
// open socket. libwayland would take "4294967299" as 3, and "0" as a connection.
std::string SocketFault(const std::string& text)
{
    if (text.empty())
        return "it is empty, where a file descriptor number belongs";
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return "that is no file descriptor number";
    std::int64_t fd = 0;
    for (const char c : text) {
        fd = fd * 10 + (c - '0');
        if (fd > std::numeric_limits<int>::max())
            return "that number is too large for a file descriptor";
    }
    struct stat st{};
    if (fstat(static_cast<int>(fd), &st) != 0)
        return errno == EBADF ? "file descriptor " + text + " is not open"
                              : "file descriptor " + text + ": " + std::strerror(errno);
    if (!S_ISSOCK(st.st_mode))
        return "file descriptor " + text + " is not a socket";
    return "";
}

// Where the connection is sought, as libwayland seeks it: the socket a launcher handed
// over in WAYLAND_SOCKET, else WAYLAND_DISPLAY's socket (a path, or a name in
// XDG_RUNTIME_DIR; wayland-0 if unset). Sets why when the environment alone rules it out.
std::string ConnectionTarget(std::string& why)
{
    if (const char* socket = std::getenv("WAYLAND_SOCKET")) {
        why = SocketFault(socket);
        return "through WAYLAND_SOCKET=\"" + std::string(socket) + "\"";
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const std::string name = display && *display ? display : "wayland-0";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name.front() == '/')
        return "\"" + name + "\"";
    if (!runtime || !*runtime) {
        why = "XDG_RUNTIME_DIR is not set";
        return "\"" + name + "\"";
    }
    return "\"" + name + "\" (" + std::string(runtime) + "/" + name + ")";
}

// The compositor as a short name for a message: WAYLAND_DISPLAY's, or the socket's.
std::string CompositorName()
{
    if (const char* socket = std::getenv("WAYLAND_SOCKET"))
        return "on WAYLAND_SOCKET=" + std::string(socket);
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return "'" + std::string(display && *display ? display : "wayland-0") + "'";
}

// What went wrong with the connection, on one line.
std::string DescribeConnectionError(wl_display* display)
{
    const int err = wl_display_get_error(display);
    if (err == EPROTO) {
        const wl_interface* iface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &iface, &id);
        return "the Wayland compositor ended the connection: protocol error " + std::to_string(code) + " on " +
               (iface ? iface->name : "an object") + "@" + std::to_string(id) +
               (lastLibraryMessage.empty() ? "" : " (" + lastLibraryMessage + ")");
    }
    return std::string("lost the connection to the Wayland compositor: ") + std::strerror(err ? err : errno);
}

class WaylandBackend final : public Backend {
public:
    WaylandBackend();
    ~WaylandBackend() override;

    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override;
    int Run() override;
    void Quit(int status) override { globals_.quitStatus = status; }

private:
    static const wl_registry_listener kRegistryListener;
    static const xdg_wm_base_listener kWmBaseListener;
    static const wl_seat_listener kSeatListener;
    static const wl_output_listener kOutputListener;
    static void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* iface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name);
    static void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities);
    static void OnSeatName(void*, wl_seat*, const char*) {}
    static void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 const char*, const char*, std::int32_t) {}
    static void OnOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    static void OnOutputDone(void* data, wl_output* output);
    static void OnOutputText(void*, wl_output*, const char*) {}
    static void OnOutputScale(void* data, wl_output* output, std::int32_t factor);

    void Bind(std::uint32_t name, const char* iface, std::uint32_t version);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void Check(int result = 0);
    void AwaitFirstAnswer(const std::string& name);
    void WaitForEvents();

    Globals globals_;
    Keyboard keyboard_;
};

const wl_registry_listener WaylandBackend::kRegistryListener = {OnGlobal, OnGlobalRemove};
const xdg_wm_base_listener WaylandBackend::kWmBaseListener = {OnPing};
const wl_seat_listener WaylandBackend::kSeatListener = {OnSeatCapabilities, OnSeatName};
const wl_output_listener WaylandBackend::kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale,
                                                               OnOutputText, OnOutputText};

WaylandBackend::WaylandBackend() : keyboard_(globals_)
{
    wl_log_set_handler_client(OnLibraryMessage);
    std::string why;
    const std::string target = ConnectionTarget(why);
    const std::string name = CompositorName();  // libwayland unsets WAYLAND_SOCKET once it takes it
    if (why.empty()) {
        errno = 0;
        globals_.display = wl_display_connect(nullptr);
        if (!globals_.display)
            why = errno ? std::strerror(errno) : "libwayland gave no reason";
    }
    if (!globals_.display)
        throw EPlatformError("cannot reach the Wayland compositor " + target + ": " + why);
    globals_.registry = wl_display_get_registry(globals_.display);
    wl_registry_add_listener(globals_.registry, &kRegistryListener, this);
    AwaitFirstAnswer(name);
    // The first round trip lists the globals; the second brings the outputs' scales.
    Check(wl_display_roundtrip(globals_.display));
    Check(wl_display_roundtrip(globals_.display));
    if (!globals_.compositor || !globals_.shm || !globals_.wmBase)
        throw EPlatformError(std::string("the Wayland compositor offers no ") +
                             (!globals_.compositor ? "wl_compositor" : !globals_.shm ? "wl_shm" : "xdg_wm_base"));
}

WaylandBackend::~WaylandBackend()
{
    keyboard_.SeatCapabilities(0);
    if (globals_.decorContext)
        libdecor_unref(globals_.decorContext);
    for (auto& o : globals_.outputs)
        wl_output_destroy(o->proxy);
    if (globals_.seat)
        wl_seat_destroy(globals_.seat);
    if (globals_.fractionalScale)
        wp_fractional_scale_manager_v1_destroy(globals_.fractionalScale);
    if (globals_.viewporter)
        wp_viewporter_destroy(globals_.viewporter);
    if (globals_.decorations)
        zxdg_decoration_manager_v1_destroy(globals_.decorations);
    if (globals_.wmBase)
        xdg_wm_base_destroy(globals_.wmBase);
    if (globals_.shm)
        wl_shm_destroy(globals_.shm);
    if (globals_.compositor)
        wl_compositor_destroy(globals_.compositor);
    wl_registry_destroy(globals_.registry);
    wl_display_flush(globals_.display);
    wl_display_disconnect(globals_.display);
}

void WaylandBackend::OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* iface, std::uint32_t version)
{
    static_cast<WaylandBackend*>(data)->Bind(name, iface, version);
}

template <class T>
T* BindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface& iface, std::uint32_t offered,
              std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, &iface, std::min(offered, wanted)));
}

// Binds the globals the backend uses, each at the highest version it knows.
void WaylandBackend::Bind(std::uint32_t name, const char* iface, std::uint32_t version)
{
    Globals& g = globals_;
    const std::string_view i = iface;
    if (i == wl_compositor_interface.name && !g.compositor) {
        g.compositor = BindGlobal<wl_compositor>(g.registry, name, wl_compositor_interface, version, 4);
    } else if (i == wl_shm_interface.name && !g.shm) {
        g.shm = BindGlobal<wl_shm>(g.registry, name, wl_shm_interface, version, 1);
    } else if (i == xdg_wm_base_interface.name && !g.wmBase) {
        g.wmBase = BindGlobal<xdg_wm_base>(g.registry, name, xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, this);
    } else if (i == zxdg_decoration_manager_v1_interface.name && !g.decorations) {
        g.decorations = BindGlobal<zxdg_decoration_manager_v1>(g.registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (i == wp_viewporter_interface.name && !g.viewporter) {
        g.viewporter = BindGlobal<wp_viewporter>(g.registry, name, wp_viewporter_interface, version, 1);
    } else if (i == wp_fractional_scale_manager_v1_interface.name && !g.fractionalScale) {
        g.fractionalScale = BindGlobal<wp_fractional_scale_manager_v1>(g.registry, name,
                                                                       wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (i == wl_seat_interface.name && !g.seat) {
        g.seat = BindGlobal<wl_seat>(g.registry, name, wl_seat_interface, version, 5);
        g.seatName = name;
        wl_seat_add_listener(g.seat, &kSeatListener, this);
    } else if (i == wl_output_interface.name) {
        AddOutput(name, version);
    }
}

void WaylandBackend::AddOutput(std::uint32_t name, std::uint32_t version)
{
    if (version < 2)
        return;  // no scale before version 2
    auto out = std::make_unique<Output>();
    out->name = name;
    out->proxy = BindGlobal<wl_output>(globals_.registry, name, wl_output_interface, version, 2);
    wl_output_add_listener(out->proxy, &kOutputListener, out.get());
    globals_.outputs.push_back(std::move(out));
}

void WaylandBackend::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandBackend*>(data);
    Globals& g = self->globals_;
    if (g.seat && name == g.seatName) {
        self->keyboard_.SeatCapabilities(0);
        wl_seat_destroy(g.seat);
        g.seat = nullptr;
        return;
    }
    const auto it = std::find_if(g.outputs.begin(), g.outputs.end(), [&](const auto& o) { return o->name == name; });
    if (it == g.outputs.end())
        return;
    wl_output_destroy((*it)->proxy);
    g.outputs.erase(it);
}

void WaylandBackend::OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    static_cast<WaylandBackend*>(data)->keyboard_.SeatCapabilities(capabilities);
}

void WaylandBackend::OnOutputScale(void* data, wl_output*, std::int32_t factor)
{
    static_cast<Output*>(data)->pendingScale = std::max(factor, 1);
}

// An output's changes take effect together, with its done event. A window that is
// open keeps the scale it opened with.
void WaylandBackend::OnOutputDone(void* data, wl_output*)
{
    auto* out = static_cast<Output*>(data);
    out->scale = out->pendingScale;
}

// The window returns configured, at the scale the compositor gave it.
std::unique_ptr<NativeWindow> WaylandBackend::OpenWindow(const WindowSpec& spec, WindowEvents& events)
{
    auto window = std::make_unique<WaylandWindow>(globals_, spec, events);
    Check();
    return window;
}

// A compositor that accepted the connection and never answers would hold the first
// round trip for ever (libwayland has no timeout of its own): the request for the
// globals goes out, and their announcement has a bound to come in.
void WaylandBackend::AwaitFirstAnswer(const std::string& name)
{
    constexpr int kBoundSeconds = 5;
    Check(wl_display_flush(globals_.display));
    pollfd in{wl_display_get_fd(globals_.display), POLLIN, 0};
    int ready;
    while ((ready = poll(&in, 1, kBoundSeconds * 1000)) < 0 && errno == EINTR) {
    }
    if (ready == 0)
        throw EPlatformError("the Wayland compositor " + name + " accepted the connection but did not answer in " +
                             std::to_string(kBoundSeconds) + " s");
}

// A failure a callback noted, or a failed call on the connection, ends the program
// with one line. Without a result only the callbacks' failure is looked for.
void WaylandBackend::Check(int result)
{
    if (!globals_.failure.empty())
        throw EPlatformError(globals_.failure);
    if (result < 0)
        throw EPlatformError(DescribeConnectionError(globals_.display));
}

// Reads what the compositor sent, the repeat timer's news or libdecor's, sleeping until
// one comes; then dispatches it.
void WaylandBackend::WaitForEvents()
{
    wl_display* d = globals_.display;
    while (wl_display_prepare_read(d) != 0)
        Check(wl_display_dispatch_pending(d));
    int flushed;
    while ((flushed = wl_display_flush(d)) < 0 && errno == EAGAIN) {
        pollfd out{wl_display_get_fd(d), POLLOUT, 0};
        poll(&out, 1, -1);
    }
    if (flushed < 0) {
        wl_display_cancel_read(d);
        Check(-1);
    }
    // poll leaves out a negative fd: no timer, no libdecor.
    libdecor* decorContext = globals_.decorContext;
    pollfd fds[3] = {{wl_display_get_fd(d), POLLIN, 0},
                     {keyboard_.TimerFd(), POLLIN, 0},
                     {decorContext ? libdecor_get_fd(decorContext) : -1, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
        wl_display_cancel_read(d);
        if (errno == EINTR)
            return;
        throw EPlatformError(std::string("waiting for the Wayland compositor: ") + std::strerror(errno));
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        Check(wl_display_read_events(d));
    else
        wl_display_cancel_read(d);
    Check(wl_display_dispatch_pending(d));
    if (fds[1].revents & POLLIN)
        keyboard_.OnTimer();
    // libdecor's own events, as its plugin reads them (for some, from this same connection).
    if (fds[2].revents & POLLIN)
        Check(libdecor_dispatch(decorContext, 0));
}

// Dispatches events until Quit. The pending paint waits until the events already read
// have been handled, and for the compositor's frame callback, so a burst of keys is
// presented in few commits, each a state the handlers left.
int WaylandBackend::Run()
{
    while (!globals_.quitStatus) {
        for (WaylandWindow* w : globals_.windows)
            w->PaintPending();
        Check();
        WaitForEvents();
    }
    return *globals_.quitStatus;
}

}  // namespace
}  // namespace wayland

// The client libraries are opened first: a missing one is this backend failing to connect.
std::unique_ptr<Backend> CreateWaylandBackend()
{
    wayland::waylandClient.Load();
    wayland::xkbCommon.Load();
    return std::make_unique<wayland::WaylandBackend>();
}

}  // namespace formkit
