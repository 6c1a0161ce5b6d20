# SPDX-License-Identifier: MIT
# The Wayland protocols the backend speaks beyond the core one, turned into C headers
# and glue code at build time by wayland-scanner from the system's wayland-protocols;
# and the core protocol's interface descriptions, which the program carries itself,
# since it opens libwayland-client only when the Wayland backend is tried
# (formkit/wayland/wayland_libraries.h). Nothing here links a Wayland library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(LIBDECOR REQUIRED IMPORTED_TARGET libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_CORE_DIR wayland-scanner pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER OR NOT EXISTS ${WAYLAND_CORE_DIR}/wayland.xml)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (Debian: wayland-protocols, libwayland-bin)")
endif()

# wayland_protocol(TARGET XML): the header TARGET-client-protocol.h and its glue code.
set(OSTREVAN_PROTOCOL_DIR ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${OSTREVAN_PROTOCOL_DIR})
set(OSTREVAN_PROTOCOL_SOURCES "")
function(wayland_protocol name xml)
    set(header ${OSTREVAN_PROTOCOL_DIR}/${name}-client-protocol.h)
    set(code ${OSTREVAN_PROTOCOL_DIR}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header}
        COMMAND ${WAYLAND_SCANNER} client-header ${WAYLAND_PROTOCOLS_DIR}/${xml} ${header}
        DEPENDS ${WAYLAND_PROTOCOLS_DIR}/${xml} VERBATIM)
    add_custom_command(OUTPUT ${code}
        COMMAND ${WAYLAND_SCANNER} private-code ${WAYLAND_PROTOCOLS_DIR}/${xml} ${code}
        DEPENDS ${WAYLAND_PROTOCOLS_DIR}/${xml} VERBATIM)
    set(OSTREVAN_PROTOCOL_SOURCES ${OSTREVAN_PROTOCOL_SOURCES} ${header} ${code} PARENT_SCOPE)
endfunction()

wayland_protocol(xdg-shell stable/xdg-shell/xdg-shell.xml)
wayland_protocol(xdg-decoration unstable/xdg-decoration/xdg-decoration-unstable-v1.xml)
wayland_protocol(viewporter stable/viewporter/viewporter.xml)
wayland_protocol(fractional-scale staging/fractional-scale/fractional-scale-v1.xml)
# The core protocol's header is the system's (wayland-client-protocol.h); its code is ours.
set(core_code ${OSTREVAN_PROTOCOL_DIR}/wayland-protocol.c)
add_custom_command(OUTPUT ${core_code}
    COMMAND ${WAYLAND_SCANNER} private-code ${WAYLAND_CORE_DIR}/wayland.xml ${core_code}
    DEPENDS ${WAYLAND_CORE_DIR}/wayland.xml VERBATIM)
list(APPEND OSTREVAN_PROTOCOL_SOURCES ${core_code})

# The generated glue is C; the backend's own sources include the headers.
enable_language(C)
add_library(formkit_wayland_protocols STATIC ${OSTREVAN_PROTOCOL_SOURCES})
target_include_directories(formkit_wayland_protocols PUBLIC ${OSTREVAN_PROTOCOL_DIR})
# The libraries' headers only: the backend opens the libraries themselves at run time.
target_include_directories(formkit_wayland_protocols PUBLIC ${WAYLAND_CLIENT_INCLUDE_DIRS} ${XKBCOMMON_INCLUDE_DIRS}
                                                            ${LIBDECOR_INCLUDE_DIRS})
