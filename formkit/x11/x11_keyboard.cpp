// SPDX-License-Identifier: MIT
// Keys as this X server maps them: which modifier bits Alt and NumLock sit on, and
// what a key press means to the library.
#include "formkit/keysyms.h"
#include "formkit/x11/x11_display.h"
#include "formkit/x11/x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace formkit::x11 {

void ReadModifierMasks(X11Display& d)
{
    XModifierKeymap* map = XGetModifierMapping(d.dpy);
    if (!map)
        return;
    d.altMask = 0;
    d.numLockMask = 0;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (!code)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(d.dpy, code, 0, 0);
            if (sym == XK_Alt_L || sym == XK_Alt_R)
                d.altMask |= 1u << mod;
            if (sym == XK_Num_Lock)
                d.numLockMask |= 1u << mod;
        }
    if (!d.altMask)
        d.altMask = Mod1Mask;
    XFreeModifiermap(map);
}

// Picks the symbol the key stands for, with NumLock deciding on the keypad. X reports
// the state from before the event, so a modifier key's own press adds its own flag.
std::optional<KeyDown> TranslateKeyPress(const X11Display& d, const XKeyEvent& key)
{
    const unsigned group = XkbGroupForCoreState(key.state);
    const auto code = static_cast<KeyCode>(key.keycode);
    const KeySym plain = XkbKeycodeToKeysym(d.dpy, code, static_cast<int>(group), 0);
    const KeySym shifted = XkbKeycodeToKeysym(d.dpy, code, static_cast<int>(group), 1);
    const std::uint32_t sym = KeypadKeysym(static_cast<std::uint32_t>(plain), static_cast<std::uint32_t>(shifted),
                                           (key.state & d.numLockMask) != 0, (key.state & ShiftMask) != 0);
    const Word vk = KeyFromKeysym(sym);
    if (!vk)
        return std::nullopt;
    return KeyDown{vk, WithOwnFlag(vk, ShiftFromState(key.state, d.altMask))};
}

}  // namespace formkit::x11
