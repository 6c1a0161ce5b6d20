// SPDX-License-Identifier: MIT
// TellUser and ProgramArguments on Windows. A GUI program has no console of its own: the text goes to the
// standard handle when one was given (redirected to a file or a pipe, or under Wine
// from a terminal), else to the console of the process that started it (a Command
// Prompt), else (started from Explorer, or where neither takes the text) into a
// message box.
#include "formkit/user_message.h"
#include "formkit/win32/win32_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace formkit {

namespace {

// Writes to a console with its own wide-character call, to a file or pipe the bytes.
bool WriteTo(HANDLE handle, const std::string& text)
{
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = win32::Widen(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool TellUser(std::string_view text, MessageKind kind)
{
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    const DWORD which = kind == MessageKind::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (const HANDLE given = GetStdHandle(which); Usable(given) && WriteTo(given, lines))
        return true;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            // The prompt came back when the program started: the text starts on a line of its own.
            const bool written = WriteTo(console, "\r\n" + lines);
            CloseHandle(console);
            FreeConsole();
            if (written)
                return true;
        } else {
            FreeConsole();
        }
    }
    std::string box(text);
    while (!box.empty() && box.back() == '\n')
        box.pop_back();
    return MessageBoxW(nullptr, win32::Widen(box).c_str(), L"Ostrevan",
                       MB_OK | MB_SETFOREGROUND | (kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

std::vector<std::string> ProgramArguments(int argc, wchar_t** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.push_back(win32::Narrow(argv[i]));
    return words;
}

}  // namespace formkit
