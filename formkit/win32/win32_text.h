// SPDX-License-Identifier: MIT
// Text between the library (UTF-8) and the Win32 API (UTF-16), and the system's own
// words for a failure. Part of the Win32 backend; declares nothing of <windows.h>.
#pragma once

#include <string>

namespace formkit::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// The system's text for the calling thread's last error, on one line.
std::string LastErrorText();

}  // namespace formkit::win32
