// SPDX-License-Identifier: MIT
// The Win32 window's off-screen surface and the canvas over a device context.
#include "formkit/errors.h"
#include "formkit/win32/win32_surface.h"
#include "formkit/win32/win32_text.h"

#include <cstdint>

namespace formkit::win32 {

void DcCanvas::FillRect(const TRect& r, TColor c)
{
    // The system colours are looked up now, so a changed colour scheme shows at the next paint.
    const COLORREF colour = IsSystemColor(c) ? GetSysColor(static_cast<int>(c & ~kSystemColor)) : static_cast<COLORREF>(c);
    SetDCBrushColor(dc_, colour);
    const RECT rc{static_cast<LONG>(r.Left), static_cast<LONG>(r.Top), static_cast<LONG>(r.Right), static_cast<LONG>(r.Bottom)};
    ::FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

MemorySurface::MemorySurface()
{
    WindowDc screen(nullptr);
    dc_.Reset(CreateCompatibleDC(screen.Get()));
    if (!dc_)
        throw EPlatformError("cannot make an off-screen drawing surface: " + LastErrorText());
}

// The bitmap cannot be freed while the DC holds it.
MemorySurface::~MemorySurface() { FreeBitmap(); }

void MemorySurface::FreeBitmap()
{
    if (!bitmap_)
        return;
    SelectObject(dc_.Get(), ownBitmap_);
    bitmap_.Reset();
    size_ = {};
}

// The bitmap is made again at each new size, exactly as large, and a new one needs
// nothing copied from the old. The old one goes first, since the two together may not
// fit where the new one alone does. A client of more than kMostPixels gets none: such
// a bitmap lives in the program's own memory (Wine keeps every bitmap there), and
// painting all of it and copying it to the screen takes seconds and twice its size
// in memory, where painting on the window takes a moment.
bool MemorySurface::Cover(TSize size)
{
    if (bitmap_ && size == size_)
        return true;
    FreeBitmap();
    return std::int64_t{size.Width} * size.Height <= kMostPixels && MakeBitmap(size);
}

bool MemorySurface::MakeBitmap(TSize size)
{
    WindowDc screen(nullptr);
    OwnedBitmap bitmap(CreateCompatibleBitmap(screen.Get(), size.Width, size.Height));
    const HGDIOBJ own = bitmap ? SelectObject(dc_.Get(), bitmap.Get()) : nullptr;
    if (!own)
        return false;
    if (!ownBitmap_)
        ownBitmap_ = own;
    bitmap_ = std::move(bitmap);
    size_ = size;
    return true;
}

}  // namespace formkit::win32
