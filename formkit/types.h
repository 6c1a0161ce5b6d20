// SPDX-License-Identifier: MIT
// Small value types shared by the whole class library: rectangles, sizes, colours, fonts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace formkit {

using Word = std::uint16_t;

// A rectangle in pixels; Right and Bottom are exclusive. 64-bit edges, so that a
// 32-bit position plus a 32-bit size never overflows on the way to clipping.
struct TRect {
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Right = 0;
    std::int64_t Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    std::int64_t Width() const { return Right - Left; }
    std::int64_t Height() const { return Bottom - Top; }

    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Intersect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

inline bool Overlaps(const TRect& a, const TRect& b) { return !Intersect(a, b).IsEmpty(); }

inline TRect Union(const TRect& a, const TRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

struct TSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const TSize&, const TSize&) = default;
};

// How far the window manager's frame reaches beyond the client area on each side.
struct TFrame {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    friend bool operator==(const TFrame&, const TFrame&) = default;
};

// A colour: 0x00BBGGRR for a fixed colour, or kSystemColor | index for one of the
// system's own colours, which the backend looks up when it paints.
using TColor = std::uint32_t;

inline constexpr TColor kSystemColor = 0x80000000u;

enum class TSystemColor : std::uint32_t {
    WindowText = 8,
    BtnFace = 15,
    BtnShadow = 16,
    BtnHighlight = 20,
};

constexpr TColor SystemColor(TSystemColor c) { return kSystemColor | static_cast<std::uint32_t>(c); }
constexpr bool IsSystemColor(TColor c) { return (c & kSystemColor) != 0; }
constexpr TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
// The colour a system colour stands for where the windowing system keeps none of its
// own (X11, Wayland): the classic desktop's. A fixed colour is itself.
constexpr TColor ResolveClassicColor(TColor c)
{
    if (!IsSystemColor(c))
        return c;
    switch (static_cast<TSystemColor>(c & ~kSystemColor)) {
    case TSystemColor::BtnHighlight: return Rgb(255, 255, 255);
    case TSystemColor::BtnShadow: return Rgb(128, 128, 128);
    case TSystemColor::BtnFace: return Rgb(192, 192, 192);
    case TSystemColor::WindowText: return Rgb(0, 0, 0);
    }
    return Rgb(0, 0, 0);
}
constexpr std::uint8_t RedOf(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(TColor c) { return (c >> 16) & 0xFF; }

inline constexpr TColor clWhite = Rgb(255, 255, 255);
inline constexpr TColor clBlack = Rgb(0, 0, 0);
inline constexpr TColor clTeal = Rgb(0, 128, 128);
inline constexpr TColor clGray = Rgb(128, 128, 128);
inline constexpr TColor clWindowText = SystemColor(TSystemColor::WindowText);
inline constexpr TColor clBtnFace = SystemColor(TSystemColor::BtnFace);
inline constexpr TColor clBtnShadow = SystemColor(TSystemColor::BtnShadow);
inline constexpr TColor clBtnHighlight = SystemColor(TSystemColor::BtnHighlight);

// A font as a layout declares it.
struct TFont {
    std::string Name = "MS Sans Serif";
    std::int32_t Height = -11;
    TColor Color = clWindowText;
    int Charset = 1;  // the default character set
    std::vector<std::string> Style;
};

}  // namespace formkit
