// SPDX-License-Identifier: MIT
// The Wayland backend's client libraries, opened when the backend is tried (the
// program links neither platform's libraries). Each library has one list of the
// functions the backend calls and one table made from it; below each table, every
// function's usual name is defined as its entry, so the backend's code, and the
// protocol's inline requests in the headers included after these definitions, read as
// plain library calls. A call missing from a list fails to link. The interfaces'
// descriptions (wl_surface_interface and the rest) are the program's own, generated
// from the core protocol with the other protocols (cmake/WaylandProtocols.cmake).
// Include this header before any other Wayland header.
#pragma once

#include "formkit/shared_library.h"

#include <wayland-client-core.h>

#define FORMKIT_WAYLAND_CLIENT_SYMBOLS(S)                                                                           \
    S(wl_display_cancel_read) S(wl_display_connect) S(wl_display_disconnect) S(wl_display_dispatch)               \
    S(wl_display_dispatch_pending) S(wl_display_flush) S(wl_display_get_error) S(wl_display_get_fd)               \
    S(wl_display_get_protocol_error) S(wl_display_prepare_read) S(wl_display_read_events) S(wl_display_roundtrip) \
    S(wl_log_set_handler_client) S(wl_proxy_add_listener) S(wl_proxy_destroy) S(wl_proxy_get_version)             \
    S(wl_proxy_marshal_flags)

namespace formkit::wayland {

struct WaylandClientLibrary {
    static constexpr const char* kSoname = "libwayland-client.so.0";
    FORMKIT_WAYLAND_CLIENT_SYMBOLS(FORMKIT_LIBRARY_ENTRY)
    void* library = nullptr;
    void Load()
    {
        if (!library)
            library = OpenSharedLibrary(kSoname);
        FORMKIT_WAYLAND_CLIENT_SYMBOLS(FORMKIT_LIBRARY_RESOLVE)
    }
};
extern WaylandClientLibrary waylandClient;

}  // namespace formkit::wayland

#define wl_display_cancel_read ::formkit::wayland::waylandClient.wl_display_cancel_read
#define wl_display_connect ::formkit::wayland::waylandClient.wl_display_connect
#define wl_display_disconnect ::formkit::wayland::waylandClient.wl_display_disconnect
#define wl_display_dispatch ::formkit::wayland::waylandClient.wl_display_dispatch
#define wl_display_dispatch_pending ::formkit::wayland::waylandClient.wl_display_dispatch_pending
#define wl_display_flush ::formkit::wayland::waylandClient.wl_display_flush
#define wl_display_get_error ::formkit::wayland::waylandClient.wl_display_get_error
#define wl_display_get_fd ::formkit::wayland::waylandClient.wl_display_get_fd
#define wl_display_get_protocol_error ::formkit::wayland::waylandClient.wl_display_get_protocol_error
#define wl_display_prepare_read ::formkit::wayland::waylandClient.wl_display_prepare_read
#define wl_display_read_events ::formkit::wayland::waylandClient.wl_display_read_events
#define wl_display_roundtrip ::formkit::wayland::waylandClient.wl_display_roundtrip
#define wl_log_set_handler_client ::formkit::wayland::waylandClient.wl_log_set_handler_client
#define wl_proxy_add_listener ::formkit::wayland::waylandClient.wl_proxy_add_listener
#define wl_proxy_destroy ::formkit::wayland::waylandClient.wl_proxy_destroy
#define wl_proxy_get_version ::formkit::wayland::waylandClient.wl_proxy_get_version
#define wl_proxy_marshal_flags ::formkit::wayland::waylandClient.wl_proxy_marshal_flags

// The core protocol's requests, inline functions that now call through the table;
// libdecor's header and the generated ones include it again, to no effect.
#include <wayland-client-protocol.h>
#include <libdecor.h>
#include <xkbcommon/xkbcommon.h>

#define FORMKIT_XKBCOMMON_SYMBOLS(S)                                                                          \
    S(xkb_context_new) S(xkb_context_set_log_fn) S(xkb_context_unref) S(xkb_keymap_key_repeats)              \
    S(xkb_keymap_mod_get_index) S(xkb_keymap_new_from_buffer) S(xkb_keymap_unref) S(xkb_state_key_get_layout) \
    S(xkb_state_key_get_one_sym) S(xkb_state_mod_name_is_active) S(xkb_state_new) S(xkb_state_unref)          \
    S(xkb_state_update_mask)

