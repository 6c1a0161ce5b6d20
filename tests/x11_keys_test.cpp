// SPDX-License-Identifier: MIT
// The Xlib backend's key rules, each on its own: key symbols to virtual-key codes,
// the keypad's NumLock rule, the X state to the shift state, a modifier's own flag;
// and a press through all of them, as both Linux backends deliver it.
#include "formkit/keys.h"
#include "formkit/keysyms.h"
#include "formkit/x11/x11_keys.h"

// gtest before the X headers: X.h defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using namespace formkit;

namespace {

// The three flags that matter, as "sca" letters ("-" for none), for readable tables.
std::string Flags(TShiftState s)
{
    // The letters are appended in a fixed order, Shift, Ctrl, Alt, whatever order the flags were
    // set in. Expected text in the tables must follow it: Shift pressed while Ctrl is held reads
    // "sc", not "cs".
    std::string out;
    if (s.Contains(ssShift))
        out += 's';
    if (s.Contains(ssCtrl))
        out += 'c';
    if (s.Contains(ssAlt))
        out += 'a';
    // An empty set becomes "-", so a failed comparison prints something visible instead of an
    // empty string.
    return out.empty() ? "-" : out;
}

}  // namespace

// Looks at the symbol alone, with no keycode to fall back on. A symbol without a code of its own,
// such as XK_exclam, must give 0. Cursor symbols of the keypad share the arrow keys' codes, while
// the keypad's digits keep codes apart from the digit row.
TEST(X11Keys, SymbolsMapToVirtualKeys)
{
    const struct {
        unsigned long sym;
        // Codes in a run are written as an offset from the first: F12 is VK_F1 + 11 and F24 is
        // VK_F1 + 23, because the numbering starts at F1 and not at zero.
        Word vk;
    } cases[] = {
        {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN},
        {XK_KP_Left, VK_LEFT}, {XK_KP_Up, VK_UP}, {XK_KP_Right, VK_RIGHT}, {XK_KP_Down, VK_DOWN},
        {XK_KP_4, VK_NUMPAD0 + 4}, {XK_KP_8, VK_NUMPAD0 + 8}, {XK_KP_6, VK_NUMPAD0 + 6}, {XK_KP_2, VK_NUMPAD0 + 2},
        {XK_a, 'A'}, {XK_A, 'A'}, {XK_z, 'Z'}, {XK_0, '0'}, {XK_9, '9'},
        {XK_Home, VK_HOME}, {XK_F1, VK_F1}, {XK_F12, VK_F1 + 11},
        {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB},
        {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
        {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU},
        {XK_Escape, VK_ESCAPE}, {XK_Return, VK_RETURN}, {XK_space, VK_SPACE}, {XK_comma, VK_OEM_COMMA},
        {XK_VoidSymbol, 0}, {XK_exclam, 0},
        {XK_KP_Begin, VK_CLEAR}, {XK_KP_5, VK_NUMPAD0 + 5}, {XK_F24, VK_F1 + 23}, {XK_KP_Enter, VK_RETURN},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every wrong row. The symbol is printed
    // in hexadecimal, the form the X headers use, because these rows have no name.
    for (const auto& c : cases)
        EXPECT_EQ(KeyFromKeysym(static_cast<std::uint32_t>(c.sym)), c.vk) << "keysym 0x" << std::hex << c.sym;
}

// Every press has a code: its symbol's own, else the code of the US key at its place
// (X keycodes: the kernel's plus 8), else one that no key rule acts on.
TEST(X11Keys, EveryPressHasACode)
{
    const struct {
        const char* name;
        std::uint32_t sym;
        // Example of the offset: 38 less 8 is 30, the kernel's number for the A key, so Cyrillic
        // ef there gives 'A'. The first row uses 24, the place of Q, so that 'A' can only have
        // come from the symbol.
        std::uint32_t keycode;
        // A press that finds no code expects VK_UNASSIGNED, not the 0 that KeyFromKeysym gives.
        // Keycode 22 is Backspace's place, and a Greek letter there must still not be given a code
        // from the place.
        Word vk;
    } cases[] = {
        {"a symbol's own code wins over the place", XK_a, 24, 'A'},
        {"an arrow wherever it sits", XK_Left, 38, VK_LEFT},
        {"Cyrillic ef on the A key", XK_Cyrillic_ef, 38, 'A'},
        {"Greek alpha on the A key", XK_Greek_alpha, 38, 'A'},
        {"e acute on the 2 key (AZERTY)", XK_eacute, 11, '2'},
        {"ampersand on the 1 key (AZERTY)", XK_ampersand, 10, '1'},
        {"u umlaut on the [ key (German)", XK_udiaeresis, 34, VK_OEM_4},
        {"o umlaut on the ; key (German)", XK_odiaeresis, 47, VK_OEM_1},
        {"Cyrillic yu on the . key", XK_Cyrillic_yu, 60, VK_OEM_PERIOD},
        {"the key beside left Shift", XK_bar, 94, VK_OEM_102},
        {"Cyrillic io on the ` key", XK_Cyrillic_io, 49, VK_OEM_3},
        {"M, last letter of the bottom row", XK_Cyrillic_softsign, 58, 'M'},
        {"a media key has its own code", XF86XK_AudioMute, 121, VK_VOLUME_MUTE},
        {"the volume keys", XF86XK_AudioRaiseVolume, 123, VK_VOLUME_UP},
        {"a symbol with no code on a spare key", XK_Greek_alpha, 93, VK_UNASSIGNED},
        {"no symbol at all on a spare key", NoSymbol, 97, VK_UNASSIGNED},
        {"no symbol at all on a letter key", NoSymbol, 52, 'Z'},
        {"just past the digit row", XK_Greek_alpha, 22, VK_UNASSIGNED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyFromKeyPress(c.sym, c.keycode), c.vk) << c.name;
}

// The second symbol is expected only when NumLock is on, Shift is up and that symbol belongs to
// the keypad. In every other row the plain symbol comes back unchanged, so held Shift turns keypad
// 4 back into XK_KP_Left even with NumLock on.
TEST(X11Keys, KeypadGivesDigitsOnlyWithNumLockOnAndShiftUp)
{
    const struct {
        const char* name;
        unsigned long plain, numLockSym;
        bool numLock, shiftDown;
        unsigned long want;
    } cases[] = {
        {"keypad 4, NumLock off", XK_KP_Left, XK_KP_4, false, false, XK_KP_Left},
        {"keypad 4, NumLock on", XK_KP_Left, XK_KP_4, true, false, XK_KP_4},
        {"keypad 4, NumLock on, Shift held", XK_KP_Left, XK_KP_4, true, true, XK_KP_Left},
        {"keypad 4, NumLock off, Shift held", XK_KP_Left, XK_KP_4, false, true, XK_KP_Left},
        {"keypad centre, NumLock on", XK_KP_Begin, XK_KP_5, true, false, XK_KP_5},
        {"a letter is not the keypad's", XK_a, XK_A, true, false, XK_a},
        {"keypad key whose second level is not the keypad's", XK_KP_Left, XK_4, true, false, XK_KP_Left},
        {"arrow key with no second symbol", XK_Left, NoSymbol, true, false, XK_Left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeypadKeysym(static_cast<std::uint32_t>(c.plain), static_cast<std::uint32_t>(c.numLockSym), c.numLock, c.shiftDown),
                  c.want)
            << c.name;
}

TEST(X11Keys, StateGivesShiftCtrlAndAltFromItsOwnBits)
{
    const struct {
        const char* name;
        // The bit that means Alt is passed in, since an X server may map Alt to any of the Mod
        // bits. The row with Mod1Mask held and Mod3Mask as the Alt bit would fail if Mod1 were
        // taken for Alt regardless.
        unsigned state, altMask;
        const char* want;
    } cases[] = {
        {"nothing held", 0, Mod1Mask, "-"},
        {"Shift", ShiftMask, Mod1Mask, "s"},
        {"Ctrl", ControlMask, Mod1Mask, "c"},
        {"Alt on Mod1", Mod1Mask, Mod1Mask, "a"},
        {"all three", ShiftMask | ControlMask | Mod1Mask, Mod1Mask, "sca"},
        {"Caps Lock and NumLock count for nothing", LockMask | Mod2Mask, Mod1Mask, "-"},
        {"Alt where this server maps it", Mod3Mask, Mod3Mask, "a"},
        {"Mod1 is not Alt when Alt is elsewhere", Mod1Mask, Mod3Mask, "-"},
        {"pointer buttons count for nothing", Button1Mask | Button3Mask, Mod1Mask, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Flags(x11::ShiftFromState(c.state, c.altMask)), c.want) << c.name;
}

// X reports the modifiers as they were just before the event, so the state sent with Shift's own
// press lacks Shift. WithOwnFlag adds the flag of the key being pressed and keeps those already
// held.
TEST(X11Keys, ModifierKeyCountsAsHeldInItsOwnPress)
{
    // Filled before the table is built, because each row stores its own copy of the set. A row
    // with {} starts with nothing held.
    TShiftState ctrlHeld;
    ctrlHeld << ssCtrl;
    const struct {
        const char* name;
        Word key;
        TShiftState before;
        const char* want;
    } cases[] = {
        {"Shift's own press", VK_SHIFT, {}, "s"},
        {"Ctrl's own press", VK_CONTROL, {}, "c"},
        {"Alt's own press", VK_MENU, {}, "a"},
        {"Shift pressed with Ctrl held", VK_SHIFT, ctrlHeld, "sc"},
        {"an arrow adds nothing", VK_LEFT, {}, "-"},
        {"an arrow keeps what is held", VK_RIGHT, ctrlHeld, "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Flags(WithOwnFlag(c.key, c.before)), c.want) << c.name;
}

// The three rules together, as both Linux backends deliver a press (X keycodes).
TEST(X11Keys, APressGivesItsCodeAndTheModifiersWithItsOwn)
{
    TShiftState shiftHeld, ctrlHeld;
    shiftHeld << ssShift;
    ctrlHeld << ssCtrl;
    const struct {
        const char* name;
        // Both symbols and the keycode are given, as the press needs all three: the keypad rule
        // picks one symbol, and the keycode serves when that symbol has no code, as with Cyrillic
        // ef at 38.
        std::uint32_t plain, numLockSym, keycode;
        bool numLock;
        TShiftState held;
        Word vk;
        const char* want;
    } cases[] = {
        {"keypad 4 with NumLock on", XK_KP_Left, XK_KP_4, 83, true, {}, VK_NUMPAD0 + 4, "-"},
        {"keypad 4 with NumLock on and Shift held", XK_KP_Left, XK_KP_4, 83, true, shiftHeld, VK_LEFT, "s"},
        {"Cyrillic ef on the A key with Ctrl held", XK_Cyrillic_ef, XK_Cyrillic_ef, 38, false, ctrlHeld, 'A', "c"},
        {"left Shift's own press", XK_Shift_L, XK_Shift_L, 50, false, {}, VK_SHIFT, "s"},
        {"Ctrl's own press with Shift held", XK_Control_L, XK_Control_L, 37, true, shiftHeld, VK_CONTROL, "sc"},
    };
    for (const auto& c : cases) {
        // Shift is not passed separately; it is part of held. The first two rows differ only
        // there: with nothing held keypad 4 gives VK_NUMPAD0 + 4, and with Shift held it gives
        // VK_LEFT and "s".
        const PressedKey press = PressedKeyFor(c.plain, c.numLockSym, c.keycode, c.numLock, c.held);
        EXPECT_EQ(press.key, c.vk) << c.name;
        // The flags are checked even when the code above was wrong, so a failure shows which half
        // of the result broke.
        EXPECT_EQ(Flags(press.shift), c.want) << c.name;
    }
}
