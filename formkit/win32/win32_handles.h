// SPDX-License-Identifier: MIT
// Owners for the handles the Win32 backend holds. Each frees its handle exactly once,
// when it goes (or is given another), in the way that kind of handle is freed, so a
// failure halfway through making a window leaves nothing behind. Part of the Win32
// backend: include it after the library's own headers (see win32_backend.cpp).
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace formkit::win32 {

// One handle and the function that frees it.
template <typename Handle, void (*Free)(Handle)>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle h) : h_(h) {}
    Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        Reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    ~Owned() { Reset(); }

    Handle Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // Frees the handle held, if any, and holds h instead.
    void Reset(Handle h = nullptr)
    {
        if (h_ && h_ != h)
            Free(h_);
        h_ = h;
    }
    // Gives the handle up without freeing it: its owner has freed it already.
    void Forget() { h_ = nullptr; }

private:
    Handle h_ = nullptr;
};

inline void FreeGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void FreeBitmap(HBITMAP h) { FreeGdiObject(h); }
inline void FreeRegion(HRGN h) { FreeGdiObject(h); }
inline void FreeDc(HDC h) { DeleteDC(h); }
inline void FreeIcon(HICON h) { DestroyIcon(h); }
inline void FreeWindow(HWND h) { DestroyWindow(h); }

using OwnedBitmap = Owned<HBITMAP, FreeBitmap>;  // CreateCompatibleBitmap; not while selected into a DC
using OwnedRegion = Owned<HRGN, FreeRegion>;     // CreateRectRgn
using OwnedDc = Owned<HDC, FreeDc>;              // CreateCompatibleDC
using OwnedIcon = Owned<HICON, FreeIcon>;        // LoadImage of an icon
using OwnedWindow = Owned<HWND, FreeWindow>;     // CreateWindowEx

// A window's device context (the screen's, for no window), released when it goes.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~WindowDc()
    {
        if (dc_)
            ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

}  // namespace formkit::win32
