// SPDX-License-Identifier: MIT
// The keys the tests type, each with its X keysym (the same number names it to XKB,
// so to a Wayland compositor too), the key code the program's key handler gets for
// it, and its name for messages. The arrows' codes are the field rules' own.
#pragma once

#include "field/tile_moves.h"

#include <X11/keysym.h>

#include <cstdint>

namespace model {

struct Key {
    unsigned long sym;
    std::uint16_t code;
    const char* name;
};

inline constexpr Key kLeft{XK_Left, field::kKeyLeft, "Left"};
inline constexpr Key kUp{XK_Up, field::kKeyUp, "Up"};
inline constexpr Key kRight{XK_Right, field::kKeyRight, "Right"};
inline constexpr Key kDown{XK_Down, field::kKeyDown, "Down"};
// The keypad's 4/8/6/2 keys while NumLock is off, or with Shift held.
inline constexpr Key kKeypadLeft{XK_KP_Left, field::kKeyLeft, "KP_Left"};
inline constexpr Key kKeypadUp{XK_KP_Up, field::kKeyUp, "KP_Up"};
inline constexpr Key kKeypadRight{XK_KP_Right, field::kKeyRight, "KP_Right"};
inline constexpr Key kKeypadDown{XK_KP_Down, field::kKeyDown, "KP_Down"};

// In the order of their codes: Left, Up, Right, Down.
inline constexpr Key kArrows[] = {kLeft, kUp, kRight, kDown};
inline constexpr Key kKeypadArrows[] = {kKeypadLeft, kKeypadUp, kKeypadRight, kKeypadDown};

inline constexpr Key kTab{XK_Tab, 9, "Tab"};
inline constexpr Key kEscape{XK_Escape, 27, "Escape"};
inline constexpr Key kSpace{XK_space, 32, "Space"};
inline constexpr Key kEnd{XK_End, 35, "End"};
inline constexpr Key kHome{XK_Home, 36, "Home"};
inline constexpr Key kDigit5{XK_5, '5', "5"};
inline constexpr Key kLetterA{XK_a, 'A', "A"};
inline constexpr Key kLetterQ{XK_q, 'Q', "Q"};
inline constexpr Key kF5{XK_F5, 116, "F5"};
inline constexpr Key kCtrlKey{XK_Control_L, 17, "Ctrl"};
inline constexpr Key kShiftKey{XK_Shift_L, 16, "Shift"};
inline constexpr Key kAltKey{XK_Alt_L, 18, "Alt"};
inline constexpr Key kNumLock{XK_Num_Lock, 144, "NumLock"};
inline constexpr Key kCapsLock{XK_Caps_Lock, 20, "CapsLock"};
// The keypad's 4 and 6 while NumLock is on: digits, which move nothing; with Shift
// held the 6 is the right arrow again.
inline constexpr Key kKeypad4{XK_KP_4, 100, "KP_4"};
inline constexpr Key kKeypad6{XK_KP_6, 102, "KP_6"};
inline constexpr Key kKeypad6WithShift{XK_KP_6, field::kKeyRight, "KP_6"};

// The key code of one of the four arrows by its keysym, or 0 for any other key.
constexpr std::uint16_t ArrowCode(unsigned long sym)
{
    for (const Key& arrow : kArrows)
        if (arrow.sym == sym)
            return arrow.code;
    return 0;
}

constexpr bool IsHorizontal(const Key& key) { return key.code == field::kKeyLeft || key.code == field::kKeyRight; }

}  // namespace model
