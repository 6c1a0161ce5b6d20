// SPDX-License-Identifier: MIT
// Key symbols as X names them (xkbcommon uses the same numbers) to the library's
// virtual-key codes and shift state. Plain integers in and out: no connection to any
// server is needed, so the rules are tested on their own.
#pragma once

#include "formkit/keys.h"

#include <cstdint>

namespace formkit {

// The virtual-key code for a keysym, or 0 for a key the library does not deliver.
// Keypad symbols keep the difference NumLock makes: KP_Left is VK_LEFT, KP_4 is VK_NUMPAD4.
Word KeyFromKeysym(std::uint32_t keysym);

// The virtual-key code a key press delivers, from the symbol it stands for and its
// keycode (X's numbering, which xkbcommon shares: the kernel's key code plus 8).
// A symbol with a code of its own gives that code; a key whose symbol has none (a
// letter of another script, a national letter, a punctuation mark moved by the
// layout) gives the code of the letter, digit or punctuation key at its place on a US
// keyboard, as Windows names the keys of other layouts; any other key gives
// VK_UNASSIGNED. Never 0: every press is delivered.
Word KeyFromKeyPress(std::uint32_t keysym, std::uint32_t keycode);

// Which of a keypad key's two symbols a press means: numLockSym (the symbol the key
// gives with NumLock's modifier, the digit) only with NumLock on and Shift up,
// otherwise the plain one (the navigation key), Shift or not. A key that is not on
// the keypad keeps its plain symbol.
std::uint32_t KeypadKeysym(std::uint32_t plain, std::uint32_t numLockSym, bool numLock, bool shiftDown);

// The shift state of a key's own press: a modifier key counts as held in its own
// key-down, which a system that reports the state from before the event leaves out.
TShiftState WithOwnFlag(Word key, TShiftState shift);

// A key press as the form hears of it: its code and the modifiers held with it.
struct PressedKey {
    Word key = 0;
    TShiftState shift;
};

// What a press delivers, by the rules above, from the symbol the key gives with no
// modifiers and with NumLock's (in the active layout), its keycode, whether NumLock is
// on, and the modifiers held before it: the keypad's symbol as NumLock and Shift
// choose, that symbol's code or the code of the key's place, and a modifier key's own
// flag. Both Linux backends deliver their keys through it.
PressedKey PressedKeyFor(std::uint32_t plain, std::uint32_t numLockSym, std::uint32_t keycode, bool numLock,
                         TShiftState held);

}  // namespace formkit
