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

// The C runtime's rules: words end at spaces and tabs outside quotes; 2n backslashes
// before a quote are n and the quote opens or closes, 2n+1 are n and a quote; "" inside
// quotes is a quote; other backslashes are themselves. The program's own name ends at
// the first space or tab outside quotes, with no escapes.
std::vector<std::string> ProgramArguments(int, char**)
{
    const wchar_t* p = GetCommandLineW();
    bool quoted = false;
    while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'"')
            quoted = !quoted;
        ++p;
    }
    std::vector<std::string> words;
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (*p == L'\0')
            return words;
        std::wstring word;
        quoted = false;
        for (;;) {
            std::size_t backslashes = 0;
            for (; *p == L'\\'; ++p)
                ++backslashes;
            if (*p == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word += L'"';
                    ++p;
                } else if (quoted && p[1] == L'"') {
                    word += L'"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
                continue;
            }
            word.append(backslashes, L'\\');
            if (*p == L'\0' || (!quoted && (*p == L' ' || *p == L'\t')))
                break;
            word += *p++;
        }
        words.push_back(win32::Narrow(word));
    }
}

}  // namespace formkit
