// SPDX-License-Identifier: MIT
// UTF-8 to UTF-16 and back, and the system's message for its last error.
#include "formkit/win32/win32_text.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace formkit::win32 {

// Converts text between UTF-8 and UTF-16 and words the calling thread's last error for a message.
// Each conversion calls the system twice, first to measure and then to fill a string of that size.
// Empty input returns early, as the system calls reject a zero length, and a failed measurement
// gives an empty string.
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

std::string LastErrorText()
{
    // Read before the calls below, which can replace the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast here and the
    // LocalFree below.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n && text ? Narrow(std::wstring(text, n)) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // A message such as "Access is denied.\r\n" becomes "Access is denied", ready to stand inside
    // a longer one.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

}  // namespace formkit::win32
