// SPDX-License-Identifier: MIT
// Key symbols to virtual-key codes, the keypad's NumLock rule, a modifier's own flag.
#include "formkit/keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace formkit {

Word KeyFromKeysym(std::uint32_t keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<Word>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<Word>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<Word>('0' + (keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<Word>(VK_F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<Word>(VK_NUMPAD0 + (keysym - XK_KP_0));

    switch (keysym) {
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_KP_Begin: return VK_CLEAR;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_KP_Enter:
    case XK_Return: return VK_RETURN;
    case XK_BackSpace: return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Escape: return VK_ESCAPE;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Pause: return VK_PAUSE;
    case XK_Print: return VK_SNAPSHOT;
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    case XK_less: return VK_OEM_102;
    case XF86XK_Back: return VK_BROWSER_BACK;
    case XF86XK_Forward: return VK_BROWSER_FORWARD;
    case XF86XK_Refresh: return VK_BROWSER_REFRESH;
    case XF86XK_Stop: return VK_BROWSER_STOP;
    case XF86XK_Search: return VK_BROWSER_SEARCH;
    case XF86XK_Favorites: return VK_BROWSER_FAVORITES;
    case XF86XK_HomePage: return VK_BROWSER_HOME;
    case XF86XK_AudioMute: return VK_VOLUME_MUTE;
    case XF86XK_AudioLowerVolume: return VK_VOLUME_DOWN;
    case XF86XK_AudioRaiseVolume: return VK_VOLUME_UP;
    case XF86XK_AudioNext: return VK_MEDIA_NEXT_TRACK;
    case XF86XK_AudioPrev: return VK_MEDIA_PREV_TRACK;
    case XF86XK_AudioStop: return VK_MEDIA_STOP;
    case XF86XK_AudioPlay: return VK_MEDIA_PLAY_PAUSE;
    case XF86XK_Mail: return VK_LAUNCH_MAIL;
    default: return 0;
    }
}

namespace {

// The keys of a US keyboard's main block, row by row, each run of keys from the
// keycode (kernel code + 8) of its first.
struct KeyRun {
    std::uint32_t first;
    std::initializer_list<Word> codes;
};

const KeyRun kUsKeyboard[] = {
    {10, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS, VK_OEM_PLUS}},
    {24, {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VK_OEM_4, VK_OEM_6}},
    {38, {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3}},
    {51, {VK_OEM_5, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2}},
    {94, {VK_OEM_102}},
};

// The code of the key at this place on a US keyboard, or 0 off its main block.
Word UsKeyAt(std::uint32_t keycode)
{
    for (const KeyRun& run : kUsKeyboard)
        if (keycode >= run.first && keycode < run.first + run.codes.size())
            return run.codes.begin()[keycode - run.first];
    return 0;
}

bool IsKeypadKeysym(std::uint32_t keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace

Word KeyFromKeyPress(std::uint32_t keysym, std::uint32_t keycode)
{
    if (const Word own = KeyFromKeysym(keysym))
        return own;
    if (const Word placed = UsKeyAt(keycode))
        return placed;
    return VK_UNASSIGNED;
}

std::uint32_t KeypadKeysym(std::uint32_t plain, std::uint32_t shifted, bool numLock, bool shiftDown)
{
    if (IsKeypadKeysym(plain) && IsKeypadKeysym(shifted) && numLock && !shiftDown)
        return shifted;
    return plain;
}

TShiftState WithOwnFlag(Word key, TShiftState shift)
{
    switch (key) {
    case VK_SHIFT: return shift << ssShift;
    case VK_CONTROL: return shift << ssCtrl;
    case VK_MENU: return shift << ssAlt;
    default: return shift;
    }
}

}  // namespace formkit
