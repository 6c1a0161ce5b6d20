// SPDX-License-Identifier: MIT
// The window's toplevel role and its frame. Where the compositor offers to say which
// side draws the frame (zxdg_decoration_manager_v1: sway, KDE) the window starts as a
// plain xdg_toplevel asking for the compositor's frame, and libdecor, with the plugin
// and the drawing libraries it pulls in, is not even opened while the compositor draws
// one. Where it offers no frame (weston, GNOME), and whenever it tells the window to
// draw its own (cage; sway after "border csd"), libdecor owns the toplevel: it draws
// its frame and follows the compositor's decoration mode at every configure from then
// on. A toplevel cannot change owners, so that switch makes the toplevel again on the
// same surface. Without libdecor the window stays a plain toplevel, and has no frame
// where the compositor draws none; libdecor without a plugin draws none either.
#include "formkit/errors.h"
#include "formkit/wayland/wayland.h"

#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <dlfcn.h>
#include <libdecor.h>
#include <link.h>

#include <algorithm>
#include <cstdio>

namespace formkit::wayland {

namespace {

// Whether libdecor loaded a plugin to draw frames with: it keeps the one it chose
// loaded. Where it found none it says so itself and draws no frame, and libdecor 0.1's
// stand-in then faults when asked how far its frame reaches.
bool DecorLoadedAPlugin()
{
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (void* object = *info->dlpi_name ? dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr) {
                *static_cast<bool*>(data) |= dlsym(object, "libdecor_plugin_description") != nullptr;
                dlclose(object);
            }
            return 0;
        },
        &loaded);
    return loaded;
}

// libdecor reports its failures without saying for which context: there is one.
Globals* decorGlobals = nullptr;

void OnDecorError(libdecor*, libdecor_error, const char* message)
{
    if (decorGlobals && decorGlobals->failure.empty())
        decorGlobals->failure = std::string("the window's frame failed: ") + (message ? message : "no reason given");
}

libdecor_interface kDecorInterface = {OnDecorError, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr};

// Tells libdecor's frame the content's logical size, answering the configuration when
// there is one.
void CommitFrame(libdecor_frame* frame, TSize logical, libdecor_configuration* configuration)
{
    libdecor_state* state = libdecor_state_new(logical.Width, logical.Height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
}

}  // namespace

const xdg_surface_listener Toplevel::kXdgSurfaceListener = {OnSurfaceConfigure};
const xdg_toplevel_listener Toplevel::kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                           OnToplevelCapabilities};
const zxdg_toplevel_decoration_v1_listener Toplevel::kDecorationListener = {OnDecorationMode};
libdecor_frame_interface Toplevel::kDecorFrameInterface = {
    OnDecorConfigure, OnDecorClose, OnDecorCommit, OnDecorDismissPopup, nullptr, nullptr, nullptr,
    nullptr,          nullptr,      nullptr,       nullptr,             nullptr, nullptr, nullptr};

Toplevel::Toplevel(Globals& globals, WaylandWindow& window, const std::string& title)
    : globals_(globals), window_(window), title_(title)
{
    try {
        if (globals_.decorations || !CanDrawFrame())
            MakePlain();
        else
            MakeDecorated();
    } catch (...) {
        Destroy();
        throw;
    }
}

// Whether libdecor can be opened here; the first time it cannot, one line says why the
// window has no frame. Asked only once a frame is wanted of the window. libdecor finds
// its own plugins, and where it has none it says so itself and draws no frame.
bool Toplevel::CanDrawFrame()
{
    if (!globals_.noDecor) {
        try {
            decor.Load();
            globals_.noDecor = "";
        } catch (const EPlatformError& e) {
            globals_.noDecor = e.what();
            std::fprintf(stderr, "%s: the window has no frame: %s\n", ProgramName().c_str(), e.what());
        }
    }
    return globals_.noDecor->empty();
}

// The compositor told the plain toplevel to draw its own frame: libdecor takes the
// surface over with a toplevel of its own. The old one goes first, and the surface's
// picture with it, since a surface with a buffer cannot be given a new toplevel; the
// window draws its picture again at libdecor's first configure.
void Toplevel::TakeFrame()
{
    frameWanted_ = false;
    Destroy();
    wl_surface* surface = window_.Surface();
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    MakeDecorated();
}

