// SPDX-License-Identifier: MIT
// A console program that the screen tests run beside the Windows build, under Wine
// on the same display, to read the program's window as Windows itself sees it:
// the outer rectangle, the client area on the screen, the focus, and the file name
// of the process that owns it. Where Wine shows the window differently on X (no
// frame drawn without a window manager), the tests compare with this. The helper is
// aware of the system's resolution, as the program is, so that a Windows that scales
// the windows of programs unaware of it gives the helper the rectangles unscaled.
//
// Usage: window_report CAPTION   (waits up to five seconds for the window)
// Prints one line: outer=L,T,W,H client=L,T,W,H foreground=0|1 focus=0|1 module=NAME
// Exits 1 with a line on stderr if no such window shows.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The file name, without its folder, of the program that owns the window.
std::string ModuleOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return "?";
    wchar_t path[MAX_PATH * 4];
    DWORD size = sizeof path / sizeof path[0];
    std::wstring name = L"?";
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name.assign(path, size);
        const std::size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
    }
    CloseHandle(process);
    return Narrow(name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_report CAPTION\n");
        return 2;
    }
    SetProcessDPIAware();
    const std::string caption = argv[1];
    std::wstring wide(caption.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, caption.data(), static_cast<int>(caption.size()), wide.data(), static_cast<int>(wide.size()))));
    HWND hwnd = nullptr;
    for (int tries = 0; tries < 100 && !(hwnd = FindWindowW(nullptr, wide.c_str())); ++tries)
        Sleep(50);
    if (!hwnd) {
        std::fprintf(stderr, "window_report: no window captioned \"%s\"\n", caption.c_str());
        return 1;
    }
    RECT outer{}, client{};
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    const bool focus = GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui) && gui.hwndFocus == hwnd;
    std::printf("outer=%ld,%ld,%ld,%ld client=%ld,%ld,%ld,%ld foreground=%d focus=%d module=%s\n", outer.left, outer.top,
                outer.right - outer.left, outer.bottom - outer.top, origin.x, origin.y, client.right, client.bottom,
                GetForegroundWindow() == hwnd ? 1 : 0, focus ? 1 : 0, ModuleOf(hwnd).c_str());
    return 0;
}
