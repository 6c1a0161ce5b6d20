// SPDX-License-Identifier: MIT
// Keys as this X server maps them: which modifier bits Alt and NumLock sit on, and
// what a key press means to the library.
#include "formkit/keysyms.h"
#include "formkit/x11/x11_display.h"
#include "formkit/x11/x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace formkit::x11 {

namespace {

// The symbol a key gives with these modifiers and this layout group, found the way
// Xlib itself finds it: through the keyboard extension's key types and group
// wrapping, or, without the extension, through the core key map (its Mode_switch
// group and its keypad rule).
KeySym KeysymFor(const X11Display& d, unsigned keycode, unsigned state)
{
    unsigned consumed = 0;
    KeySym sym = NoSymbol;
    if (!XkbLookupKeySym(d.dpy, static_cast<KeyCode>(keycode), state, &consumed, &sym))
        return NoSymbol;
    return sym;
}

// What of an event's state chooses the layout group: with the extension the group
// in bits 13 and 14; in the core protocol whatever modifier holds Mode_switch, so
// everything but the modifiers that choose a symbol within the group.
unsigned GroupState(const X11Display& d, unsigned state)
{
    if (d.xkb)
        return XkbBuildCoreState(0, XkbGroupForCoreState(state));
    return state & ~(ShiftMask | LockMask | d.numLockMask);
}

}  // namespace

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
            const KeySym sym = KeysymFor(d, code, 0);
            if (sym == XK_Alt_L || sym == XK_Alt_R)
                d.altMask |= 1u << mod;
            if (sym == XK_Num_Lock)
                d.numLockMask |= 1u << mod;
        }
    if (!d.altMask)
        d.altMask = Mod1Mask;
    XFreeModifiermap(map);
}

void ReadKeyboard(X11Display& d)
{
    d.keyboardRead = true;
    // A held key then comes as presses alone, not as a release and a press each time.
    Bool supported = False;
    if (d.xkb)
        XkbSetDetectableAutoRepeat(d.dpy, True, &supported);
    ReadModifierMasks(d);
}

// Picks the symbol the key stands for in the active layout group, with NumLock
// deciding on the keypad; the keycode decides for a symbol with no code of its own.
// X reports the state from before the event, so a modifier key's own press adds its
// own flag.
PressedKey TranslateKeyPress(const X11Display& d, const XKeyEvent& key)
{
    const unsigned group = GroupState(d, key.state);
    const KeySym plain = KeysymFor(d, key.keycode, group);
    // The keypad's digit is the symbol NumLock gives: in XKB's keypad types Shift
    // alone does not always reach it.
    const KeySym numLockSym = KeysymFor(d, key.keycode, group | d.numLockMask);
    return PressedKeyFor(static_cast<std::uint32_t>(plain), static_cast<std::uint32_t>(numLockSym), key.keycode,
                         (key.state & d.numLockMask) != 0, ShiftFromState(key.state, d.altMask));
}

}  // namespace formkit::x11
