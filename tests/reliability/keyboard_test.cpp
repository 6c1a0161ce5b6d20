// SPDX-License-Identifier: MIT
// Keyboards other than the plain US one, on a real X server: keys bound at run time
// to symbols the key map lacked, a second layout locked as a layout switcher leaves
// it, and the program running with the keyboard extension turned off. Every key
// press reaches the key handler, which places the ghosts afresh even when it moves
// nothing; the arrows move the tile whatever the layout.
#include "../e2e/program_session.h"

#include <X11/keysym.h>

#include <cstdio>
#include <string>

namespace e2e {
namespace {

// Keycodes of Xvfb's standard (evdev) key map: where a key sits on a US keyboard.
constexpr unsigned kKeyQ = 24;
constexpr unsigned kKey2 = 11;
constexpr unsigned kKeyA = 38;
constexpr unsigned kSpareKeycode = 93;  // carries no symbol in that map
constexpr unsigned kOtherSpareKeycode = 97;
constexpr unsigned kThirdSpareKeycode = 197;
constexpr std::uint16_t kMovesNothing = 0;  // any code but an arrow's: the model moves nothing for it

// Resizes the client to width x 242; the tiles stay where they were.
void ResizeTo(XClient& x, Window w, FieldModel& model, int width)
{
    ASSERT_TRUE(x.ResizeClient(w, width, 242, 3s)) << "the client did not take the width " << width;
    model.Resize(width, 242);
}

struct BoundKey {
    const char* name;
    unsigned keycode;
    const char* keysym;  // as xmodmap names it
    std::uint16_t code = kMovesNothing;  // what the handler gets for the key once bound (before: nothing to move)
    bool withoutXkb = false;  // the program runs with XKB_DISABLE=1: core key map, core modifier map
};
void PrintTo(const BoundKey& k, std::ostream* os) { *os << k.name; }

class KeyBoundAtRunTime : public ProgramSession, public ::testing::WithParamInterface<BoundKey> {};

// The key map changes under the running program (it hears of it through
// MappingNotify); a press of the newly bound key after a resize puts the ghost
// where the new width says, and moves the tile if the key is now an arrow. The key
// is pressed once before the change too: what it meant then must not stick to it.
TEST_P(KeyBoundAtRunTime, PlacesTheGhostsAfreshAfterAResize)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Launch launch;
    if (GetParam().withoutXkb)
        launch.env = {{"XKB_DISABLE", "1"}};
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    for (int i = 0; i < 19; ++i)
        Type(model, kLeft, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "the tile across the left edge"));

    const BoundKey& key = GetParam();
    x_->TapKeycode(key.keycode);
    model.KeyDown(kMovesNothing, {});
    ASSERT_TRUE(WaitForPicture(model, "after the key, before the change", 5s, true));
    ASSERT_NO_FATAL_FAILURE(
        RunOnServer({"xmodmap", "-e", "keycode " + std::to_string(key.keycode) + " = " + key.keysym}));
    ASSERT_NO_FATAL_FAILURE(ResizeTo(*x_, window_, model, 300));
    ASSERT_TRUE(WaitForPicture(model, "after the resize, the ghost where it was"));
    x_->TapKeycode(key.keycode);
    model.KeyDown(key.code, {});
    ASSERT_TRUE(WaitForPicture(model, std::string("after ") + key.keysym + ", the ghost at the new width"));

    // The arrows still move the tile after the change.
    Type(model, kRight, kShift);
    ASSERT_TRUE(WaitForPicture(model, "after Shift+Right"));
}

INSTANTIATE_TEST_SUITE_P(Program, KeyBoundAtRunTime,
                         ::testing::Values(BoundKey{"NationalLetterOnTheQKey", kKeyQ, "eacute Eacute"},
                                           BoundKey{"CyrillicLetterOnTheDigitTwoKey", kKey2, "Cyrillic_ze"},
                                           BoundKey{"GreekLetterOnASpareKey", kSpareKeycode, "Greek_alpha"},
                                           BoundKey{"MediaKeyOnASpareKey", kOtherSpareKeycode, "XF86AudioMute"},
                                           BoundKey{"RightArrowOnASpareKey", kThirdSpareKeycode, "Right", field::kKeyRight},
                                           BoundKey{"RightArrowOnASpareKeyWithoutXkb", kThirdSpareKeycode, "Right",
                                                    field::kKeyRight, true}),
                         [](const auto& info) { return info.param.name; });

struct AltCase {
    const char* name;
    bool withoutXkb;
};
void PrintTo(const AltCase& c, std::ostream* os) { *os << c.name; }

class AltMovedAtRunTime : public ProgramSession, public ::testing::WithParamInterface<AltCase> {};