Toplevel::~Toplevel() { Destroy(); }

void Toplevel::Destroy()
{
    if (decoration_)
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (decor_)
        libdecor_frame_unref(decor_);
    decoration_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    decor_ = nullptr;
}

// A toplevel with the compositor's own frame, where it draws one.
void Toplevel::MakePlain()
{
    wl_surface* surface = window_.Surface();
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals_.wmBase, surface);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_app_id(toplevel_, kAppId);
    xdg_toplevel_set_title(toplevel_, title_.c_str());
    if (globals_.decorations) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(globals_.decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface);
}

// A toplevel inside libdecor's frame: title, resize borders and the window buttons.
void Toplevel::MakeDecorated()
{
    if (!globals_.decorContext) {
        decorGlobals = &globals_;
        globals_.decorContext = libdecor_new(globals_.display, &kDecorInterface);
        globals_.decorDraws = globals_.decorContext && DecorLoadedAPlugin();
    }
    if (!globals_.decorContext)
        throw EPlatformError("cannot draw the window's frame: libdecor did not start");
    decor_ = libdecor_decorate(globals_.decorContext, window_.Surface(), &kDecorFrameInterface, this);
    if (!decor_)
        throw EPlatformError("cannot draw the window's frame: libdecor made none");
    libdecor_frame_set_app_id(decor_, kAppId);
    if (!title_.empty())
        libdecor_frame_set_title(decor_, title_.c_str());
    libdecor_frame_map(decor_);
}

TFrame Toplevel::Extents() const
{
    if (!decor_ || !globals_.decorDraws)
        return {};
    int x = 0, y = 0;
    libdecor_frame_translate_coordinate(decor_, 0, 0, &x, &y);
    return {x, y, x, 0};
}

void Toplevel::SetTitle(const std::string& title)
{
    title_ = title;
    if (decor_)
        libdecor_frame_set_title(decor_, title.c_str());
    else if (toplevel_)
        xdg_toplevel_set_title(toplevel_, title.c_str());
}

void Toplevel::ContentResized(TSize logical)
{
    if (decor_)
        CommitFrame(decor_, logical, nullptr);
}

// ---- the plain toplevel's events: the size comes first, the surface's configure ends it

void Toplevel::OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states)
{
    auto* self = static_cast<Toplevel*>(data);
    self->pendingLogical_ = {width, height};
    self->held_ = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i)
        if (state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN ||
            (state[i] >= XDG_TOPLEVEL_STATE_TILED_LEFT && state[i] <= XDG_TOPLEVEL_STATE_TILED_BOTTOM))
            self->held_ = true;
}

// The decoration object's mode comes before the surface's configure it belongs to.
void Toplevel::OnDecorationMode(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode)
{
    static_cast<Toplevel*>(data)->clientSide_ = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
}

// A configure that tells the window to draw its own frame is not acknowledged: the
// window gives the surface to libdecor instead, once back from the dispatch (TakeFrame).
void Toplevel::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto* self = static_cast<Toplevel*>(data);
    if (self->clientSide_ && self->CanDrawFrame()) {
        self->frameWanted_ = true;
        return;
    }
    xdg_surface_ack_configure(surface, serial);
    self->window_.Configured(self->pendingLogical_, self->held_);
}

void Toplevel::OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Toplevel*>(data)->window_.CloseRequested(); }

// ---- libdecor's frame's events

void Toplevel::OnDecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto* self = static_cast<Toplevel*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    // A configure that says no state leaves the state as it was.
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &windowState))
        self->held_ = (windowState & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                                      LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                                      LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM)) != 0;
    self->window_.Configured({width, height}, self->held_);
    CommitFrame(frame, self->window_.SurfaceSize(), configuration);
}

void Toplevel::OnDecorClose(libdecor_frame*, void* data) { static_cast<Toplevel*>(data)->window_.CloseRequested(); }

void Toplevel::OnDecorCommit(libdecor_frame*, void* data)
{
    wl_surface_commit(static_cast<Toplevel*>(data)->window_.Surface());
}

}  // namespace formkit::wayland
