// SPDX-License-Identifier: MIT
// The library's backend over the Win32 API. Each form is one top-level window of the
// class registered here. The shared form code paints its controls into a memory
// device context, and each WM_PAINT presents the result with a single BitBlt clipped
// to the damage, so nothing on screen is ever half-updated. Start reading at
// Win32Window::Proc, which turns window messages into calls on the form.
//
// The library's headers come first: formkit/keys.h names VK_LEFT and the rest as
// enumerators, which <windows.h> would otherwise have turned into macros.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/win32/win32_keys.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace formkit {

namespace {

constexpr wchar_t kFormClassName[] = L"formkit.TForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// A failure inside a window procedure cannot unwind through the system's frames that
// called it: it is kept here, the message loop stops, and Run throws it on.
std::exception_ptr failureInProc;

std::wstring Widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The system's text for the calling thread's last error, on one line.
std::string LastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n && text ? Narrow(std::wstring(text, n)) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

// The outer size of a window of the form's style around a client area of this size.
RECT OuterAround(TSize client)
{
    RECT r{0, 0, client.Width, client.Height};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    return r;
}

// Fills rectangles on the window's memory device context.
class MemoryCanvas final : public Canvas {
public:
    void Attach(HDC dc) { dc_ = dc; }

    void FillRect(const TRect& r, TColor c) override
    {
        // The system colours are looked up now, so a changed colour scheme shows at the next paint.
        const COLORREF colour = IsSystemColor(c) ? GetSysColor(static_cast<int>(c & ~kSystemColor)) : static_cast<COLORREF>(c);
        SetDCBrushColor(dc_, colour);
        const RECT rc{static_cast<LONG>(r.Left), static_cast<LONG>(r.Top), static_cast<LONG>(r.Right), static_cast<LONG>(r.Bottom)};
        ::FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

private:
    HDC dc_ = nullptr;
};

class Win32Window final : public NativeWindow {
public:
    Win32Window(HINSTANCE instance, const WindowSpec& spec, WindowEvents& events);
    ~Win32Window() override;

    TFrame Frame() const override;
    TSize SetClientSize(TSize client) override;
    void SetPosition(std::int32_t left, std::int32_t top) override;
    void SetCaption(const std::string& caption) override;
    void Invalidate() override;
    void Show() override;

    // The class's window procedure: finds the window's object and passes the message on.
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnKeyDown(WPARAM wParam, LPARAM lParam);
    void OnSize(WPARAM kind, LPARAM size);
    void OnPaint();
    void ExposeUpdateRegion();
    void Present(const Painted& painted);
    // Makes the bitmap anew when the client area outgrows it.
    void EnsureBitmap(TSize client);

