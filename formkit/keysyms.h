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

// Which of a keypad key's two symbols a press means: the digit (shifted) only with
// NumLock on and Shift up, otherwise the navigation key, Shift or not. A key that is
// not on the keypad keeps its plain symbol.
std::uint32_t KeypadKeysym(std::uint32_t plain, std::uint32_t shifted, bool numLock, bool shiftDown);

// The shift state of a key's own press: a modifier key counts as held in its own
// key-down, which a system that reports the state from before the event leaves out.
TShiftState WithOwnFlag(Word key, TShiftState shift);

}  // namespace formkit
