// SPDX-License-Identifier: MIT
// What a browser's keydown event means to the library: its key code, its shift state,
// and whether the page's default action for it is the program's to cancel. Plain
// strings and flags in, so the rules compile (and are tested) without a browser.
#pragma once

#include "formkit/keys.h"

#include <string_view>

namespace formkit::web {

// The parts of a KeyboardEvent the library reads.
struct KeyEvent {
    std::string_view code;  // the key's place: "KeyA", "Numpad4", "ArrowLeft", "ShiftRight"
    std::string_view key;   // what it means now: "a", "4", "ArrowLeft", "Shift", "Dead"
    bool shiftKey = false;
    bool ctrlKey = false;
    bool altKey = false;
};

// The virtual-key code of a press. A key whose meaning has a code of its own gives
// that code: the navigation keys by meaning, so the keypad's 4 is VK_LEFT with NumLock
// off and VK_NUMPAD4 with it on; a Latin letter or a digit is its own code. Any other
// key gives the code of the key at its place on a US keyboard (a Cyrillic letter on
// the A key is 'A'), else VK_UNASSIGNED. Never 0: every press is delivered.
Word KeyFromEvent(const KeyEvent& e);

// Shift, Ctrl and Alt as the event has them, with a modifier key's own flag in its own
// key-down.
TShiftState ShiftFromEvent(const KeyEvent& e, Word key);

// Whether the browser's own action for the press is cancelled: the arrows, whatever
// is held (so the page does not scroll and Alt+Left does not go back). Every other key
// is passed on to the browser once the form has seen it: Tab and Shift+Tab move the
// focus on through the page, as they do from any of its controls.
bool TakesKey(Word key);

}  // namespace formkit::web
