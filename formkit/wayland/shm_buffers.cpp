// SPDX-License-Identifier: MIT
// Shared-memory buffers and their turns; see shm_buffers.h.
#include "formkit/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace formkit::wayland {

std::uint32_t PixelOf(TColor c)
{
    c = ResolveClassicColor(c);
    return 0xFF000000u | (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
}

// ---- one buffer ----

bool ShmBuffer::Make(wl_shm* shm, TSize size, std::uint32_t fill, std::string& why)
{
    Free();
    const std::string named = std::to_string(size.Width) + "x" + std::to_string(size.Height);
    const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(size.Width)} * 4 *
                                static_cast<std::uint32_t>(size.Height);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        why = "a " + named + " buffer is larger than a shared-memory pool can be (" + std::to_string(bytes) + " bytes)";
        return false;
    }
    const int fd = memfd_create("ostrevan-buffer", MFD_CLOEXEC);
    void* data = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        why = "cannot make a " + named + " buffer for the window: " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    data_ = static_cast<std::uint8_t*>(data);
    bytes_ = bytes;
    size_ = size;
    std::fill_n(reinterpret_cast<std::uint32_t*>(data_), bytes / 4, fill);
    // The wl_buffer keeps the compositor's view of the memory: the pool and the fd can go.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, size.Width, size.Height, Stride(), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    missed = {{0, 0, size.Width, size.Height}};
    return true;
}

void ShmBuffer::Free()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (data_)
        munmap(data_, bytes_);
    buffer_ = nullptr;
    data_ = nullptr;
    bytes_ = 0;
    size_ = {};
    busy = false;
    drawn = 0;
    missed.clear();
}

void ShmCanvas::FillRect(const TRect& r, TColor c)
{
    const std::uint32_t pixel = PixelOf(c);
    for (std::int64_t y = r.Top; y < r.Bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(buffer_.Row(y));
        std::fill(row + r.Left, row + r.Right, pixel);
    }
}

// ---- the buffers' turns ----

const wl_buffer_listener SurfaceBuffers::kListener = {OnRelease};

void SurfaceBuffers::OnRelease(void* data, wl_buffer* buffer)
{
    auto* self = static_cast<SurfaceBuffers*>(data);
    for (ShmBuffer& b : self->buffers_)
        if (b.Buffer() == buffer)
            b.busy = false;
    self->FreeIdle();
}

// Buffers of an old size that the compositor does not hold give their memory back at
// once. Destroying a released wl_buffer leaves the surface's picture as it is.
void SurfaceBuffers::FreeIdle()
{
    for (ShmBuffer& b : buffers_)
        if (b.Made() && !b.busy && b.Size() != size_)
            b.Free();
}

// The free buffer of the size that was drawn into last, and so missed the least; else
// any free one, made anew.
ShmBuffer* SurfaceBuffers::Acquire(TSize size, std::string& why)
{
    size_ = size;
    ShmBuffer* pick = nullptr;
    for (ShmBuffer& b : buffers_)
        if (!b.busy && (!pick || (b.Size() == size && (pick->Size() != size || b.drawn > pick->drawn))))
            pick = &b;
    if (!pick)
        return nullptr;
    if (pick->Size() != size) {
        if (!pick->Make(shm_, size, fill_, why))
            return nullptr;
        wl_buffer_add_listener(pick->Buffer(), &kListener, this);
    }
    return pick;
}

void SurfaceBuffers::Committed(ShmBuffer& b, std::span<const TRect> damage)
{
    for (ShmBuffer& other : buffers_) {
        if (&other == &b || !other.Made())
            continue;
        other.missed.insert(other.missed.end(), damage.begin(), damage.end());
        if (other.missed.size() > kMaxMissed)
            other.missed = {{0, 0, other.Size().Width, other.Size().Height}};
    }
    b.missed.clear();
    b.busy = true;
    b.drawn = ++commits_;
    FreeIdle();
}

void SurfaceBuffers::Clear()
{
    for (ShmBuffer& b : buffers_)
        b.Free();
}

}  // namespace formkit::wayland
