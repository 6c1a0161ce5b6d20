// SPDX-License-Identifier: MIT
// Key symbols to virtual-key codes, the keypad's NumLock rule, a modifier's own flag,
// and the three together for a key press.
#include "formkit/keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace formkit {

namespace {

// The keysyms with a code of their own, beside the runs KeyFromKeysym counts through.
struct KeysymKey {
    std::uint32_t keysym;
    // No entry uses 0 here, because KeyFromKeysym returns 0 to say that nothing matched.
    Word key;
};

// Several symbols may share a code, but a symbol should appear once, since the search stops at its
// first match. Shift+Tab commonly arrives as XK_ISO_Left_Tab, so it needs its own entry to count
// as Tab.
constexpr KeysymKey kKeysymKeys[] = {
    {XK_Left, VK_LEFT}, {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP}, {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT}, {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN}, {XK_KP_Down, VK_DOWN},
    {XK_Home, VK_HOME}, {XK_KP_Home, VK_HOME},
    {XK_End, VK_END}, {XK_KP_End, VK_END},
    {XK_Prior, VK_PRIOR}, {XK_KP_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT}, {XK_KP_Next, VK_NEXT},
    {XK_Insert, VK_INSERT}, {XK_KP_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE}, {XK_KP_Delete, VK_DELETE},
    {XK_KP_Begin, VK_CLEAR}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_KP_Enter, VK_RETURN}, {XK_Return, VK_RETURN},
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE}, {XK_KP_Space, VK_SPACE},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Meta_L, VK_MENU}, {XK_Meta_R, VK_MENU},
    {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN}, {XK_Menu, VK_APPS}, {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK}, {XK_Scroll_Lock, VK_SCROLL}, {XK_Pause, VK_PAUSE},
    {XK_Print, VK_SNAPSHOT}, {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS}, {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3}, {XK_bracketleft, VK_OEM_4}, {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7}, {XK_less, VK_OEM_102},
    {XF86XK_Back, VK_BROWSER_BACK}, {XF86XK_Forward, VK_BROWSER_FORWARD},
    {XF86XK_Refresh, VK_BROWSER_REFRESH}, {XF86XK_Stop, VK_BROWSER_STOP},
    {XF86XK_Search, VK_BROWSER_SEARCH}, {XF86XK_Favorites, VK_BROWSER_FAVORITES},
    {XF86XK_HomePage, VK_BROWSER_HOME}, {XF86XK_AudioMute, VK_VOLUME_MUTE},
    {XF86XK_AudioLowerVolume, VK_VOLUME_DOWN}, {XF86XK_AudioRaiseVolume, VK_VOLUME_UP},
    {XF86XK_AudioNext, VK_MEDIA_NEXT_TRACK}, {XF86XK_AudioPrev, VK_MEDIA_PREV_TRACK},
    {XF86XK_AudioStop, VK_MEDIA_STOP}, {XF86XK_AudioPlay, VK_MEDIA_PLAY_PAUSE},
    {XF86XK_Mail, VK_LAUNCH_MAIL},
};

}  // namespace

Word KeyFromKeysym(std::uint32_t keysym)
{
    // Small and capital letters give the same code, that of the capital: XK_d is XK_a + 3, so it
    // gives 'A' + 3 = 68, 'D'.
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<Word>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<Word>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<Word>('0' + (keysym - XK_0));
    // Both numberings run without a gap, so the offset carries over: XK_F5 gives 112 + 4 = 116.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<Word>(VK_F1 + (keysym - XK_F1));
    // Keypad digits stay distinct from the main row's: XK_KP_4 gives 96 + 4 = 100, XK_4 gives 52.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<Word>(VK_NUMPAD0 + (keysym - XK_KP_0));

    for (const KeysymKey& k : kKeysymKeys)
        if (k.keysym == keysym)
            return k.key;
    return 0;
}

namespace {

// The keys of a US keyboard's main block, row by row, each run of keys from the
// keycode (kernel code + 8) of its first.
struct KeyRun {
    std::uint32_t first;
    // The list only refers to its elements, so copying a run does not copy its codes. They last as
    // long as the table because it is initialised in place.
    std::initializer_list<Word> codes;
};

// The gaps between runs are keys such as Backspace and Tab (22 and 23), which UsKeyAt answers with
// 0.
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
    // Keycode 26 falls in the run from 24, at index 2, and gives 'E'. Both bounds are checked
    // before the subtraction, so the index stays inside the run.
    for (const KeyRun& run : kUsKeyboard)
        if (keycode >= run.first && keycode < run.first + run.codes.size())
            return run.codes.begin()[keycode - run.first];
    return 0;
}

// The keypad's navigation, digit and operator symbols lie in this one range, which ends just
// before XK_F1.
bool IsKeypadKeysym(std::uint32_t keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace

Word KeyFromKeyPress(std::uint32_t keysym, std::uint32_t keycode)
{
    // The symbol must be tried before the place: on a French layout keycode 24 gives XK_a and so
    // 'A', where its place alone would say 'Q'.
    if (const Word own = KeyFromKeysym(keysym))
        return own;
    // With a Cyrillic layout the letter at keycode 24 has no code in KeyFromKeysym, so its place
    // supplies 'Q'.
    if (const Word placed = UsKeyAt(keycode))
        return placed;
    return VK_UNASSIGNED;
}

std::uint32_t KeypadKeysym(std::uint32_t plain, std::uint32_t numLockSym, bool numLock, bool shiftDown)
{
    // For a key with XK_KP_Left and XK_KP_4, NumLock alone picks the digit; adding Shift returns
    // to the arrow. With NumLock off, Shift does not bring the digit.
    if (IsKeypadKeysym(plain) && IsKeypadKeysym(numLockSym) && numLock && !shiftDown)
        return numLockSym;
    return plain;
}

TShiftState WithOwnFlag(Word key, TShiftState shift)
{
    // The state was passed by value, so the flag is added to a copy and the caller's stays as it
    // was. Adding a flag already present changes nothing.
    switch (key) {
    case VK_SHIFT: return shift << ssShift;
    case VK_CONTROL: return shift << ssCtrl;
    case VK_MENU: return shift << ssAlt;
    default: return shift;
    }
}

PressedKey PressedKeyFor(std::uint32_t plain, std::uint32_t numLockSym, std::uint32_t keycode, bool numLock,
                         TShiftState held)
{
    // The keypad choice uses the modifiers held before this press, and must come first because the
    // code is looked up from the chosen symbol.
    const std::uint32_t sym = KeypadKeysym(plain, numLockSym, numLock, held.Contains(ssShift));
    const Word key = KeyFromKeyPress(sym, keycode);
    // The flag depends on the finished code: left Shift pressed with nothing held gives VK_SHIFT
    // with ssShift set.
    return {key, WithOwnFlag(key, held)};
}

}  // namespace formkit
