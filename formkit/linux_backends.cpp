// SPDX-License-Identifier: MIT
// Which windowing system the Linux program talks to: the Wayland compositor that
// WAYLAND_DISPLAY names when it can be reached, else the X server DISPLAY names.
#include "formkit/backend.h"
#include "formkit/errors.h"

#include <cstdlib>

namespace formkit {

std::unique_ptr<Backend> CreateBackend()
{
    std::string wayland = "WAYLAND_DISPLAY is not set";
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name && *name) {
        try {
            return CreateWaylandBackend();
        } catch (const EPlatformError& e) {
            wayland = e.what();
        }
    }
    try {
        return CreateX11Backend();
    } catch (const EPlatformError& e) {
        // Neither answered: say why for both, on one line.
        throw EPlatformError(wayland + "; " + e.what());
    }
}

}  // namespace formkit
