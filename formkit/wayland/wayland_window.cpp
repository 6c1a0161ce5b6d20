// SPDX-License-Identifier: MIT
// The window's surface: painting, the scale, and the toplevel's news. The form paints
// its damage into a buffer the compositor does not hold (shm_buffers.cpp), together
// with what that buffer missed while others were shown; the damage goes with one
// commit, at most one per redraw callback (wl_surface.frame), so the screen never shows
// half of an event's result. The toplevel role and its frame are in wayland_toplevel.cpp.
#include "formkit/errors.h"
#include "formkit/wayland/wayland.h"

#include "fractional-scale-client-protocol.h"
#include "viewporter-client-protocol.h"

#include <algorithm>
#include <cstdio>

namespace formkit::wayland {

const wl_callback_listener WaylandWindow::kRedrawListener = {OnRedrawDue};
const wp_fractional_scale_v1_listener WaylandWindow::kFractionalListener = {OnPreferredScale};

// The window's scale is the outputs' until the compositor gives a preferred one for
// its surface, which it does by the first configure; it is asked for only until then.
WaylandWindow::WaylandWindow(Globals& globals, const WindowSpec& spec, WindowEvents& events)
    : globals_(globals), events_(events), buffers_(globals.shm, spec.color), client_{1, 1},
      scale_(SurfaceScale::AtStart(globals.LargestScale(), 0, false))
{
    surface_ = wl_compositor_create_surface(globals_.compositor);
    globals_.windows.push_back(this);
    if (globals_.fractionalScale && globals_.viewporter) {
        viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(globals_.fractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    try {
        toplevel_ = std::make_unique<Toplevel>(globals_, *this, spec.caption);
        AwaitFirstConfigure();
    } catch (...) {
        Destroy();
        throw;
    }
    if (fractional_)
        wp_fractional_scale_v1_destroy(fractional_);
    fractional_ = nullptr;
}

WaylandWindow::~WaylandWindow() { Destroy(); }

void WaylandWindow::Destroy()
{
    buffers_.Clear();
    if (redrawCallback_)
        wl_callback_destroy(redrawCallback_);
    if (fractional_)
        wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    toplevel_.reset();
    if (surface_)
        wl_surface_destroy(surface_);
    redrawCallback_ = nullptr;
    fractional_ = nullptr;
    viewport_ = nullptr;
    surface_ = nullptr;
    globals_.windows.erase(std::remove(globals_.windows.begin(), globals_.windows.end(), this), globals_.windows.end());
    wl_display_flush(globals_.display);
}

// ---- sizes and scale ----

TSize WaylandWindow::SurfaceSize() const { return scale_.Logical(client_); }
TSize WaylandWindow::BufferSize() const { return scale_.Buffer(client_); }

TSize WaylandWindow::Limited(TSize client)
{
    return {std::clamp(client.Width, 1, kMaxSide), std::clamp(client.Height, 1, kMaxSide)};
}

// The preferred scale counts while the window opens. After that the window keeps its
// scale, so that its layout in buffer pixels and its size in logical pixels stay as
// they are, and the compositor scales the buffer to whatever output it is on.
void WaylandWindow::OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    auto* self = static_cast<WaylandWindow*>(data);
    self->scale_ = SurfaceScale::AtStart(self->globals_.LargestScale(), scale, true);
}

// Tells the surface how its buffer maps to the screen, when that changed.
void WaylandWindow::ApplyScale()
{
    if (viewport_ && scale_.fractional120) {
        const TSize logical = SurfaceSize();
        if (logical != appliedLogical_) {
            wp_viewport_set_destination(viewport_, logical.Width, logical.Height);
            appliedLogical_ = logical;
        }
    }
    if (scale_.integer != appliedScale_) {
        wl_surface_set_buffer_scale(surface_, scale_.integer);
        appliedScale_ = scale_.integer;
    }
}

// ---- the form's requests ----

// While the compositor holds the window at its size, the size asked for is the one to
// go back to afterwards.
TSize WaylandWindow::SetClientSize(TSize client)
{
    const TSize c = Limited(client);
    ownClient_ = c;
    if (!held_ && c != client_) {
        client_ = c;
        stalled_ = false;
        ExposeAll();
        ContentResized();
    }
    return client_;
}

void WaylandWindow::Show()
{
    shown_ = true;
    ExposeAll();
}

// ---- painting ----

void WaylandWindow::PaintPending()
{
    if (toplevel_->FrameWanted())
        TakeFrame();
    if (!shown_ || !configured_)
        return;
    if (needsPaint_ && !redrawCallback_ && !stalled_) {
        const TSize size = BufferSize();
        std::string why;
        if (ShmBuffer* b = buffers_.Acquire(size, why)) {
            for (const TRect& r : b->missed)
                events_.Exposed(r);
            ShmCanvas canvas(*b);
            const Painted painted = events_.PaintDamage(canvas, size);
            needsPaint_ = false;
            if (!painted.bounds.IsEmpty()) {
                Commit(*b, painted.rects);
                return;
            }
        } else if (why.empty()) {
            return;  // every buffer is on screen: the next release brings us back
        } else {
            Stall(why);
        }
    }
    // A configure answered with nothing new to show still wants its commit.
    if (ackPending_ && (!needsPaint_ || stalled_)) {
        wl_surface_commit(surface_);
        ackPending_ = false;
    }
}

// No buffer of the size can be had: the window keeps showing its last picture, says
// so once, and tries again at the next size it is given.
void WaylandWindow::Stall(const std::string& why)
{
    stalled_ = true;
    std::fprintf(stderr, "%s: the window shows its last picture until it is made smaller: %s\n", ProgramName().c_str(),
                 why.c_str());
}

// Attaches the buffer, damages the rectangles drawn, asks for the next frame callback
// and commits, once. At a fractional scale each rectangle is widened to where whole
// logical and whole buffer pixels meet: KWin 5.27 rounds buffer damage to its own
// pixels and leaves strips of the old picture where a rectangle does not.
void WaylandWindow::Commit(ShmBuffer& b, std::span<const TRect> damage)
{
    ApplyScale();
    wl_surface_attach(surface_, b.Buffer(), 0, 0);
    const bool inBuffer = wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const TRect& painted : damage) {
        const TRect r = scale_.AlignDamage(painted, b.Size());
        const auto x = static_cast<std::int32_t>(r.Left), y = static_cast<std::int32_t>(r.Top);
        const auto w = static_cast<std::int32_t>(r.Width()), h = static_cast<std::int32_t>(r.Height());
        if (inBuffer)
            wl_surface_damage_buffer(surface_, x, y, w, h);
        else  // surface coordinates, rounded outwards
            wl_surface_damage(surface_, x / scale_.integer, y / scale_.integer, scale_.ToLogical(w) + 1,
                              scale_.ToLogical(h) + 1);
    }
    redrawCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(redrawCallback_, &kRedrawListener, this);
    wl_surface_commit(surface_);
    buffers_.Committed(b, damage);
    ackPending_ = false;
}

void WaylandWindow::OnRedrawDue(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<WaylandWindow*>(data);
    wl_callback_destroy(callback);
    if (self->redrawCallback_ == callback)
        self->redrawCallback_ = nullptr;
}

// ---- the toplevel ----

// The first buffer may go only after the first configure: wait for it here, before the
// form lays itself out, so that the scale and the frame it brings are known by then. A
// close asked for meanwhile ends the wait too.
void WaylandWindow::AwaitFirstConfigure()
{
    while (!configured_ && globals_.failure.empty() && !globals_.quitStatus) {
        if (wl_display_dispatch(globals_.display) < 0)
            throw EPlatformError("lost the connection to the Wayland compositor before the window was configured");
        if (toplevel_->FrameWanted())
            TakeFrame();
    }
    if (!globals_.failure.empty())
        throw EPlatformError(globals_.failure);
}

// A configure of 0x0 leaves the size to the window: it keeps its own, or, when the
// compositor lets go of a maximised, fullscreen or tiled window, goes back to the size
// it had before. Any other is a resize, within the window's limit; the form hears of it
// and the whole client is drawn again.
void WaylandWindow::Configured(TSize logical, bool held)
{
    TSize client = client_;
    if (logical.Width > 0 && logical.Height > 0)
        client = Limited({scale_.ToBuffer(logical.Width), scale_.ToBuffer(logical.Height)});
    else if (held_ && !held)
        client = ownClient_;
    held_ = held;
    if (!held_)
        ownClient_ = client;
    if (client != client_) {
        client_ = client;
        events_.ClientResized(client_);
        ExposeAll();
    }
    configured_ = true;
    ackPending_ = true;
    stalled_ = false;
}

// The compositor told the window to draw its own frame: libdecor takes the surface over
// with a toplevel of its own. Nothing is shown until libdecor's first configure, and
// then the whole picture again.
void WaylandWindow::TakeFrame()
{
    if (redrawCallback_)
        wl_callback_destroy(redrawCallback_);
    redrawCallback_ = nullptr;
    configured_ = false;
    ackPending_ = false;
    toplevel_->TakeFrame();
    ExposeAll();
}

// Tells the frame the content's logical size, once the toplevel has been configured.
void WaylandWindow::ContentResized()
{
    if (configured_)
        toplevel_->ContentResized(SurfaceSize());
}

// The frame in buffer pixels.
TFrame WaylandWindow::Frame() const
{
    const TFrame f = toplevel_->Extents();
    return {scale_.ToBuffer(f.Left), scale_.ToBuffer(f.Top), scale_.ToBuffer(f.Right), scale_.ToBuffer(f.Bottom)};
}

void WaylandWindow::SetCaption(const std::string& caption) { toplevel_->SetTitle(caption); }

void WaylandWindow::CloseRequested() { events_.CloseRequested(); }

}  // namespace formkit::wayland
