// SPDX-License-Identifier: MIT
// A stand-in for libwayland-client.so.0 that loads and holds every function the
// program takes from the real one but wl_proxy_marshal_flags. None of them is meant
// to be called: the program must refuse the library before it calls any.
extern "C" {
void wl_display_cancel_read() {}
void wl_display_connect() {}
void wl_display_disconnect() {}
void wl_display_dispatch() {}
void wl_display_dispatch_pending() {}
void wl_display_flush() {}
void wl_display_get_error() {}
void wl_display_get_fd() {}
void wl_display_get_protocol_error() {}
void wl_display_prepare_read() {}
void wl_display_read_events() {}
void wl_display_roundtrip() {}
void wl_log_set_handler_client() {}
void wl_proxy_add_listener() {}
void wl_proxy_destroy() {}
void wl_proxy_get_version() {}
}
