// SPDX-License-Identifier: MIT
#include "tiny_compositor.h"

#include "xdg-decoration-server-protocol.h"
#include "xdg-shell-server-protocol.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace wl {

// Runs a Wayland server loop on its own thread. A client binding a global reaches one of the Bind
// functions, which creates the object through Make; Make installs Accept as its dispatcher and
// hands on the same State pointer as user data. Accept in turn creates child objects through Make,
// so State reaches every object made this way. The test's thread builds and tears down the display
// around the loop's life, and meanwhile shares only the atomic count with it.
struct TinyCompositor::State {
    Keymap keymap;
    bool closesEachToplevel = false;
    std::atomic<int> keymapsSent{0};
};

namespace {

int Accept(const void*, void* target, std::uint32_t opcode, const wl_message* message, wl_argument* args);

// A file holding the keymap's text, for the keymap event.
int KeymapFile(const std::string& text)
{
    // A short write counts as failure, so a caller gets either the whole text or -1.
    const int fd = memfd_create("tiny-compositor-keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendKeymap(wl_resource* keyboard, TinyCompositor::State& state)
{
    const int fd = KeymapFile(state.keymap.text);
    if (fd < 0)
        return;
    // The size sent is the test's claim, not text.size(), so the two may differ.
    wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, state.keymap.size);
    // libwayland duplicates the descriptor when it queues the event, so this copy is ours to
    // close.
    close(fd);
    ++state.keymapsSent;
}

wl_resource* Make(wl_client* client, const wl_interface* iface, int version, std::uint32_t id, void* data)
{
    wl_resource* r = wl_resource_create(client, iface, version, id);
    if (r)
        wl_resource_set_dispatcher(r, Accept, nullptr, data, nullptr);
    return r;
}

// Every request: the objects it makes are made, a destructor destroys, the file
// descriptors it passes are closed; a seat's new keyboard gets the test's keymap, and a
// new toplevel its close request if the test asked for that.
int Accept(const void*, void* target, std::uint32_t, const wl_message* message, wl_argument* args)
{
    auto* resource = static_cast<wl_resource*>(target);
    wl_client* client = wl_resource_get_client(resource);
    void* data = wl_resource_get_user_data(resource);
    int arg = 0;
    // Version digits and '?' in a signature take no argument, so arg advances only on type
    // letters: "?oii" has three arguments, 0 to 2.
    for (const char* sig = message->signature; *sig; ++sig) {
        if (*sig == '?' || std::isdigit(static_cast<unsigned char>(*sig)))
            continue;
        // A new id without an interface in types gives Make nothing to create.
        if (*sig == 'n' && message->types[arg]) {
            wl_resource* made = Make(client, message->types[arg], wl_resource_get_version(resource), args[arg].n, data);
            auto& state = *static_cast<TinyCompositor::State*>(data);
            if (made && std::strcmp(message->types[arg]->name, "wl_keyboard") == 0)
                SendKeymap(made, state);
            if (made && state.closesEachToplevel && std::strcmp(message->types[arg]->name, "xdg_toplevel") == 0)
                xdg_toplevel_send_close(made);
        } else if (*sig == 'h') {
            // A received descriptor belongs to the dispatcher and would leak if left open.
            close(args[arg].h);
        }
        ++arg;
    }
    // Destroyed last, because the loop above still uses the resource.
    if (std::strcmp(message->name, "destroy") == 0 || std::strcmp(message->name, "release") == 0)
        wl_resource_destroy(resource);
    return 0;
}

// A bind callback is not told its interface, so each global needs a small function naming its own.
void BindAny(wl_client* client, void* data, std::uint32_t version, std::uint32_t id, const wl_interface* iface)
{
    Make(client, iface, static_cast<int>(version), id, data);
}

void BindCompositor(wl_client* c, void* d, std::uint32_t v, std::uint32_t id) { BindAny(c, d, v, id, &wl_compositor_interface); }
void BindWmBase(wl_client* c, void* d, std::uint32_t v, std::uint32_t id) { BindAny(c, d, v, id, &xdg_wm_base_interface); }
void BindDecorations(wl_client* c, void* d, std::uint32_t v, std::uint32_t id)
{
    BindAny(c, d, v, id, &zxdg_decoration_manager_v1_interface);
}

void BindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* seat = Make(client, &wl_seat_interface, static_cast<int>(version), id, data);
    if (!seat)
        return;
    wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_KEYBOARD);
    // A client bound at a version before the name event must not be sent it.
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(seat, "seat0");
}

}  // namespace

TinyCompositor::TinyCompositor(Keymap keymap, bool closesEachToplevel)
    : state_(new State{std::move(keymap), closesEachToplevel})
{
    char dirTemplate[] = "/tmp/ostrevan-tiny-XXXXXX";
    if (!mkdtemp(dirTemplate))
        throw std::runtime_error("cannot make the tiny compositor's runtime directory");
    runtimeDir_ = dirTemplate;
    socket_ = runtimeDir_ + "/wayland-tiny";
    // The socket is bound here because wl_display_add_socket would place it by this process's own
    // XDG_RUNTIME_DIR.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0)
        throw std::runtime_error("the tiny compositor cannot listen on " + socket_);
    display_ = wl_display_create();
    if (!display_ || wl_display_add_socket_fd(display_, listener) != 0)
        throw std::runtime_error("the tiny compositor cannot serve on " + socket_);
    // libwayland serves wl_shm itself; its requests do not pass through Accept.
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, state_, BindCompositor);
    wl_global_create(display_, &xdg_wm_base_interface, 1, state_, BindWmBase);
    wl_global_create(display_, &zxdg_decoration_manager_v1_interface, 1, state_, BindDecorations);
    wl_global_create(display_, &wl_seat_interface, 5, state_, BindSeat);
    // Started last: the display is not thread-safe, so the globals must exist before the loop
    // runs.
    thread_ = std::thread([d = display_] { wl_display_run(d); });
}

TinyCompositor::~TinyCompositor()
{
    if (thread_.joinable()) {
        // The loop must have ended before the display it uses is taken apart.
        wl_display_terminate(display_);
        thread_.join();
    }
    if (display_) {
        // wl_display_destroy does not destroy the clients, so they go first.
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    // Globals and resources point to State, so it outlives the display.
    delete state_;
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

std::vector<std::pair<std::string, std::string>> TinyCompositor::ClientEnvironment() const
{
    // The display name is relative to the runtime directory and must match the socket's file name
    // set in the constructor.
    return {{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", "wayland-tiny"}};
}

int TinyCompositor::KeymapsSent() const { return state_->keymapsSent; }

}  // namespace wl
