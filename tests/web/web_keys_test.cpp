// SPDX-License-Identifier: MIT
// What a browser's keydown event turns into: the key code, the modifier set, and
// whether the page's own action for it is cancelled.
#include "formkit/web/web_keys.h"

#include <gtest/gtest.h>

using namespace formkit;
using namespace formkit::web;

// Three table-driven tests pin down how a browser key event becomes what the program handles.
// KeyFromEvent turns an event's code and key strings into a virtual-key code, ShiftFromEvent
// combines that code with the event's flags into a modifier set, and TakesKey decides from the
// code alone. The tables share no state, and a failed row prints its name while the rest still
// run.
TEST(WebKeys, EventsGiveTheKeyCodeByMeaningThenByPlace)
{
    const struct {
        const char* name;
        // The physical place of the key, which stays the same under any layout: AZERTY's A still
        // arrives as KeyQ.
        const char* code;
        // What the press means under the current layout and NumLock. It decides where it names a
        // key or a Latin letter: Numpad4 gives VK_LEFT with "ArrowLeft" but VK_NUMPAD0 + 4 with
        // "4". Where it settles nothing, as with "Dead", a Cyrillic letter or the "&" on Digit1,
        // the expected code follows the place instead.
        const char* key;
        // VK_UNASSIGNED stands for an event with no matching key, empty strings included. Function
        // keys count up from VK_F1, so F24 is VK_F1 + 23 and F25 falls outside the range.
        Word want;
    } cases[] = {
        {"left arrow", "ArrowLeft", "ArrowLeft", VK_LEFT},
        {"up arrow", "ArrowUp", "ArrowUp", VK_UP},
        {"right arrow", "ArrowRight", "ArrowRight", VK_RIGHT},
        {"down arrow", "ArrowDown", "ArrowDown", VK_DOWN},
        {"keypad 4 with NumLock off", "Numpad4", "ArrowLeft", VK_LEFT},
        {"keypad 8 with NumLock off", "Numpad8", "ArrowUp", VK_UP},
        {"keypad 6 with NumLock off", "Numpad6", "ArrowRight", VK_RIGHT},
        {"keypad 2 with NumLock off", "Numpad2", "ArrowDown", VK_DOWN},
        {"keypad 4 with NumLock on", "Numpad4", "4", VK_NUMPAD0 + 4},
        {"keypad 0 with NumLock on", "Numpad0", "0", VK_NUMPAD0},
        {"keypad 5 with NumLock off", "Numpad5", "Clear", VK_CLEAR},
        {"keypad 7 with NumLock off", "Numpad7", "Home", VK_HOME},
        {"keypad multiply", "NumpadMultiply", "*", VK_MULTIPLY},
        {"keypad enter", "NumpadEnter", "Enter", VK_RETURN},
        {"letter", "KeyA", "a", 'A'},
        {"capital letter", "KeyA", "A", 'A'},
        {"letter moved by the layout (AZERTY's A on the Q key)", "KeyQ", "a", 'A'},
        {"Cyrillic letter on the A key", "KeyF", "\xD0\xB0", 'F'},
        {"digit", "Digit5", "5", '5'},
        {"shifted digit", "Digit5", "%", '5'},
        {"AZERTY's 1 key unshifted", "Digit1", "&", '1'},
        {"dead key", "BracketLeft", "Dead", VK_OEM_4},
        {"space", "Space", " ", VK_SPACE},
        {"Tab", "Tab", "Tab", VK_TAB},
        {"Escape", "Escape", "Escape", VK_ESCAPE},
        {"Home", "Home", "Home", VK_HOME},
        {"End", "End", "End", VK_END},
        {"Enter", "Enter", "Enter", VK_RETURN},
        {"left Ctrl", "ControlLeft", "Control", VK_CONTROL},
        {"right Ctrl", "ControlRight", "Control", VK_CONTROL},
        {"left Shift", "ShiftLeft", "Shift", VK_SHIFT},
        {"left Alt", "AltLeft", "Alt", VK_MENU},
        {"NumLock", "NumLock", "NumLock", VK_NUMLOCK},
        {"CapsLock", "CapsLock", "CapsLock", VK_CAPITAL},
        {"F1", "F1", "F1", VK_F1},
        {"F5", "F5", "F5", VK_F1 + 4},
        {"F24", "F24", "F24", VK_F1 + 23},
        {"F25 is no function key of ours", "F25", "F25", VK_UNASSIGNED},
        {"semicolon", "Semicolon", ";", VK_OEM_1},
        {"the key beside left Shift", "IntlBackslash", "<", VK_OEM_102},
        {"browser back", "BrowserBack", "BrowserBack", VK_BROWSER_BACK},
        {"unknown key", "Lang1", "HangulMode", VK_UNASSIGNED},
        {"nothing at all", "", "", VK_UNASSIGNED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyFromEvent({c.code, c.key}), c.want) << c.name;
}

TEST(WebKeys, ModifiersComeFromTheEventWithAModifiersOwnFlag)
{
    const struct {
        const char* name;
        // The flags follow the two strings in the order shift, ctrl, alt; rows that give only the
        // strings expect them to count as not held.
        KeyEvent event;
        bool shift, ctrl, alt;
    } cases[] = {
        {"none", {"ArrowLeft", "ArrowLeft"}, false, false, false},
        {"shift", {"ArrowLeft", "ArrowLeft", true, false, false}, true, false, false},
        {"ctrl", {"ArrowLeft", "ArrowLeft", false, true, false}, false, true, false},
        {"alt", {"ArrowLeft", "ArrowLeft", false, false, true}, false, false, true},
        {"all three", {"ArrowLeft", "ArrowLeft", true, true, true}, true, true, true},
        {"Shift's own press without its flag", {"ShiftLeft", "Shift"}, true, false, false},
        {"Ctrl's own press without its flag", {"ControlRight", "Control"}, false, true, false},
        {"Alt's own press without its flag", {"AltLeft", "Alt"}, false, false, true},
    };
    for (const auto& c : cases) {
        // The key code has to be worked out first, because a modifier's own press may come without
        // its flag: ShiftLeft with no flag set still has to yield ssShift, which only the code can
        // tell.
        const TShiftState s = ShiftFromEvent(c.event, KeyFromEvent(c.event));
        // Checking the three modifiers separately in every row catches one wrongly added as well
        // as one lost.
        EXPECT_EQ(s.Contains(ssShift), c.shift) << c.name;
        EXPECT_EQ(s.Contains(ssCtrl), c.ctrl) << c.name;
        EXPECT_EQ(s.Contains(ssAlt), c.alt) << c.name;
    }
}

// The arrows are the program's whatever is held (Alt+Left would go back); everything
// else, Tab and Shift+Tab too, keeps the browser's own action.
TEST(WebKeys, OnlyTheArrowsAreTakenFromTheBrowser)
{
    const struct {
        const char* name;
        Word key;
        bool taken;
    } cases[] = {
        {"Left", VK_LEFT, true},   {"Up", VK_UP, true},     {"Right", VK_RIGHT, true},
        {"Down", VK_DOWN, true},   {"Tab, which leaves the field", VK_TAB, false},
        {"Home", VK_HOME, false},  {"Space", VK_SPACE, false},
        {"F5", VK_F1 + 4, false},  {"a letter", 'A', false},
        {"Ctrl alone", VK_CONTROL, false},
    };
    // Only the key code is passed, so held modifiers cannot change the answer: Alt+Left is taken
    // just as Left is.
    for (const auto& c : cases)
        EXPECT_EQ(TakesKey(c.key), c.taken) << c.name;
}
