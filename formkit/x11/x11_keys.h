// SPDX-License-Identifier: MIT
// The X core state of a key event to the library's shift state. Plain integers, so it
// is tested without a server.
#pragma once

#include "formkit/keys.h"

namespace formkit::x11 {

// Shift, Ctrl and Alt as a key event's state has them; altMask is the ModN bit (or
// bits) this server's modifier map gives Alt. Lock and NumLock count for nothing.
TShiftState ShiftFromState(unsigned state, unsigned altMask);

}  // namespace formkit::x11
