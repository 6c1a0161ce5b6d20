// SPDX-License-Identifier: MIT
// The Win32 window's off-screen surface and the canvas over a device context.
#include "formkit/errors.h"
#include "formkit/win32/win32_surface.h"
#include "formkit/win32/win32_text.h"

#include <optional>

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

// The bitmap is made again at the size FittedSurface says, and a new one needs nothing
// copied from the old. The old one goes first, since the two together may not fit
// where the new one alone does; if the fitted size cannot be had, the size asked for
// may still be.
// Without a bitmap the size held is none, so any size asks for one.
bool MemorySurface::Cover(TSize size)
{
    const std::optional<TSize> fitted = FittedSurface(size_, size);
    if (!fitted)
        return true;
    FreeBitmap();
    return MakeBitmap(*fitted) || (*fitted != size && MakeBitmap(size));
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
