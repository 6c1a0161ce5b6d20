// SPDX-License-Identifier: MIT
// The Wayland backend's library tables (wayland_libraries.h), empty until the backend
// is tried.
#include "formkit/wayland/wayland_libraries.h"

namespace formkit::wayland {

WaylandClientLibrary waylandClient;
XkbCommonLibrary xkbCommon;
DecorLibrary decor;

}  // namespace formkit::wayland
