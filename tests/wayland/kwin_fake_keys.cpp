// SPDX-License-Identifier: MIT
// The KWin tests' typist: a small Wayland client that presses and releases keys
// through KWin's org_kde_kwin_fake_input, which sends them to the focused window as a
// real keyboard's. Arguments, in order: +CODE presses the key of that evdev code,
// -CODE releases it, wait:MS sleeps (with every event so far delivered). Exits 0 once
// KWin has had every event; 1 with a line on stderr otherwise.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Globals {
    org_kde_kwin_fake_input* fakeInput = nullptr;
    std::uint32_t version = 0;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* iface, std::uint32_t version)
{
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && !g->fakeInput && version >= 4) {
        g->version = 4;
        g->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int Fail(const std::string& why)
{
    std::fprintf(stderr, "kwin_fake_keys: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return Fail("cannot reach the compositor");
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    if (wl_display_roundtrip(display) < 0)
        return Fail("the compositor ended the connection");
    if (!g.fakeInput)
        return Fail("the compositor offers no org_kde_kwin_fake_input of version 4 (KWin with "
                    "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 does)");
    org_kde_kwin_fake_input_authenticate(g.fakeInput, "ostrevan tests", "typing in the program's window");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        char* end = nullptr;
        if (a.rfind("wait:", 0) == 0) {
            const long ms = std::strtol(a.c_str() + 5, &end, 10);
            if (*end || ms < 0)
                return Fail("not a time: " + a);
            if (wl_display_roundtrip(display) < 0)
                return Fail("the compositor ended the connection");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            continue;
        }
        if (a.size() < 2 || (a[0] != '+' && a[0] != '-'))
            return Fail("not a key: " + a);
        const long code = std::strtol(a.c_str() + 1, &end, 10);
        if (*end || code <= 0)
            return Fail("not a key code: " + a);
        org_kde_kwin_fake_input_keyboard_key(g.fakeInput, static_cast<std::uint32_t>(code), a[0] == '+' ? 1 : 0);
    }
    if (wl_display_roundtrip(display) < 0)
        return Fail("the compositor ended the connection");
    org_kde_kwin_fake_input_destroy(g.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
