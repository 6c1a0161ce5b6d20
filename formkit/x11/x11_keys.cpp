// SPDX-License-Identifier: MIT
// The X core state of a key event to the library's shift state.
#include "formkit/x11/x11_keys.h"

#include <X11/X.h>

namespace formkit::x11 {

TShiftState ShiftFromState(unsigned state, unsigned altMask)
{
    TShiftState s;
    if (state & ShiftMask)
        s << ssShift;
    if (state & ControlMask)
        s << ssCtrl;
    if (state & altMask)
        s << ssAlt;
    return s;
}

}  // namespace formkit::x11
