// SPDX-License-Identifier: MIT
// What the screen tests type and what they expect, whatever the display server: the
// modifiers held around a key, what the program's handler gets for a typed key, where
// tiles should be by hand-worked numbers, and the sequences of keys and resizes that
// the X tests (program_screen_test.cpp) and the Wayland tests (../wayland) both run.
#pragma once

#include "field_picture.h"
#include "keys.h"
#include "modifiers.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

using namespace model;

// The modifier set the field rules see for a press with these modifiers held.
field::TModifierSet ShiftStateOf(unsigned mods);
// "Ctrl+Shift+" and so on, for messages.
std::string DescribeMods(unsigned mods);

// What the program's key handler gets when the key is typed with the modifiers held:
// each modifier's own press is a key-down too (it moves nothing but places the
// ghosts afresh), then the key itself, except Tab and Shift+Tab, which belong to the
// form's focus handling (Ctrl+Tab reaches the handler).
void HandlerGets(FieldModel& model, const Key& key, unsigned mods);

// Where a tile should be, as worked out by hand from the key rules, so that a slip in
// the rules cannot make the screen and the model agree on a wrong picture.
struct Where {
    bool shown = false;
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const Where&, const Where&) = default;
};
inline constexpr Where kHidden{};
constexpr Where At(std::int32_t left, std::int32_t top) { return {true, left, top}; }

// Empty when the model's pnl1..pnl4 are where want says (a tile not named is hidden),
// else which differ.
std::string TilesDiffer(const FieldModel& model, std::initializer_list<Where> want);

// One step of a sequence; after every step the whole window is compared with the model.
struct Step {
    enum class Kind { kPress, kResize, kDragCorner, kMaximize, kExpect } kind;
    Key key{};
    int count = 1;
    unsigned mods = kNoModifier;
    int width = 0;        // kResize: the new size; kDragCorner: how far to drag
    int height = 0;
    bool maximized = false;  // kMaximize
    Where tiles[4]{};     // kExpect: pnl1..pnl4

    std::string Describe() const
    {
        std::ostringstream s;
        switch (kind) {
        case Kind::kPress:
            s << count << " x " << DescribeMods(mods) << key.name;
            break;
        case Kind::kResize:
            s << "resize the client to " << width << 'x' << height;
            break;
        case Kind::kDragCorner:
            s << "drag the frame's corner by (" << width << ',' << height << ')';
            break;
        case Kind::kMaximize:
            s << (maximized ? "maximise" : "restore");
            break;
        case Kind::kExpect:
            s << "expect";
            break;
        }
        return s.str();
    }
};

inline Step Press(Key key, int count = 1, unsigned mods = kNoModifier)
{
    Step s{Step::Kind::kPress};
    s.key = key;
    s.count = count;
    s.mods = mods;
    return s;
}

inline Step Press(Key key, unsigned mods) { return Press(key, 1, mods); }

inline Step ResizeClient(int width, int height)
{
    Step s{Step::Kind::kResize};
    s.width = width;
    s.height = height;
    return s;
}

// As a user resizes the window: drags the manager's bottom-right grip.
inline Step DragCorner(int dx, int dy)
{
    Step s{Step::Kind::kDragCorner};
    s.width = dx;
    s.height = dy;
    return s;
}

inline Step Maximize(bool maximized)
{
    Step s{Step::Kind::kMaximize};
    s.maximized = maximized;
    return s;
}

// Checks the model against the known numbers, so that a slip in the rules cannot
// make the screen and the model agree on a wrong picture.
inline Step Expect(Where pnl1, Where pnl2 = kHidden, Where pnl3 = kHidden, Where pnl4 = kHidden)
{
    Step s{Step::Kind::kExpect};
    s.tiles[0] = pnl1;
    s.tiles[1] = pnl2;
    s.tiles[2] = pnl3;
    s.tiles[3] = pnl4;
    return s;
}

// On the bare X server, under openbox, or both. The Wayland and browser tests take
// theirs from those that run on the bare server.
enum Desktops : unsigned { kOnBare = 1, kOnOpenbox = 2, kOnBoth = 3 };

struct Sequence {
    const char* name;
    Desktops desktops;
    std::vector<Step> steps;
};

// How gtest names a sequence in its messages.
inline void PrintTo(const Sequence* s, std::ostream* os) { *os << s->name; }

// Every sequence; each says on which desktops it runs.
std::span<const Sequence> ScreenSequences();

}  // namespace e2e
