// SPDX-License-Identifier: MIT
// A window's shared-memory buffers: the memory (a memfd mapped into the program), the
// compositor's view of it (a pool and a wl_buffer), and the few buffers a surface takes
// turns with, each brought up to the latest picture before it is drawn into. Part of
// the Wayland backend; nothing outside formkit/wayland/ includes it.
#pragma once

#include "formkit/backend.h"
#include "formkit/wayland/buffer_book.h"
#include "formkit/wayland/wayland_libraries.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formkit::wayland {

// XRGB8888 with the X byte set: some compositors' screenshots read it as alpha.
std::uint32_t PixelOf(TColor c);

// A memfd of a fixed size, mapped for reading and writing; unmapped and closed with it.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Free(); }
    SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // Memory of this many bytes, or nothing (errno says why) where the system has none.
    static std::optional<SharedMemory> Make(std::size_t bytes);

    int Fd() const { return fd_; }
    std::uint8_t* Data() const { return data_; }
    std::size_t Bytes() const { return bytes_; }

private:
    void Free();
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// One buffer: memory for a capacity in pixels, and a wl_buffer of some size inside it.
class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer() { Free(); }
    ShmBuffer(ShmBuffer&& other) noexcept { *this = std::move(other); }
    ShmBuffer& operator=(ShmBuffer&& other) noexcept;

    // Makes the memory anew for the capacity, with its pool, every pixel of a buffer of
    // the shown size the fill; false (and no memory) where the system has none or a
    // pool cannot be that large (its size is a 32-bit count of bytes), with the reason
    // in why.
    bool Allocate(wl_shm* shm, TSize capacity, TSize shown, std::uint32_t fill, std::string& why);
    // Gives the memory back.
    void Free();
    // The wl_buffer of this size (inside the capacity), made again when the size changed.
    void Fit(TSize size, const wl_buffer_listener* listener, void* data);

    TSize Capacity() const { return capacity_; }
    TSize Size() const { return size_; }
    wl_buffer* Buffer() const { return buffer_; }
    std::uint8_t* Row(std::int64_t y) const { return memory_.Data() + y * Stride(); }
    // Rows as wide as the wl_buffer, not the memory: KWin 5.27 shows a buffer whose
    // stride is wider than its width sheared, as if its rows were packed.
    std::int32_t Stride() const { return size_.Width * 4; }

private:
    SharedMemory memory_;
    TSize capacity_;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    TSize size_;
};

// Fills rectangles in a buffer's memory; they arrive inside the client and the buffer.
class ShmCanvas final : public Canvas {
public:
    explicit ShmCanvas(const ShmBuffer& b) : buffer_(b) {}
    void FillRect(const TRect& r, TColor c) override;

private:
    const ShmBuffer& buffer_;
};

// The buffers a surface takes turns with: a second for the compositor to hold while the
// next is drawn, and a third for a compositor that holds two.
class SurfaceBuffers {
public:
    static constexpr std::size_t kMaxBuffers = 3;

    SurfaceBuffers(wl_shm* shm, TColor color) : shm_(shm), fill_(PixelOf(color)) {}
    SurfaceBuffers(const SurfaceBuffers&) = delete;
    SurfaceBuffers& operator=(const SurfaceBuffers&) = delete;
    // What new memory shows before anything is drawn on it.
    void SetColor(TColor color) { fill_ = PixelOf(color); }

    // A buffer the compositor does not hold, of this size and showing the latest
    // picture: its slot. Nothing while the compositor holds every one, or (with the
    // reason in why) where no memory for the size can be had.
    std::optional<std::size_t> Acquire(TSize size, std::string& why);
    ShmBuffer& operator[](std::size_t slot) { return buffers_[slot]; }
    // The slot's buffer was committed with this damage.
    void Committed(std::size_t slot, std::span<const TRect> damage) { book_.Committed(slot, damage); }
    // The compositor let go of the wl_buffer; memory that is now far too large goes.
    void Released(const wl_buffer* buffer);
    // Frees every buffer.
    void Clear();

private:
    static const wl_buffer_listener kListener;
    static void OnRelease(void* data, wl_buffer* buffer);
    std::optional<std::size_t> FreeSlot();
    bool Prepare(std::size_t slot, TSize size, std::string& why);
    void CatchUp(std::size_t slot, TSize size);
    void Trim(std::size_t slot);

    wl_shm* shm_;
    std::uint32_t fill_;
    std::vector<ShmBuffer> buffers_;
    BufferBook book_;
    TSize size_;  // the size last asked for
};

}  // namespace formkit::wayland
