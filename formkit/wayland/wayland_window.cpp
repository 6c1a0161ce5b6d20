// SPDX-License-Identifier: MIT
// The window's surface: its shared-memory buffers, painting and the scale. The form
// paints its damage into a buffer the compositor does not hold, after the buffer has
// caught up with the latest picture; the damage goes with one commit, at most one per
// frame callback, so the screen never shows half of an event's result.
#include "formkit/errors.h"
#include "formkit/wayland/wayland.h"

#include "fractional-scale-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace formkit::wayland {

namespace {

// A second buffer for the compositor to hold while the next is drawn, and a third for
// a compositor that holds two.
constexpr std::size_t kMaxBuffers = 3;

// XRGB8888 with the X byte set: some compositors' screenshots read it as alpha.
std::uint32_t PixelOf(TColor c)
{
    c = ResolveClassicColor(c);
    return 0xFF000000u | (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
}

// Fills rectangles in a buffer's memory; they arrive inside the client and the buffer.
class ShmCanvas final : public Canvas {
public:
    explicit ShmCanvas(const ShmBuffer& b) : buffer_(b) {}
    void FillRect(const TRect& r, TColor c) override
    {
        const std::uint32_t pixel = PixelOf(c);
        for (std::int64_t y = r.Top; y < r.Bottom; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(buffer_.data + y * buffer_.Stride());
            std::fill(row + r.Left, row + r.Right, pixel);
        }
    }

private:
    const ShmBuffer& buffer_;
};

void FreeBuffer(ShmBuffer& b)
{
    if (b.buffer)
        wl_buffer_destroy(b.buffer);
    if (b.pool)
        wl_shm_pool_destroy(b.pool);
    if (b.data)
        munmap(b.data, b.bytes);
    if (b.fd >= 0)
        close(b.fd);
    b = ShmBuffer{};
}

}  // namespace

const wl_surface_listener WaylandWindow::kSurfaceListener = {OnEnter, OnLeave};
const wl_buffer_listener WaylandWindow::kBufferListener = {OnRelease};
const wl_callback_listener WaylandWindow::kFrameListener = {OnFrameDone};
const wp_fractional_scale_v1_listener WaylandWindow::kFractionalListener = {OnPreferredScale};

WaylandWindow::WaylandWindow(Globals& globals, std::int32_t layoutScale, const WindowSpec& spec, WindowEvents& events)
    : globals_(globals), events_(events), color_(spec.color),
      client_{std::max(spec.client.Width, 1), std::max(spec.client.Height, 1)}, scale_{layoutScale, 0}
{
    surface_ = wl_compositor_create_surface(globals_.compositor);
    wl_surface_add_listener(surface_, &kSurfaceListener, this);
    globals_.windows.push_back(this);
    if (globals_.fractionalScale && globals_.viewporter) {
        viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(globals_.fractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    try {
        if (globals_.decorations)
            MakeToplevel(spec);
        else
            MakeDecoratedToplevel(spec);
        AwaitFirstConfigure();
    } catch (...) {
        Destroy();
        throw;
    }
}

WaylandWindow::~WaylandWindow() { Destroy(); }

void WaylandWindow::Destroy()
{
    for (ShmBuffer& b : buffers_)
        FreeBuffer(b);
    buffers_.clear();
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    if (fractional_)
        wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    if (decoration_)
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (frame_)
        libdecor_frame_unref(frame_);
    if (surface_)
        wl_surface_destroy(surface_);
    frameCallback_ = nullptr;
    fractional_ = nullptr;
    viewport_ = nullptr;
    decoration_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    frame_ = nullptr;
    surface_ = nullptr;
    globals_.windows.erase(std::remove(globals_.windows.begin(), globals_.windows.end(), this), globals_.windows.end());
    wl_display_flush(globals_.display);
}

// ---- sizes and scale ----

TSize WaylandWindow::SurfaceSize() const { return scale_.Logical(client_); }
TSize WaylandWindow::BufferSize() const { return scale_.Buffer(client_); }

// The buffer scale follows the outputs the surface is on (the largest of their
// scales); the layout keeps its size in buffer pixels, so the window's size on the
// screen changes instead.
void WaylandWindow::OutputsChanged(const Output* gone)
{
    if (gone)
        entered_.erase(std::remove(entered_.begin(), entered_.end(), gone), entered_.end());
    if (scale_.fractional120 || entered_.empty())
        return;
    std::int32_t scale = 1;
    for (const Output* o : entered_)
        scale = std::max(scale, o->scale);
    if (scale == scale_.integer)
        return;
    scale_.integer = scale;
    events_.Exposed({0, 0, client_.Width, client_.Height});
    CommitFrameState();
}

void WaylandWindow::OnEnter(void* data, wl_surface*, wl_output* output)
{
    auto* self = static_cast<WaylandWindow*>(data);
    if (const Output* o = self->globals_.FindOutput(output)) {
        self->entered_.push_back(o);
        self->OutputsChanged(nullptr);
    }
}

void WaylandWindow::OnLeave(void* data, wl_surface*, wl_output* output)
{
    auto* self = static_cast<WaylandWindow*>(data);
    if (const Output* o = self->globals_.FindOutput(output))
        self->OutputsChanged(o);
}

void WaylandWindow::OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    auto* self = static_cast<WaylandWindow*>(data);
    if (scale == 0 || scale == self->scale_.fractional120)
        return;
    self->scale_ = {1, scale};
    self->events_.Exposed({0, 0, self->client_.Width, self->client_.Height});
    self->CommitFrameState();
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

TSize WaylandWindow::SetClientSize(TSize client)
{
    const TSize c{std::clamp(client.Width, 1, kMaxSide), std::clamp(client.Height, 1, kMaxSide)};
    if (c != client_) {
        client_ = c;
        events_.Exposed({0, 0, client_.Width, client_.Height});
        CommitFrameState();
    }
    return client_;
}

void WaylandWindow::Show()
{
    shown_ = true;
    events_.Exposed({0, 0, client_.Width, client_.Height});
}

// ---- buffers and painting ----

// Makes the buffer's memory big enough and its wl_buffer the given size; new memory
// shows the form's colour and has missed every picture so far.
bool WaylandWindow::PrepareBuffer(std::size_t slot, TSize size)
{
    ShmBuffer& b = buffers_[slot];
    if (const std::optional<TSize> grown = GrownSurface(b.capacity, size)) {
        const TSize capacity = *grown;
        FreeBuffer(b);
        b.capacity = capacity;
        b.bytes = static_cast<std::size_t>(b.Stride()) * static_cast<std::size_t>(capacity.Height);
        b.fd = memfd_create("ostrevan-buffer", MFD_CLOEXEC);
        void* data = MAP_FAILED;
        if (b.fd >= 0 && ftruncate(b.fd, static_cast<off_t>(b.bytes)) == 0)
            data = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
        if (data == MAP_FAILED) {
            globals_.failure = "cannot make a " + std::to_string(capacity.Width) + "x" + std::to_string(capacity.Height) +
                               " buffer for the window: " + std::strerror(errno);
            FreeBuffer(b);
            return false;
        }
        b.data = static_cast<std::uint8_t*>(data);
        std::fill_n(reinterpret_cast<std::uint32_t*>(b.data), b.bytes / 4, PixelOf(color_));
        b.pool = wl_shm_create_pool(globals_.shm, b.fd, static_cast<std::int32_t>(b.bytes));
        book_.Forget(slot);
    }
    if (!b.buffer || b.size != size) {
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
        b.buffer = wl_shm_pool_create_buffer(b.pool, 0, size.Width, size.Height, b.Stride(), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &kBufferListener, this);
        b.size = size;
    }
    return true;
}

// Copies into the buffer what it missed of the latest picture.
void WaylandWindow::CatchUp(std::size_t slot, TSize size)
{
    const int latest = book_.Latest();
    if (latest >= 0 && static_cast<std::size_t>(latest) != slot) {
        const ShmBuffer& from = buffers_[static_cast<std::size_t>(latest)];
        ShmBuffer& to = buffers_[slot];
        const TRect bounds{0, 0, std::min(size.Width, from.size.Width), std::min(size.Height, from.size.Height)};
        const TRect whole[] = {bounds};
        const std::span<const TRect> missed = book_.MissedEverything(slot) ? std::span<const TRect>(whole) : book_.Missed(slot);
        for (const TRect& m : missed) {
            const TRect r = Intersect(m, bounds);
            for (std::int64_t y = r.Top; y < r.Bottom; ++y)
                std::memcpy(to.data + y * to.Stride() + r.Left * 4, from.data + y * from.Stride() + r.Left * 4,
                            static_cast<std::size_t>(r.Width()) * 4);
        }
    }
    book_.CaughtUp(slot);
}

// A buffer the compositor does not hold, made anew while there are fewer than the most.
int WaylandWindow::FreeSlot()
{
    int slot = book_.PickFree();
    if (slot < 0 && buffers_.size() < kMaxBuffers) {
        buffers_.emplace_back();
        slot = static_cast<int>(book_.Add());
    }
    return slot;
}

void WaylandWindow::PaintPending()
{
    if (!shown_ || !configured_)
        return;
    if (needsPaint_ && !frameCallback_) {
        const int slot = FreeSlot();
        if (slot < 0)
            return;  // every buffer is on screen: the next release brings us back
        const TSize size = BufferSize();
        if (!PrepareBuffer(static_cast<std::size_t>(slot), size))
            return;
        CatchUp(static_cast<std::size_t>(slot), size);
        ShmCanvas canvas(buffers_[static_cast<std::size_t>(slot)]);
        const Painted painted = events_.PaintDamage(canvas, size);
        needsPaint_ = false;
        if (!painted.bounds.IsEmpty()) {
            Commit(static_cast<std::size_t>(slot), painted.rects);
            return;
        }
    }
    // A configure answered with nothing new to show still wants its commit.
    if (ackPending_ && !needsPaint_) {
        wl_surface_commit(surface_);
        ackPending_ = false;
    }
}

// Attaches the buffer, damages exactly the rectangles drawn, asks for the next frame
// callback and commits, once.
void WaylandWindow::Commit(std::size_t slot, std::span<const TRect> damage)
{
    ApplyScale();
    wl_surface_attach(surface_, buffers_[slot].buffer, 0, 0);
    const bool inBuffer = globals_.compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const TRect& r : damage) {
        const auto x = static_cast<std::int32_t>(r.Left), y = static_cast<std::int32_t>(r.Top);
        const auto w = static_cast<std::int32_t>(r.Width()), h = static_cast<std::int32_t>(r.Height());
        if (inBuffer)
            wl_surface_damage_buffer(surface_, x, y, w, h);
        else  // surface coordinates, rounded outwards
            wl_surface_damage(surface_, x / scale_.integer, y / scale_.integer, scale_.ToLogical(w) + 1,
                              scale_.ToLogical(h) + 1);
    }
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
    wl_surface_commit(surface_);
    book_.Committed(slot, damage);
    ackPending_ = false;
}

void WaylandWindow::OnFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<WaylandWindow*>(data);
    wl_callback_destroy(callback);
    if (self->frameCallback_ == callback)
        self->frameCallback_ = nullptr;
}

void WaylandWindow::OnRelease(void* data, wl_buffer* buffer)
{
    auto* self = static_cast<WaylandWindow*>(data);
    for (std::size_t i = 0; i < self->buffers_.size(); ++i)
        if (self->buffers_[i].buffer == buffer)
            self->book_.Released(i);
}

}  // namespace formkit::wayland
