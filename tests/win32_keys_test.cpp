// SPDX-License-Identifier: MIT
// What a Win32 key-down message turns into: the key code and the modifier set.
#include "formkit/win32/win32_keys.h"

#include <gtest/gtest.h>

using namespace formkit;
using namespace formkit::win32;

// Each row goes through KeyFromVirtualKey for the key and ShiftFromKeyMessage for the modifiers.
// Shift and Ctrl are passed in as booleans because lParam does not carry them; Alt is read from
// lParam itself.
TEST(Win32Keys, MessagesGiveTheKeyAndItsModifiers)
{
    const struct {
        const char* name;
        std::uintptr_t wParam;
        bool shift, ctrl;
        // Bit 29 is the Alt flag: 0x21500001 has it set, while 0x40500010 sets bit 30, the
        // previous key state, with a repeat count of 16, and must not give Alt.
        std::intptr_t lParam;
        Word key;
        bool wantShift, wantCtrl, wantAlt;
    } cases[] = {
        {"plain right arrow", VK_RIGHT, false, false, 0x014D0001, VK_RIGHT, false, false, false},
        {"shift from the keyboard state", VK_LEFT, true, false, 0x014B0001, VK_LEFT, true, false, false},
        {"ctrl from the keyboard state", VK_UP, false, true, 0x01480001, VK_UP, false, true, false},
        {"alt from the message's own flag", VK_DOWN, false, false, 0x21500001, VK_DOWN, false, false, true},
        {"repeat count and scan code do not count as Alt", VK_DOWN, false, false, 0x40500010, VK_DOWN, false, false, false},
        {"all three", VK_RIGHT, true, true, 0x214D0001, VK_RIGHT, true, true, true},
        {"high bits of wParam are not the key", 0xABCD0000u | 'A', false, false, 0, 'A', false, false, false},
    };
    // The row's name goes into every failure message, since all rows share the same assertions.
    for (const auto& c : cases) {
        EXPECT_EQ(KeyFromVirtualKey(c.wParam), c.key) << c.name;
        const TShiftState s = ShiftFromKeyMessage(c.shift, c.ctrl, c.lParam);
        EXPECT_EQ(s.Contains(ssShift), c.wantShift) << c.name;
        EXPECT_EQ(s.Contains(ssCtrl), c.wantCtrl) << c.name;
        EXPECT_EQ(s.Contains(ssAlt), c.wantAlt) << c.name;
    }
}
