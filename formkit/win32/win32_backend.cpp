// SPDX-License-Identifier: MIT
// The library's backend over the Win32 API, for the 32- and 64-bit builds alike. Start
// reading at Win32Window::Proc, which turns window messages into calls on the form.
//
// - Each form is one top-level window of the class registered here, whose icon is
//   the program's MAINICON resource.
// - Painting: every WM_PAINT (one a key: Invalidate asks for it without marking
//   anything invalid) hands the form what the system found invalid, the form paints
//   its damage into a memory bitmap of exactly the client's size (win32_surface.h),
//   and one BitBlt clipped to the painted rectangles presents it, so the screen never
//   shows half a paint. A client too large for such a bitmap, or one for which none
//   can be made, is painted straight onto the window instead.
// - Keys: WM_KEYDOWN and WM_SYSKEYDOWN (Alt held) go to the form, then on to the
//   default window procedure (Alt+F4, Alt+Space); a lone Alt or F10 opens no menu mode.
// - The resolution is the system's, read once (the manifest declares the program
//   system-aware); a failure inside the window procedure is kept and rethrown by Run.
//
// The library's headers come first: formkit/keys.h names VK_LEFT and the rest as
// enumerators, which <windows.h> would otherwise have turned into macros.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/win32/win32_keys.h"
#include "formkit/win32/win32_surface.h"
#include "formkit/win32/win32_text.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace formkit {

namespace {

using win32::LastErrorText;
using win32::Narrow;
using win32::Widen;

constexpr wchar_t kFormClassName[] = L"formkit.TForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// A failure inside a window procedure cannot unwind through the system's frames that
// called it: it is kept here, the message loop stops, and Run throws it on.
std::exception_ptr failureInProc;

// The outer size of a window of the form's style around a client area of this size.
RECT OuterAround(TSize client)
{
    RECT r{0, 0, client.Width, client.Height};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    return r;
}

class Win32Window final : public NativeWindow {
public:
    Win32Window(HINSTANCE instance, const WindowSpec& spec, WindowEvents& events);

    int Dpi() const override { return dpi_; }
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
    bool ExposeUpdateRegion();
    void Present(const Painted& painted);

    WindowEvents& events_;
    int dpi_;
    TSize client_;
    win32::MemorySurface surface_;
    win32::DcCanvas canvas_;
    std::vector<char> regionData_;
    bool paintAsked_ = false;  // a WM_PAINT is on its way
    // Last, so that it goes first: the window's last messages still find the rest.
    win32::OwnedWindow hwnd_;
};

class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override;
    int Run() override;
    void Quit(int status) override { PostQuitMessage(status); }

private:
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    win32::OwnedIcon icon_;
    win32::OwnedIcon smallIcon_;
};

// ---- Win32Backend ----

// Registers the one window class every form uses, with the program's icon in both sizes.
Win32Backend::Win32Backend()
{
    icon_.Reset(static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                              GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR)));
    smallIcon_.Reset(static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Every size change repaints the whole client area: a window that shrinks keeps no
    // content on which the next copy could rely (Wine drops it when it had no room for it).
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Win32Window::StaticProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_.Get();
    wc.hIconSm = smallIcon_.Get();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr;  // every pixel of the client area comes from the form's paint
    wc.lpszClassName = kFormClassName;
    if (!RegisterClassExW(&wc))
        throw EPlatformError("cannot register the window class: " + LastErrorText());
}

Win32Backend::~Win32Backend() { UnregisterClassW(kFormClassName, instance_); }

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

// ---- Win32Window ----

// The system's resolution: the program's manifest declares it system-aware, so the
// screen's device context has the real one (Windows 7 on), not the 96 that Windows
// gives a program that declares nothing. The layout is scaled to it once, at start.
int ScreenDpi()
{
    const win32::WindowDc screen(nullptr);
    const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : 96;
}

