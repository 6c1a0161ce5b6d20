// SPDX-License-Identifier: MIT
// A window's off-screen surface under Win32: a memory device context and the bitmap
// selected into it, at the client's size, and the canvas the form paints on, over
// that surface or, where the client has no bitmap, over the window itself. Part of
// the Win32 backend: include it after the library's own headers.
#pragma once

#include "formkit/backend.h"
#include "formkit/win32/win32_handles.h"

#include <cstdint>

namespace formkit::win32 {

// Fills rectangles on a device context (the form clips them to what it holds).
class DcCanvas final : public Canvas {
public:
    void Attach(HDC dc) { dc_ = dc; }
    void FillRect(const TRect& r, TColor c) override;

private:
    HDC dc_ = nullptr;
};

class MemorySurface {
public:
    MemorySurface();  // throws EPlatformError when no memory device context can be made
    ~MemorySurface();
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    // The most pixels a bitmap is made for: 8192 by 8192 (256 MB), more than a window
    // across three 4K screens shows.
    static constexpr std::int64_t kMostPixels = std::int64_t{8192} * 8192;

    // Makes the bitmap exactly size. False when the size is above kMostPixels or no
    // bitmap that large can be made: the surface then has none until a later call
    // succeeds.
    bool Cover(TSize size);
    bool HasBitmap() const { return static_cast<bool>(bitmap_); }
    HDC Dc() const { return dc_.Get(); }
    TSize Size() const { return size_; }

private:
    void FreeBitmap();
    bool MakeBitmap(TSize size);

    OwnedDc dc_;
    HGDIOBJ ownBitmap_ = nullptr;  // the DC's own one-pixel bitmap, put back before ours goes
    OwnedBitmap bitmap_;
    TSize size_;
};

}  // namespace formkit::win32
