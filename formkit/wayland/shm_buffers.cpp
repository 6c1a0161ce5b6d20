// SPDX-License-Identifier: MIT
// Shared-memory buffers and their turns; see shm_buffers.h.
#include "formkit/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace formkit::wayland {

std::uint32_t PixelOf(TColor c)
{
    c = ResolveClassicColor(c);
    return 0xFF000000u | (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
}

// ---- the memory ----

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    if (this != &other) {
        Free();
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

std::optional<SharedMemory> SharedMemory::Make(std::size_t bytes)
{
    SharedMemory m;
    m.fd_ = memfd_create("ostrevan-buffer", MFD_CLOEXEC);
    if (m.fd_ < 0 || ftruncate(m.fd_, static_cast<off_t>(bytes)) != 0)
        return std::nullopt;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd_, 0);
    if (data == MAP_FAILED)
        return std::nullopt;
    m.data_ = static_cast<std::uint8_t*>(data);
    m.bytes_ = bytes;
    return m;
}

void SharedMemory::Free()
{
    if (data_)
        munmap(data_, bytes_);
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    data_ = nullptr;
    bytes_ = 0;
}

// ---- one buffer ----

ShmBuffer& ShmBuffer::operator=(ShmBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        memory_ = std::move(other.memory_);
        capacity_ = std::exchange(other.capacity_, {});
        pool_ = std::exchange(other.pool_, nullptr);
        buffer_ = std::exchange(other.buffer_, nullptr);
        size_ = std::exchange(other.size_, {});
    }
    return *this;
}

void ShmBuffer::Free()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    memory_ = SharedMemory{};
    buffer_ = nullptr;
    pool_ = nullptr;
    capacity_ = size_ = {};
}

bool ShmBuffer::Allocate(wl_shm* shm, TSize capacity, TSize shown, std::uint32_t fill, std::string& why)
{
    Free();
    const std::uint64_t bytes64 = std::uint64_t{static_cast<std::uint32_t>(capacity.Width)} * 4 *
                                  static_cast<std::uint32_t>(capacity.Height);
    if (bytes64 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        why = "a " + std::to_string(capacity.Width) + "x" + std::to_string(capacity.Height) +
              " buffer is larger than a shared-memory pool can be (" + std::to_string(bytes64) + " bytes)";
        return false;
    }
    const auto bytes = static_cast<std::size_t>(bytes64);
    std::optional<SharedMemory> memory = SharedMemory::Make(bytes);
    if (!memory) {
        why = "cannot make a " + std::to_string(capacity.Width) + "x" + std::to_string(capacity.Height) +
              " buffer for the window: " + std::strerror(errno);
        return false;
    }
    memory_ = std::move(*memory);
    capacity_ = capacity;
    // The room to spare stays untouched, and so takes no memory, until a size uses it.
    const auto pixels = static_cast<std::size_t>(std::min(shown.Width, capacity.Width)) *
                        static_cast<std::size_t>(std::min(shown.Height, capacity.Height));
    std::fill_n(reinterpret_cast<std::uint32_t*>(memory_.Data()), pixels, fill);
    pool_ = wl_shm_create_pool(shm, memory_.Fd(), static_cast<std::int32_t>(bytes));
    return true;
}

void ShmBuffer::Fit(TSize size, const wl_buffer_listener* listener, void* data)
{
    if (buffer_ && size_ == size)
        return;
    if (buffer_)
        wl_buffer_destroy(buffer_);
    size_ = size;
    buffer_ = wl_shm_pool_create_buffer(pool_, 0, size.Width, size.Height, Stride(), WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer_, listener, data);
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

void SurfaceBuffers::OnRelease(void* data, wl_buffer* buffer) { static_cast<SurfaceBuffers*>(data)->Released(buffer); }

void SurfaceBuffers::Released(const wl_buffer* buffer)
{
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        if (buffers_[i].Buffer() == buffer) {
            book_.Released(i);
            Trim(i);
        }
}

// A buffer the compositor does not hold gives its memory back once the size asked for
// has fallen far below it (FittedSurface would make it again smaller); the next use
// makes it anew. Not the latest picture, which the next buffer catches up from.
void SurfaceBuffers::Trim(std::size_t slot)
{
    ShmBuffer& b = buffers_[slot];
    const TSize capacity = b.Capacity();
    if (book_.Held(slot) || static_cast<int>(slot) == book_.Latest() || capacity.Width == 0 || size_.Width == 0)
        return;
    const bool holds = size_.Width <= capacity.Width && size_.Height <= capacity.Height;
    if (holds && FittedSurface(capacity, size_)) {
        book_.Forget(slot);
        b.Free();
    }
}

void SurfaceBuffers::Clear()
{
    buffers_.clear();
    book_ = BufferBook{};
}

std::optional<std::size_t> SurfaceBuffers::Acquire(TSize size, std::string& why)
{
    size_ = size;
    const std::optional<std::size_t> slot = FreeSlot();
    if (!slot || !Prepare(*slot, size, why))
        return std::nullopt;
    CatchUp(*slot, size);
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        if (i != *slot)
            Trim(i);
    return slot;
}

// A buffer the compositor does not hold, made anew while there are fewer than the most.
std::optional<std::size_t> SurfaceBuffers::FreeSlot()
{
    const int free = book_.PickFree();
    if (free >= 0)
        return static_cast<std::size_t>(free);
    if (buffers_.size() >= kMaxBuffers)
        return std::nullopt;
    buffers_.emplace_back();
    return book_.Add();
}

// Makes the buffer's memory fit the size and its wl_buffer that size; new memory
// shows the form's colour and has missed every picture so far, and so has memory whose
// rows take a new width.
bool SurfaceBuffers::Prepare(std::size_t slot, TSize size, std::string& why)
{
    ShmBuffer& b = buffers_[slot];
    if (const std::optional<TSize> fitted = FittedSurface(b.Capacity(), size)) {
        book_.Forget(slot);
        // The room to spare may be what does not fit; the size itself may.
        if (!b.Allocate(shm_, *fitted, size, fill_, why) &&
            (*fitted == size || !b.Allocate(shm_, size, size, fill_, why)))
            return false;
    } else if (b.Size().Width != size.Width) {
        book_.Forget(slot);
    }
    b.Fit(size, &kListener, this);
    return true;
}

// Copies into the buffer what it missed of the latest picture.
void SurfaceBuffers::CatchUp(std::size_t slot, TSize size)
{
    const int latest = book_.Latest();
    if (latest >= 0 && static_cast<std::size_t>(latest) != slot) {
        const ShmBuffer& from = buffers_[static_cast<std::size_t>(latest)];
        ShmBuffer& to = buffers_[slot];
        const TRect bounds{0, 0, std::min(size.Width, from.Size().Width), std::min(size.Height, from.Size().Height)};
        const TRect whole[] = {bounds};
        const std::span<const TRect> missed = book_.MissedEverything(slot) ? std::span<const TRect>(whole) : book_.Missed(slot);
        for (const TRect& m : missed) {
            const TRect r = Intersect(m, bounds);
            for (std::int64_t y = r.Top; y < r.Bottom; ++y)
                std::memcpy(to.Row(y) + r.Left * 4, from.Row(y) + r.Left * 4, static_cast<std::size_t>(r.Width()) * 4);
        }
    }
    book_.CaughtUp(slot);
}

}  // namespace formkit::wayland