    WindowEvents& events_;
    HWND hwnd_ = nullptr;
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ firstBitmap_ = nullptr;
    TSize bitmapSize_;
    TSize client_;
    MemoryCanvas canvas_;
    std::vector<char> regionData_;
};

class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override;
    int Run() override;
    void Quit(int status) override { PostQuitMessage(status); }
    int ScreenDpi() override;

private:
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// ---- Win32Backend ----

// Registers the one window class every form uses, with the program's icon in both sizes.
Win32Backend::Win32Backend()
{
    icon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                          GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Win32Window::StaticProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr;  // every pixel of the client area comes from the memory bitmap
    wc.lpszClassName = kFormClassName;
    if (!RegisterClassExW(&wc))
        throw EPlatformError("cannot register the window class: " + LastErrorText());
}

Win32Backend::~Win32Backend()
{
    UnregisterClassW(kFormClassName, instance_);
    if (icon_)
        DestroyIcon(icon_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

std::unique_ptr<NativeWindow> Win32Backend::OpenWindow(const WindowSpec& spec, WindowEvents& events)
{
    return std::make_unique<Win32Window>(instance_, spec, events);
}

// Dispatches messages until the quit message that Quit posts arrives.
int Win32Backend::Run()
{
    MSG msg{};
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (failureInProc)
            std::rethrow_exception(std::exchange(failureInProc, nullptr));
        if (got == 0)
            return static_cast<int>(msg.wParam);
        if (got == -1)
            throw EPlatformError("the message loop failed: " + LastErrorText());
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The screen's resolution as the system gives it to this program (96 unless the
// program declares itself aware of the real one, which it does not).
int Win32Backend::ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// ---- Win32Window ----

// Creates the window, hidden, with its outer corner and its client size as the
// WindowSpec gives them.
Win32Window::Win32Window(HINSTANCE instance, const WindowSpec& spec, WindowEvents& events)
    : events_(events), client_{std::max(spec.client.Width, 1), std::max(spec.client.Height, 1)}
{
    HDC screen = GetDC(nullptr);
    memoryDc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!memoryDc_)
        throw EPlatformError("cannot make an off-screen drawing surface: " + LastErrorText());
    EnsureBitmap(client_);

    const RECT outer = OuterAround(client_);
    hwnd_ = CreateWindowExW(kFormExStyle, kFormClassName, Widen(spec.caption).c_str(), kFormStyle, spec.left, spec.top,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (!hwnd_ || failureInProc) {
        const std::string why = LastErrorText();
        if (hwnd_)
            DestroyWindow(hwnd_);
        DeleteDC(memoryDc_);
        DeleteObject(bitmap_);
        if (failureInProc)
            std::rethrow_exception(std::exchange(failureInProc, nullptr));
        throw EPlatformError("cannot create the main window: " + why);
    }
}

Win32Window::~Win32Window()
{
    if (hwnd_)
        DestroyWindow(hwnd_);
    if (memoryDc_) {
        SelectObject(memoryDc_, firstBitmap_);
        DeleteDC(memoryDc_);
    }
    if (bitmap_)
        DeleteObject(bitmap_);
}

// The frame of the form's style around the client area: the caption and the sizing border.
TFrame Win32Window::Frame() const
{
    const RECT r = OuterAround({0, 0});
    return {-r.left, -r.top, r.right, r.bottom};
}

// The system may limit the size (to the screen's reach, say): the live client
// rectangle says what the window took.
TSize Win32Window::SetClientSize(TSize client)
{
    client = {std::max(client.Width, 1), std::max(client.Height, 1)};
    const RECT outer = OuterAround(client);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT now{};
    GetClientRect(hwnd_, &now);
    client_ = {std::max<int>(now.right, 1), std::max<int>(now.bottom, 1)};
    EnsureBitmap(client_);
    return client_;
}

void Win32Window::SetPosition(std::int32_t left, std::int32_t top)
{
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetCaption(const std::string& caption) { SetWindowTextW(hwnd_, Widen(caption).c_str()); }

// Asks for a WM_PAINT without declaring any of the window invalid: the form knows its
// damage itself and hands it over when the paint comes, once the queue is empty.
void Win32Window::Invalidate()
{
    if (hwnd_)
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INTERNALPAINT);
}

void Win32Window::Show()
{
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    UpdateWindow(hwnd_);
}

void Win32Window::EnsureBitmap(TSize client)
{
    const auto grown = GrownSurface(bitmapSize_, client);
    if (!grown)
        return;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, grown->Width, grown->Height);
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        throw EPlatformError("cannot make an off-screen bitmap of " + std::to_string(grown->Width) + "x" +
                             std::to_string(grown->Height) + " pixels: " + LastErrorText());
    HGDIOBJ old = SelectObject(memoryDc_, bitmap);
    if (!firstBitmap_)
        firstBitmap_ = old;
    if (bitmap_)
        DeleteObject(bitmap_);
    bitmap_ = bitmap;
    bitmapSize_ = *grown;
}

LRESULT CALLBACK Win32Window::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    try {
        return self->Proc(msg, wParam, lParam);
    } catch (...) {
        if (!failureInProc)
            failureInProc = std::current_exception();
        PostQuitMessage(1);
        return 0;
    }
}

// Translates the messages the form cares about; everything else, keys included once
// the form has seen them, goes on to the default window procedure (Alt+F4, Alt+Space).
LRESULT Win32Window::Proc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        OnKeyDown(wParam, lParam);
        break;
    case WM_SIZE:
        OnSize(wParam, lParam);
        break;
    case WM_GETMINMAXINFO: {
        // However narrow the user makes it, the window keeps a client area of a pixel each way.
        const RECT outer = OuterAround({1, 1});
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel it is asked for
    case WM_SYSCOLORCHANGE:
        // The bevels are drawn in system colours: paint everything again in the new ones.
        events_.Exposed({0, 0, client_.Width, client_.Height});
        Invalidate();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        // The form decides; the window itself goes with the form.
        events_.CloseRequested();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// Tab's meaning (focus moves) is the form's business, so every key goes to it.
void Win32Window::OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    events_.KeyDown(win32::KeyFromVirtualKey(wParam), win32::ShiftFromKeyMessage(shift, ctrl, lParam));
}

// A minimised window keeps its size as far as the form is concerned.
void Win32Window::OnSize(WPARAM kind, LPARAM size)
{
    if (kind == SIZE_MINIMIZED)
        return;
    const TSize client{std::max<int>(LOWORD(size), 1), std::max<int>(HIWORD(size), 1)};
    EnsureBitmap(client);
    client_ = client;
    events_.ClientResized(client);
}

// Hands the form what the system found invalid, lets it paint all its damage into the
// memory bitmap, and presents that.
void Win32Window::OnPaint()
{
    ExposeUpdateRegion();
    PAINTSTRUCT ps;
    BeginPaint(hwnd_, &ps);  // validates what the system had marked; the copy below covers it
    EndPaint(hwnd_, &ps);
    canvas_.Attach(memoryDc_);
    Present(events_.PaintDamage(canvas_, bitmapSize_));
}

// What the system marked invalid (newly uncovered, or grown into) is damage to the form.
void Win32Window::ExposeUpdateRegion()
{
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetUpdateRgn(hwnd_, update, FALSE);
    if (kind != ERROR && kind != NULLREGION) {
        const DWORD bytes = GetRegionData(update, 0, nullptr);
        regionData_.resize(bytes);
        auto* data = reinterpret_cast<RGNDATA*>(regionData_.data());
        if (bytes && GetRegionData(update, bytes, data)) {
            const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
            for (DWORD i = 0; i < data->rdh.nCount; ++i)
                events_.Exposed({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
        }
    }
    DeleteObject(update);
}

// One BitBlt of the painted box, clipped to the painted rectangles.
void Win32Window::Present(const Painted& painted)
{
    if (painted.bounds.IsEmpty())
        return;
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    for (const TRect& r : painted.rects) {
        HRGN piece = CreateRectRgn(static_cast<int>(r.Left), static_cast<int>(r.Top), static_cast<int>(r.Right),
                                   static_cast<int>(r.Bottom));
        CombineRgn(clip, clip, piece, RGN_OR);
        DeleteObject(piece);
    }
    const TRect& box = painted.bounds;
    HDC screen = GetDC(hwnd_);
    SelectClipRgn(screen, clip);
    BitBlt(screen, static_cast<int>(box.Left), static_cast<int>(box.Top), static_cast<int>(box.Width()),
           static_cast<int>(box.Height()), memoryDc_, static_cast<int>(box.Left), static_cast<int>(box.Top), SRCCOPY);
    SelectClipRgn(screen, nullptr);
    ReleaseDC(hwnd_, screen);
    DeleteObject(clip);
}

}  // namespace

// The executable's name without its folder and extension, for messages.
std::string ProgramName()
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = 0;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return Narrow(name);
}

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace formkit
