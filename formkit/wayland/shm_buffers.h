// SPDX-License-Identifier: MIT
// A window's shared-memory buffers: up to three of the surface's exact size, each busy
// while the compositor holds it. A buffer that missed pictures since it was last drawn
// into keeps the rectangles it missed, which the window has the form draw again into
// it along with the new damage. Part of the Wayland backend; nothing outside
// formkit/wayland/ includes it.
#pragma once

#include "formkit/backend.h"
#include "formkit/wayland/wayland_libraries.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formkit::wayland {

// XRGB8888 with the X byte set: some compositors' screenshots read it as alpha.
std::uint32_t PixelOf(TColor c);

// One buffer: its memory (a memfd mapped into the program) and the compositor's
// wl_buffer over it.
class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer() { Free(); }
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // Memory and a wl_buffer of this size, every pixel the fill; false (and nothing)
    // where the system has no memory for it or a pool cannot be that large (its size is
    // a 32-bit count of bytes), with the reason in why.
    bool Make(wl_shm* shm, TSize size, std::uint32_t fill, std::string& why);
    // Gives the memory back.
    void Free();

    bool Made() const { return buffer_ != nullptr; }
    TSize Size() const { return size_; }
    wl_buffer* Buffer() const { return buffer_; }
    std::uint8_t* Row(std::int64_t y) const { return data_ + y * Stride(); }
    // Rows exactly as wide as the buffer: KWin 5.27 shows a buffer whose stride is
    // wider than its width sheared, as if its rows were packed.
    std::int32_t Stride() const { return size_.Width * 4; }

    bool busy = false;          // the compositor holds it
    std::uint64_t drawn = 0;    // which of the surface's commits it last went with
    std::vector<TRect> missed;  // drawn into the others since

private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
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
    // color: what new memory shows before anything is drawn on it.
    SurfaceBuffers(wl_shm* shm, TColor color) : shm_(shm), fill_(PixelOf(color)) {}
    SurfaceBuffers(const SurfaceBuffers&) = delete;
    SurfaceBuffers& operator=(const SurfaceBuffers&) = delete;

    // A buffer the compositor does not hold, of this size, whose missed rectangles must
    // be drawn again with the new damage (all of a new buffer). Nothing while the
    // compositor holds every one, or (with the reason in why) where no memory for the
    // size can be had.
    ShmBuffer* Acquire(TSize size, std::string& why);
    // The buffer was drawn into with this damage and committed.
    void Committed(ShmBuffer& b, std::span<const TRect> damage);
    // Frees every buffer.
    void Clear();

private:
    static constexpr std::size_t kMaxMissed = 16;  // past this a buffer missed all of it
    static const wl_buffer_listener kListener;
    static void OnRelease(void* data, wl_buffer* buffer);
    void FreeIdle();

    wl_shm* shm_;
    std::uint32_t fill_;
    std::array<ShmBuffer, 3> buffers_;
    TSize size_;                // the size last asked for
    std::uint64_t commits_ = 0;
};

}  // namespace formkit::wayland
