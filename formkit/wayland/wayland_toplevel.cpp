// SPDX-License-Identifier: MIT
// The window's toplevel role and its frame. Where the compositor offers server-side
// decorations (zxdg_decoration_manager_v1: sway, KDE) the window is a plain
// xdg_toplevel and asks for them; elsewhere (weston, GNOME) libdecor owns the toplevel
// and draws the frame, and the configure and close events come through its callbacks.
#include "formkit/errors.h"
#include "formkit/wayland/wayland.h"

#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <libdecor.h>

namespace formkit::wayland {

namespace {

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*);
void OnToplevelClose(void* data, xdg_toplevel*);
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
void OnDecorationMode(void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {}

const xdg_surface_listener kXdgSurfaceListener = {OnSurfaceConfigure};
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                 OnToplevelCapabilities};
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationMode};

// libdecor reports its failures without saying for which context: there is one.
Globals* decorGlobals = nullptr;

void OnDecorError(libdecor*, libdecor_error, const char* message)
{
    if (decorGlobals && decorGlobals->failure.empty())
        decorGlobals->failure = std::string("the window's frame failed: ") + (message ? message : "no reason given");
}

libdecor_interface kDecorInterface = {OnDecorError, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

libdecor_frame_interface WaylandWindow::kFrameInterface = {
    OnFrameConfigure, OnFrameClose, OnFrameCommit, OnFrameDismissPopup, nullptr, nullptr, nullptr,
    nullptr,          nullptr,      nullptr,       nullptr,            nullptr, nullptr, nullptr};

// A toplevel with the compositor's own frame, where it draws one.
void WaylandWindow::MakeToplevel(const WindowSpec& spec)
{
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals_.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, spec.caption.c_str());
    xdg_toplevel_set_app_id(toplevel_, kAppId);
    if (globals_.decorations) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(globals_.decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface_);
}

// A toplevel inside libdecor's frame: title, resize borders and the window buttons.
void WaylandWindow::MakeDecoratedToplevel(const WindowSpec& spec)
{
    if (!globals_.decorContext) {
        decorGlobals = &globals_;
        globals_.decorContext = libdecor_new(globals_.display, &kDecorInterface);
    }
    if (!globals_.decorContext)
        throw EPlatformError("cannot draw the window's frame: libdecor did not start");
    frame_ = libdecor_decorate(globals_.decorContext, surface_, &kFrameInterface, this);
    if (!frame_)
        throw EPlatformError("cannot draw the window's frame: libdecor made none");
    libdecor_frame_set_title(frame_, spec.caption.c_str());
    libdecor_frame_set_app_id(frame_, kAppId);
    libdecor_frame_map(frame_);
}

// The first buffer may go only after the first configure: wait for it here, before the
// create event, so that the frame it brings is known by then.
void WaylandWindow::AwaitFirstConfigure()
{
    while (!configured_ && globals_.failure.empty() && !closed_)
        if (wl_display_dispatch(globals_.display) < 0)
            throw EPlatformError("lost the connection to the Wayland compositor before the window was configured");
    if (!globals_.failure.empty())
        throw EPlatformError(globals_.failure);
}

// A configure of 0x0 leaves the size to the window: it keeps its own. Any other is a
// resize; the form hears of it and the whole client is drawn again.
void WaylandWindow::Configured(TSize logical)
{
    if (logical.Width > 0 && logical.Height > 0) {
        const TSize client{scale_.ToBuffer(logical.Width), scale_.ToBuffer(logical.Height)};
        if (client != client_) {
            client_ = client;
            events_.ClientResized(client_);
            events_.Exposed({0, 0, client_.Width, client_.Height});
        }
    }
    configured_ = true;
    ackPending_ = true;
}

// Tells libdecor the content's size, so that the frame follows it.
void WaylandWindow::CommitFrameState()
{
    if (!frame_ || !configured_)
        return;
    const TSize logical = SurfaceSize();
    libdecor_state* state = libdecor_state_new(logical.Width, logical.Height);
    libdecor_frame_commit(frame_, state, nullptr);
    libdecor_state_free(state);
}

// The frame in buffer pixels: none where the compositor draws it (it does not say how
// big); libdecor's title bar above the client otherwise, and its side borders, which
// it reports on the left and draws alike on the right.
TFrame WaylandWindow::Frame() const
{
    if (!frame_)
        return {};
    int x = 0, y = 0;
    libdecor_frame_translate_coordinate(frame_, 0, 0, &x, &y);
    return {scale_.ToBuffer(x), scale_.ToBuffer(y), scale_.ToBuffer(x), 0};
}

void WaylandWindow::SetCaption(const std::string& caption)
{
    if (frame_)
        libdecor_frame_set_title(frame_, caption.c_str());
    else if (toplevel_)
        xdg_toplevel_set_title(toplevel_, caption.c_str());
}

void WaylandWindow::OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto* self = static_cast<WaylandWindow*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    self->Configured({width, height});
    const TSize logical = self->SurfaceSize();
    libdecor_state* state = libdecor_state_new(logical.Width, logical.Height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
}

void WaylandWindow::OnFrameClose(libdecor_frame*, void* data) { static_cast<WaylandWindow*>(data)->CloseRequested(); }

void WaylandWindow::OnFrameCommit(libdecor_frame*, void* data)
{
    wl_surface_commit(static_cast<WaylandWindow*>(data)->surface_);
}

namespace {

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<WaylandWindow*>(data)->ToplevelConfigured();
}

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    static_cast<WaylandWindow*>(data)->ToplevelSize({width, height});
}

void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<WaylandWindow*>(data)->CloseRequested(); }

}  // namespace

void WaylandWindow::ToplevelConfigured() { Configured(pendingLogical_); }
void WaylandWindow::ToplevelSize(TSize logical) { pendingLogical_ = logical; }

// The form decides what a close means; before the first configure it also ends the
// wait for one.
void WaylandWindow::CloseRequested()
{
    closed_ = true;
    events_.CloseRequested();
}

}  // namespace formkit::wayland
