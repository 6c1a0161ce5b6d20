// SPDX-License-Identifier: MIT
// What a Win32 key-down message means to the library: its key code and shift state.
// Plain integers in and out, so this compiles (and is tested) without <windows.h>.
#pragma once

#include "formkit/keys.h"

#include <cstdint>

namespace formkit::win32 {

// The context flag of WM_KEYDOWN / WM_SYSKEYDOWN's lParam: Alt was held.
inline constexpr std::uint32_t kAltDownFlag = 1u << 29;

// Windows' virtual-key codes are the library's own; the message carries them in the
// low 16 bits of wParam.
constexpr Word KeyFromVirtualKey(std::uintptr_t wParam) { return static_cast<Word>(wParam & 0xFFFF); }

// Shift and Ctrl as the keyboard state had them when the message was posted, Alt from
// the message's own flag. (A modifier's own key-down already counts it as held.)
constexpr TShiftState ShiftFromKeyMessage(bool shiftDown, bool ctrlDown, std::intptr_t lParam)
{
    TShiftState s;
    if (shiftDown)
        s << ssShift;
    if (ctrlDown)
        s << ssCtrl;
    if (static_cast<std::uint32_t>(lParam) & kAltDownFlag)
        s << ssAlt;
    return s;
}

}  // namespace formkit::win32
