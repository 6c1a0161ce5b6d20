// SPDX-License-Identifier: MIT
#include "formkit/web/web_keys.h"

#include <span>

namespace formkit::web {

namespace {

// Turns a browser key event into a virtual-key code and a shift state, and tells which codes are
// kept from the browser. KeyFromEvent tries the event's meaning first and its place on the
// keyboard last, and the first step to give a code wins. The lookup helpers return 0 for "no
// match", which lets each step fall through to the next. The code it settles on is what
// ShiftFromEvent and TakesKey expect as their key.
struct Name {
    std::string_view name;
    Word key;
};

// Linear search for an exact, case-sensitive match. The 0 for "not found" works because no table
// entry has 0 as its key, so keep it that way.
Word Find(std::span<const Name> names, std::string_view name)
{
    for (const Name& n : names)
        if (n.name == name)
            return n.key;
    return 0;
}

// KeyboardEvent.key values that name a key with a code of its own.
constexpr Name kMeanings[] = {
    {"ArrowLeft", VK_LEFT}, {"ArrowUp", VK_UP}, {"ArrowRight", VK_RIGHT}, {"ArrowDown", VK_DOWN},
    {"Home", VK_HOME}, {"End", VK_END}, {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
    {"Insert", VK_INSERT}, {"Delete", VK_DELETE}, {"Clear", VK_CLEAR},
    {"Backspace", VK_BACK}, {"Tab", VK_TAB}, {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {" ", VK_SPACE},
    {"Shift", VK_SHIFT}, {"Control", VK_CONTROL}, {"Alt", VK_MENU}, {"Meta", VK_LWIN},
    {"CapsLock", VK_CAPITAL}, {"NumLock", VK_NUMLOCK}, {"ScrollLock", VK_SCROLL},
    {"Pause", VK_PAUSE}, {"PrintScreen", VK_SNAPSHOT}, {"ContextMenu", VK_APPS},
    {"BrowserBack", VK_BROWSER_BACK}, {"BrowserForward", VK_BROWSER_FORWARD},
    {"BrowserRefresh", VK_BROWSER_REFRESH}, {"BrowserStop", VK_BROWSER_STOP},
    {"BrowserSearch", VK_BROWSER_SEARCH}, {"BrowserFavorites", VK_BROWSER_FAVORITES},
    {"BrowserHome", VK_BROWSER_HOME}, {"AudioVolumeMute", VK_VOLUME_MUTE},
    {"AudioVolumeDown", VK_VOLUME_DOWN}, {"AudioVolumeUp", VK_VOLUME_UP},
    {"MediaTrackNext", VK_MEDIA_NEXT_TRACK}, {"MediaTrackPrevious", VK_MEDIA_PREV_TRACK},
    {"MediaStop", VK_MEDIA_STOP}, {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE}, {"LaunchMail", VK_LAUNCH_MAIL},
};

// KeyboardEvent.code values, the key's place on a US keyboard, for keys whose meaning
// has no code of its own: punctuation, and whatever a layout puts on a letter key.
constexpr Name kPlaces[] = {
    {"Space", VK_SPACE}, {"Minus", VK_OEM_MINUS}, {"Equal", VK_OEM_PLUS}, {"BracketLeft", VK_OEM_4},
    {"BracketRight", VK_OEM_6}, {"Backslash", VK_OEM_5}, {"Semicolon", VK_OEM_1}, {"Quote", VK_OEM_7},
    {"Backquote", VK_OEM_3}, {"Comma", VK_OEM_COMMA}, {"Period", VK_OEM_PERIOD}, {"Slash", VK_OEM_2},
    {"IntlBackslash", VK_OEM_102}, {"NumpadMultiply", VK_MULTIPLY}, {"NumpadAdd", VK_ADD},
    {"NumpadSubtract", VK_SUBTRACT}, {"NumpadDecimal", VK_DECIMAL}, {"NumpadDivide", VK_DIVIDE},
    {"NumpadEnter", VK_RETURN},
};

// substr clamps to the length of s, so a string shorter than the prefix, even an empty one, simply
// compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "F1".."F24" to VK_F1..VK_F24, else 0.
Word FunctionKey(std::string_view key)
{
    // A lone "F" is the letter, left for KeyFromEvent's single-character step. At most two digits
    // follow, so n cannot overflow.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F')
        return 0;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    // "F12" makes n 1, then 12, giving VK_F1 + 11; "F0" and "F25" give 0.
    return n >= 1 && n <= 24 ? static_cast<Word>(VK_F1 + n - 1) : 0;
}

}  // namespace

Word KeyFromEvent(const KeyEvent& e)
{
    // Must precede the place lookups: the keypad's 4 with NumLock off has key "ArrowLeft" and code
    // "Numpad4", and leaves here as VK_LEFT.
    if (const Word meant = Find(kMeanings, e.key))
        return meant;
    if (const Word f = FunctionKey(e.key))
        return f;
    // Only single-byte keys are judged here; punctuation such as ";" matches no range and falls
    // through to its place.
    if (e.key.size() == 1) {
        const char c = e.key[0];
        // The keypad's digits keep their own codes, as NumLock makes them.
        if (c >= '0' && c <= '9')
            return static_cast<Word>(StartsWith(e.code, "Numpad") ? VK_NUMPAD0 + (c - '0') : c);
        // Letter codes are the capitals, so "q" and "Q" both give 'Q'.
        if (c >= 'a' && c <= 'z')
            return static_cast<Word>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z')
            return static_cast<Word>(c);
    }
    // By place: the letter and digit rows, then the rest of a US keyboard.
    if (e.code.size() == 4 && StartsWith(e.code, "Key") && e.code[3] >= 'A' && e.code[3] <= 'Z')
        return static_cast<Word>(e.code[3]);
    // Shift+1 on a US keyboard has key "!" and code "Digit1", so it gives '1'. The size test comes
    // first and keeps code[5] in range.
    if (e.code.size() == 6 && StartsWith(e.code, "Digit") && e.code[5] >= '0' && e.code[5] <= '9')
        return static_cast<Word>(e.code[5]);
    // A dead key arrives as "Dead", which no earlier step knows; with code "Quote" it gives
    // VK_OEM_7.
    if (const Word placed = Find(kPlaces, e.code))
        return placed;
    return VK_UNASSIGNED;
}

TShiftState ShiftFromEvent(const KeyEvent& e, Word key)
{
    TShiftState s;
    // The key is tested besides the flag, so a modifier's own press counts as held whatever the
    // event's flag says.
    if (e.shiftKey || key == VK_SHIFT)
        s << ssShift;
    if (e.ctrlKey || key == VK_CONTROL)
        s << ssCtrl;
    if (e.altKey || key == VK_MENU)
        s << ssAlt;
    return s;
}

// Relies on left, up, right and down having consecutive codes, in that order.
bool TakesKey(Word key) { return key >= VK_LEFT && key <= VK_DOWN; }

}  // namespace formkit::web
