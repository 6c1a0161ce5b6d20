// SPDX-License-Identifier: MIT
// Translating X key symbols to the library's virtual-key codes.
#pragma once

#include "formkit/types.h"

namespace formkit::x11 {

// The virtual-key code for an X keysym, or 0 for a key the library does not deliver.
// Keypad symbols keep the difference NumLock makes: KP_Left is VK_LEFT, KP_4 is VK_NUMPAD4.
Word KeyFromKeysym(unsigned long keysym);

}  // namespace formkit::x11