// libdecor draws the window's frame where the compositor draws none; it is opened
// only then.
#define FORMKIT_DECOR_SYMBOLS(S)                                                                             \
    S(libdecor_configuration_get_content_size) S(libdecor_configuration_get_window_state)                  \
    S(libdecor_decorate) S(libdecor_dispatch) S(libdecor_frame_commit) S(libdecor_frame_map)                \
    S(libdecor_frame_set_app_id) S(libdecor_frame_set_title) S(libdecor_frame_translate_coordinate)         \
    S(libdecor_frame_unref) S(libdecor_get_fd) S(libdecor_new) S(libdecor_state_free) S(libdecor_state_new) \
    S(libdecor_unref)

namespace formkit::wayland {

struct XkbCommonLibrary {
    static constexpr const char* kSoname = "libxkbcommon.so.0";
    FORMKIT_XKBCOMMON_SYMBOLS(FORMKIT_LIBRARY_ENTRY)
    void* library = nullptr;
    void Load()
    {
        if (!library)
            library = OpenSharedLibrary(kSoname);
        FORMKIT_XKBCOMMON_SYMBOLS(FORMKIT_LIBRARY_RESOLVE)
    }
};
extern XkbCommonLibrary xkbCommon;

struct DecorLibrary {
    static constexpr const char* kSoname = "libdecor-0.so.0";
    FORMKIT_DECOR_SYMBOLS(FORMKIT_LIBRARY_ENTRY)
    void* library = nullptr;
    void Load()
    {
        if (!library)
            library = OpenSharedLibrary(kSoname);
        FORMKIT_DECOR_SYMBOLS(FORMKIT_LIBRARY_RESOLVE)
    }
};
extern DecorLibrary decor;

}  // namespace formkit::wayland

#define xkb_context_new ::formkit::wayland::xkbCommon.xkb_context_new
#define xkb_context_set_log_fn ::formkit::wayland::xkbCommon.xkb_context_set_log_fn
#define xkb_context_unref ::formkit::wayland::xkbCommon.xkb_context_unref
#define xkb_keymap_key_repeats ::formkit::wayland::xkbCommon.xkb_keymap_key_repeats
#define xkb_keymap_mod_get_index ::formkit::wayland::xkbCommon.xkb_keymap_mod_get_index
#define xkb_keymap_new_from_buffer ::formkit::wayland::xkbCommon.xkb_keymap_new_from_buffer
#define xkb_keymap_unref ::formkit::wayland::xkbCommon.xkb_keymap_unref
#define xkb_state_key_get_layout ::formkit::wayland::xkbCommon.xkb_state_key_get_layout
#define xkb_state_key_get_one_sym ::formkit::wayland::xkbCommon.xkb_state_key_get_one_sym
#define xkb_state_mod_name_is_active ::formkit::wayland::xkbCommon.xkb_state_mod_name_is_active
#define xkb_state_new ::formkit::wayland::xkbCommon.xkb_state_new
#define xkb_state_unref ::formkit::wayland::xkbCommon.xkb_state_unref
#define xkb_state_update_mask ::formkit::wayland::xkbCommon.xkb_state_update_mask

#define libdecor_configuration_get_content_size ::formkit::wayland::decor.libdecor_configuration_get_content_size
#define libdecor_configuration_get_window_state ::formkit::wayland::decor.libdecor_configuration_get_window_state
#define libdecor_decorate ::formkit::wayland::decor.libdecor_decorate
#define libdecor_dispatch ::formkit::wayland::decor.libdecor_dispatch
#define libdecor_frame_commit ::formkit::wayland::decor.libdecor_frame_commit
#define libdecor_frame_map ::formkit::wayland::decor.libdecor_frame_map
#define libdecor_frame_set_app_id ::formkit::wayland::decor.libdecor_frame_set_app_id
#define libdecor_frame_set_title ::formkit::wayland::decor.libdecor_frame_set_title
#define libdecor_frame_translate_coordinate ::formkit::wayland::decor.libdecor_frame_translate_coordinate
#define libdecor_frame_unref ::formkit::wayland::decor.libdecor_frame_unref
#define libdecor_get_fd ::formkit::wayland::decor.libdecor_get_fd
#define libdecor_new ::formkit::wayland::decor.libdecor_new
#define libdecor_state_free ::formkit::wayland::decor.libdecor_state_free
#define libdecor_state_new ::formkit::wayland::decor.libdecor_state_new
#define libdecor_unref ::formkit::wayland::decor.libdecor_unref
