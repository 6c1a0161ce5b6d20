// SPDX-License-Identifier: MIT
// The X11 backend's table of Xlib's functions (x11_libraries.h), empty until the
// backend is tried.
#include "formkit/x11/x11_libraries.h"

namespace formkit::x11 {

X11Library x11Library;

}  // namespace formkit::x11
