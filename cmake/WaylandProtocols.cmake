# SPDX-License-Identifier: MIT
# The Wayland protocols the backend speaks beyond the core one, turned into C headers
# and glue code at build time by wayland-scanner from the system's wayland-protocols.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(LIBDECOR REQUIRED IMPORTED_TARGET libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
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

# The generated glue is C; the backend's own sources include the headers.
enable_language(C)
add_library(formkit_wayland_protocols STATIC ${OSTREVAN_PROTOCOL_SOURCES})
target_include_directories(formkit_wayland_protocols PUBLIC ${OSTREVAN_PROTOCOL_DIR})
target_link_libraries(formkit_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