// Creates the window, hidden, with its outer corner where the WindowSpec puts it and a
// client area of a pixel until the form sizes it. Whatever it made before a failure
// frees itself.
Win32Window::Win32Window(HINSTANCE instance, const WindowSpec& spec, WindowEvents& events)
    : events_(events), dpi_(ScreenDpi()), client_{1, 1}
{
    const RECT outer = OuterAround(client_);
    // The window procedure takes the handle as soon as the window exists (WM_NCCREATE).
    CreateWindowExW(kFormExStyle, kFormClassName, Widen(spec.caption).c_str(), kFormStyle, spec.left, spec.top,
                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (failureInProc)
        std::rethrow_exception(std::exchange(failureInProc, nullptr));
    if (!hwnd_)
        throw EPlatformError("cannot create the main window: " + LastErrorText());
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
    SetWindowPos(hwnd_.Get(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT now{};
    GetClientRect(hwnd_.Get(), &now);
    client_ = {std::max<int>(now.right, 1), std::max<int>(now.bottom, 1)};
    surface_.Cover(client_);  // done already by the WM_SIZE on the way, unless the window is minimised
    return client_;
}

void Win32Window::SetPosition(std::int32_t left, std::int32_t top)
{
    SetWindowPos(hwnd_.Get(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetCaption(const std::string& caption) { SetWindowTextW(hwnd_.Get(), Widen(caption).c_str()); }

// Asks for a WM_PAINT without declaring any of the window invalid: the form knows its
// damage itself and hands it over when the paint comes, once the queue is empty. One
// request is enough until that paint.
void Win32Window::Invalidate()
{
    if (!hwnd_ || paintAsked_)
        return;
    paintAsked_ = true;
    RedrawWindow(hwnd_.Get(), nullptr, nullptr, RDW_INTERNALPAINT);
}

void Win32Window::Show()
{
    ShowWindow(hwnd_.Get(), SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_.Get());
    SetFocus(hwnd_.Get());
    UpdateWindow(hwnd_.Get());
}

LRESULT CALLBACK Win32Window::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_.Reset(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_.Forget();  // the system has destroyed it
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
    case WM_SYSCOMMAND:
        // A lone Alt or F10 asks for the menu bar's keyboard mode (SC_KEYMENU with no
        // key), where the arrows would go to a menu the form does not have: it is
        // dropped, and the keys after it reach the form. Alt+Space still opens the
        // window's system menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0)
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_.Get(), msg, wParam, lParam);
}

// Tab's meaning (focus moves) is the form's business, so every key goes to it.
void Win32Window::OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    BYTE keys[256];
    const bool known = GetKeyboardState(keys);  // one question for both keys
    const bool shift = known && (keys[VK_SHIFT] & 0x80);
    const bool ctrl = known && (keys[VK_CONTROL] & 0x80);
    events_.KeyDown(win32::KeyFromVirtualKey(wParam), win32::ShiftFromKeyMessage(shift, ctrl, lParam));
}

// A minimised window keeps its size as far as the form is concerned.
void Win32Window::OnSize(WPARAM kind, LPARAM size)
{
    if (kind == SIZE_MINIMIZED)
        return;
    const TSize client{std::max<int>(LOWORD(size), 1), std::max<int>(HIWORD(size), 1)};
    surface_.Cover(client);
    client_ = client;
    events_.ClientResized(client);
}

// Hands the form what the system found invalid, lets it paint all its damage into the
// memory bitmap, and presents that. While no bitmap as large as the window can be
// had, the form paints straight onto the window instead: more flicker, but nothing
// left undrawn.
void Win32Window::OnPaint()
{
    if (ExposeUpdateRegion()) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_.Get(), &ps);  // validates what the system had marked; the paint below covers it
        EndPaint(hwnd_.Get(), &ps);
    }
    // Nothing invalid: the paint is the one Invalidate asked for, which the system asks
    // for once only, and which needs no BeginPaint.
    paintAsked_ = false;
    if (!surface_.HasBitmap()) {
        const win32::WindowDc window(hwnd_.Get());
        canvas_.Attach(window.Get());
        events_.PaintDamage(canvas_, client_);
        return;
    }
    canvas_.Attach(surface_.Dc());
    Present(events_.PaintDamage(canvas_, surface_.Size()));
}

// What the system marked invalid (newly uncovered, or grown into) is damage to the
// form. False when nothing is invalid.
bool Win32Window::ExposeUpdateRegion()
{
    const win32::OwnedRegion update(CreateRectRgn(0, 0, 0, 0));
    const int kind = update ? GetUpdateRgn(hwnd_.Get(), update.Get(), FALSE) : ERROR;
    if (kind == NULLREGION)
        return false;
    const DWORD bytes = kind == ERROR ? 0 : GetRegionData(update.Get(), 0, nullptr);
    regionData_.resize(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(regionData_.data());
    if (!bytes || !GetRegionData(update.Get(), bytes, data)) {
        events_.Exposed({0, 0, client_.Width, client_.Height});  // the region unread: all of it
        return true;
    }
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        events_.Exposed({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return true;
}

// One BitBlt of the painted box from the memory bitmap, clipped to the painted rectangles.
void Win32Window::Present(const Painted& painted)
{
    const win32::OwnedRegion clip(CreateRectRgn(0, 0, 0, 0));
    if (painted.bounds.IsEmpty() || !clip)
        return;
    for (const TRect& r : painted.rects) {
        const win32::OwnedRegion piece(CreateRectRgn(static_cast<int>(r.Left), static_cast<int>(r.Top),
                                                     static_cast<int>(r.Right), static_cast<int>(r.Bottom)));
        CombineRgn(clip.Get(), clip.Get(), piece.Get(), RGN_OR);
    }
    const TRect& box = painted.bounds;
    const win32::WindowDc screen(hwnd_.Get());
    SelectClipRgn(screen.Get(), clip.Get());
    BitBlt(screen.Get(), static_cast<int>(box.Left), static_cast<int>(box.Top), static_cast<int>(box.Width()),
           static_cast<int>(box.Height()), surface_.Dc(), static_cast<int>(box.Left), static_cast<int>(box.Top), SRCCOPY);
    SelectClipRgn(screen.Get(), nullptr);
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