// Alt leaves Mod1 for Mod4 under the running program: Alt+Right still adds its 5
// pixels, and Mod1, now nobody's, adds nothing.
TEST_P(AltMovedAtRunTime, StillAddsToTheStep)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Launch launch;
    if (GetParam().withoutXkb)
        launch.env = {{"XKB_DISABLE", "1"}};
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    Type(model, kRight, kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after Alt+Right with Alt on Mod1"));

    ASSERT_NO_FATAL_FAILURE(RunOnServer({"xmodmap", "-e", "clear mod1", "-e", "add mod4 = Alt_L"}));
    Type(model, kRight, kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after Alt+Right with Alt on Mod4"));
    Type(model, kDown, kAlt | kCtrl);
    ASSERT_TRUE(WaitForPicture(model, "after Ctrl+Alt+Down with Alt on Mod4"));
}

INSTANTIATE_TEST_SUITE_P(Program, AltMovedAtRunTime,
                         ::testing::Values(AltCase{"WithXkb", false}, AltCase{"WithoutXkb", true}),
                         [](const auto& info) { return info.param.name; });

// ---- The modifier map as this server has it, read before the first key is translated.

// Alt and NumLock moved to other ModN bits before the program starts: the very first
// key, which comes before the program has read the keyboard, already has them where
// the server put them, and so does every key after it.
class ModifiersElsewhere : public ProgramSession {};

TEST_F(ModifiersElsewhere, TheFirstKeyAlreadyHasAltAndNumLockWhereTheServerPutsThem)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_NO_FATAL_FAILURE(RunOnServer({"xmodmap", "-e", "clear mod1", "-e", "clear mod2", "-e", "clear mod3", "-e",
                                         "add mod3 = Alt_L Alt_R Meta_L", "-e", "add mod1 = Num_Lock"}));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start"));
    Type(model, kRight, kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after Alt+Right as the first key: a 10-pixel step"));
    Type(model, kDown, kCtrl | kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after Ctrl+Alt+Down: 15 pixels"));
    // With NumLock (now on Mod1) on, the keypad's 6 is a digit, not an arrow.
    x_->Tap(XK_Num_Lock);
    x_->Tap(XK_KP_6);
    x_->Tap(XK_Num_Lock);
    model.KeyDown(kMovesNothing, {});
    ASSERT_TRUE(WaitForPicture(model, "after KP_6 with NumLock on: nothing moves"));
}

// ---- A second layout, and no keyboard extension.

struct LayoutCase {
    const char* name;
    bool secondGroupLocked;
    bool withoutXkb;  // the program runs with XKB_DISABLE=1: core key map, core modifier map
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TwoLayouts : public ProgramSession, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TwoLayouts, ArrowsKeypadAndLettersWork)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_NO_FATAL_FAILURE(RunOnServer({"setxkbmap", "-layout", "us,ru", "-option", "grp:caps_toggle"}));
    // A key that is a letter in the first layout and the right arrow in the second.
    ASSERT_NO_FATAL_FAILURE(
        RunOnServer({"xmodmap", "-e", "keycode " + std::to_string(kThirdSpareKeycode) + " = a A Right Right"}));
    if (GetParam().secondGroupLocked) {
        ASSERT_TRUE(x_->LockGroup(1)) << "the second layout did not lock";
    }
    Launch launch;
    if (GetParam().withoutXkb)
        launch.env = {{"XKB_DISABLE", "1"}};
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));

    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start"));
    Type(model, kRight, kNoModifier);
    Type(model, kDown, kCtrl);
    Type(model, kLeft, kShift | kAlt);
    Type(model, kUp, kCtrl | kShift | kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after the arrows with 5, 10, 15 and 20 pixel steps"));
    for (int i = 0; i < 6; ++i)
        Type(model, kLeft, kCtrl | kShift);
    ASSERT_TRUE(WaitForPicture(model, "across the left edge"));

    // The keypad: arrows with NumLock off; with it on, digits, and arrows again with Shift.
    Type(model, kKeypadRight, kNoModifier);
    Type(model, kKeypadUp, kCtrl);
    ASSERT_TRUE(WaitForPicture(model, "after the keypad's arrows"));
    x_->Tap(XK_Num_Lock);
    x_->Tap(XK_KP_4);
    Type(model, kKeypad6WithShift, kShift);
    x_->Tap(XK_Num_Lock);
    ASSERT_TRUE(WaitForPicture(model, "after KP_4, then Shift+KP_6, with NumLock on"));

    // The letter key at the US layout's A, whatever the layout makes of it.
    ASSERT_NO_FATAL_FAILURE(ResizeTo(*x_, window_, model, 280));
    x_->TapKeycode(kKeyA);
    model.KeyDown(kMovesNothing, {});
    ASSERT_TRUE(WaitForPicture(model, "after the letter key, the ghost at the new width"));

    // The key whose symbol depends on the layout: an arrow only in the second.
    x_->TapKeycode(kThirdSpareKeycode);
    model.KeyDown(GetParam().secondGroupLocked ? field::kKeyRight : kMovesNothing, {});
    ASSERT_TRUE(WaitForPicture(model, GetParam().secondGroupLocked ? "after the second layout's Right"
                                                                    : "after the first layout's letter on that key"));
}

INSTANTIATE_TEST_SUITE_P(Program, TwoLayouts,
                         ::testing::Values(LayoutCase{"SecondLayoutLocked", true, false},
                                           LayoutCase{"FirstLayoutWithoutXkb", false, true},
                                           LayoutCase{"SecondLayoutLockedWithoutXkb", true, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
