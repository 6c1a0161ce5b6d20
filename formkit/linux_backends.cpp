// SPDX-License-Identifier: MIT
// What the library needs of Linux beside a backend: which windowing system the
// program talks to (the Wayland compositor that WAYLAND_DISPLAY or WAYLAND_SOCKET
// names when it can be reached, else the X server DISPLAY names), and the program's
// own name.
#include "formkit/backend.h"
#include "formkit/errors.h"

#include <cerrno>  // program_invocation_short_name
#include <cstdlib>

namespace formkit {

std::string ProgramName() { return program_invocation_short_name; }

std::unique_ptr<Backend> CreateBackend()
{
    // A WAYLAND_SOCKET that is set is what libwayland connects through, even an empty
    // one; an empty WAYLAND_DISPLAY names no compositor.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    std::string wayland = name ? "WAYLAND_DISPLAY is empty and WAYLAND_SOCKET is not set"
                               : "neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set";
    std::string waylandFailure;
    if ((name && *name) || socket) {
        try {
            return CreateWaylandBackend();
        } catch (const EPlatformError& e) {
            wayland = waylandFailure = e.what();
        }
    }
    try {
        return CreateX11Backend(waylandFailure);
    } catch (const EPlatformError& e) {
        // Neither answered: say why for both, on one line.
        throw EPlatformError(wayland + "; " + e.what());
    }
}

}  // namespace formkit
