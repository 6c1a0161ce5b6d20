// SPDX-License-Identifier: MIT
// Key symbols to virtual-key codes, as the Xlib backend delivers them.
#include "formkit/keys.h"
#include "formkit/x11/x11_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace formkit;

TEST(X11Keys, SymbolsMapToVirtualKeys)
{
    const struct {
        unsigned long sym;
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11::KeyFromKeysym(c.sym), c.vk) << "keysym 0x" << std::hex << c.sym;
}
