// SPDX-License-Identifier: MIT
// The Windows build's floor: the program's picture (the bevelled tile and its ghosts,
// by the field rules) in as little Win32 as that takes. One memory bitmap is kept for
// the window's life; an arrow key redraws there only the rectangles the tiles leave
// and enter, marks just those invalid, and WM_PAINT copies them to the screen with
// one BitBlt through the paint DC, which the system clips to what was invalidated.
// Usage: floor_win32 X Y   (where the window's outer corner goes)
#include "field/ghost_tiles.h"
#include "field/tile_moves.h"
#include "floor_tiles.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 242, kTile = 57;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

HDC memory = nullptr;
field::TTilePos pos{(kSide - kTile) / 2, (kSide - kTile) / 2};

// The main tile and the ghosts the rules show for it.
std::vector<RECT> TilesAt(field::TTilePos p)
{
    return floors::TilesAt<RECT>(p, kSide, kTile, [](LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; });
}

void Fill(RECT r, const RECT& within, COLORREF colour)
{
    if (!IntersectRect(&r, &r, &within))
        return;
    SetDCBrushColor(memory, colour);
    FillRect(memory, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Redraws one rectangle of the bitmap: the white field, then every tile over it
// with its raised bevel in the system's button colours.
void Compose(const RECT& area, const std::vector<RECT>& tiles)
{
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    Fill(area, area, RGB(255, 255, 255));
    for (const RECT& t : tiles) {
        Fill({t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, area, RGB(0, 128, 128));
        Fill({t.left, t.top, t.right - 1, t.top + 1}, area, light);
        Fill({t.left, t.top, t.left + 1, t.bottom - 1}, area, light);
        Fill({t.left, t.bottom - 1, t.right, t.bottom}, area, shadow);
        Fill({t.right - 1, t.top, t.right, t.bottom}, area, shadow);
    }
}

std::uint16_t ArrowOf(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT: return field::kKeyLeft;
    case VK_UP: return field::kKeyUp;
    case VK_RIGHT: return field::kKeyRight;
    case VK_DOWN: return field::kKeyDown;
    default: return 0;
    }
}

// Moves the tile, redraws where the tiles were and are, and asks for those to be painted.
void Move(HWND hwnd, std::uint16_t key)
{
    std::vector<RECT> damage = TilesAt(pos);
    pos = field::MoveTile(key, 5, kTile, kSide, pos);
    const std::vector<RECT> tiles = TilesAt(pos);
    damage.insert(damage.end(), tiles.begin(), tiles.end());
    const RECT field{0, 0, kSide, kSide};
    for (RECT r : damage)
        if (IntersectRect(&r, &r, &field)) {
            Compose(r, tiles);
            InvalidateRect(hwnd, &r, FALSE);
        }
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_KEYDOWN:
        if (const std::uint16_t key = ArrowOf(wParam))
            Move(hwnd, key);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int left = argc > 2 ? std::atoi(argv[1]) : 192;
    const int top = argc > 2 ? std::atoi(argv[2]) : 107;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"floor_win32";
    if (!RegisterClassExW(&wc)) {
        std::fprintf(stderr, "floor_win32: cannot register the window class\n");
        return 1;
    }

    HDC screen = GetDC(nullptr);
    memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
    ReleaseDC(nullptr, screen);
    if (!memory || !bitmap) {
        std::fprintf(stderr, "floor_win32: cannot make the memory bitmap\n");
        return 1;
    }
    SelectObject(memory, bitmap);
    Compose({0, 0, kSide, kSide}, TilesAt(pos));

    RECT outer{0, 0, kSide, kSide};
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"floor_win32", kStyle, left, top, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "floor_win32: cannot create the window\n");
        return 1;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    UpdateWindow(hwnd);

    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return got < 0 ? 1 : static_cast<int>(msg.wParam);
}
