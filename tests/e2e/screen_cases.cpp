// SPDX-License-Identifier: MIT
#include "screen_cases.h"

namespace e2e {

// Turns the modifiers held around a typed key into the events the model must see, checks the
// model's tiles against numbers worked out by hand, and holds the table of key and resize
// sequences. A press goes through HandlerGets, which uses ShiftStateOf to build the state for each
// key-down and changes the caller's FieldModel. TilesDiffer then reads that model's tiles without
// changing it. DescribeMods supplies the modifier text for a step's description. Nothing is
// remembered here between calls, so the model carries all progress from one step to the next, and
// steps must be applied in order.
field::TModifierSet ShiftStateOf(unsigned mods)
{
    // The left and right keys share one flag, so holding both Ctrl keys counts once: the step is
    // 10, not 15. The named initialisers must stay in the order the set declares its members.
    return {.ssShift = (mods & (kShift | kRightShift)) != 0,
            .ssAlt = (mods & (kAlt | kRightAlt)) != 0,
            .ssCtrl = (mods & (kCtrl | kRightCtrl)) != 0};
}

std::string DescribeMods(unsigned mods)
{
    std::string s;
    // The table's order is the order of the text, whatever order the caller joined the bits in:
    // kShift | kCtrl gives "Ctrl+Shift+". Each name ends in a plus so that a key's name can follow
    // directly, and with no modifiers the result is empty.
    const std::pair<unsigned, const char*> names[] = {{kCtrl, "Ctrl+"},       {kShift, "Shift+"},
                                                      {kAlt, "Alt+"},         {kRightCtrl, "RightCtrl+"},
                                                      {kRightShift, "RightShift+"}, {kRightAlt, "RightAlt+"}};
    for (const auto& [bit, name] : names)
        if (mods & bit)
            s += name;
    return s;
}

// One call stands for one press, so a repeated key takes one call for each repeat. Only key-downs
// are passed on; letting go of a key tells the model nothing.
void HandlerGets(FieldModel& model, const Key& key, unsigned mods)
{
    // A right-hand modifier is reported with the same key code as its left-hand twin, so the two
    // differ only in the bit that selects them. If both bits are set, the model gets two key-downs
    // with that code.
    const std::pair<unsigned, const Key*> modifierKeys[] = {
        {kCtrl, &kCtrlKey},      {kShift, &kShiftKey},      {kAlt, &kAltKey},
        {kRightCtrl, &kCtrlKey}, {kRightShift, &kShiftKey}, {kRightAlt, &kAltKey}};
    unsigned held = kNoModifier;
    for (const auto& [bit, modifier] : modifierKeys) {
        if (mods & bit) {
            // The bit is added before the key-down is reported, so a modifier's own press already
            // counts itself but not those still to come. For kCtrl | kShift the model gets Ctrl
            // with only ssCtrl set, then Shift with both set, then the key with both.
            held |= bit;
            model.KeyDown(modifier->code, ShiftStateOf(held));
        }
    }
    // Built from mods alone: when the typed key is itself a modifier, as in Press(kCtrlKey), its
    // key-down arrives with no flag set for it.
    const field::TModifierSet shift = ShiftStateOf(mods);
    // This test must come after the loop, because Shift+Tab still delivers Shift's own key-down
    // and so moves the ghosts. In TabKeysAfterAResize the client grows to 300 wide: three plain
    // Tabs leave the ghost at 239, Ctrl+Tab puts it at -3 + 300 = 297, and at 280 wide Shift+Tab
    // puts it at 277. Either Ctrl lets the Tab through, with or without Shift.
    if (key.code == kTab.code && !shift.ssCtrl)
        return;
    model.KeyDown(key.code, shift);
}

std::string TilesDiffer(const FieldModel& model, std::initializer_list<Where> want)
{
    std::string differ;
    // The model's tiles set the length of the loop, so entries in want beyond them are not looked
    // at.
    for (std::size_t i = 0; i < model.Tiles().size(); ++i) {
        const Tile& t = model.Tiles()[i];
        // An invisible tile may still hold old coordinates. Reducing it to kHidden drops them,
        // since the comparison below covers left and top as well as shown.
        const Where got = t.visible ? At(t.left, t.top) : kHidden;
        // A shorter list is padded with kHidden, so {At(97, 92)} also demands that the ghosts be
        // out of sight. The size check must come first, as begin()[i] has no bounds check of its
        // own.
        const Where expected = i < want.size() ? want.begin()[i] : kHidden;
        if (got == expected)
            continue;
        differ += "pnl" + std::to_string(i + 1) + " should be " +
                  (expected.shown ? "at (" + std::to_string(expected.left) + "," + std::to_string(expected.top) + ")"
                                  : std::string("hidden")) + "; ";
    }
    // Callers can test for empty to learn that all is well, so the model's description is added
    // only when some tile differs. Every entry already ends in "; ", which lets this text follow
    // on.
    return differ.empty() ? differ : differ + "the model has " + model.Describe();
}

namespace {

// Plain presses run on the bare server only: a window manager has no part in them. A
// sequence runs under openbox too where the manager takes part: resizes, and the
// modifier combinations and other keys a manager might take for itself.
const Sequence kSequences[] = {
    {"RightArrowWrapsOnTheNineteenthPress", kOnBare,
     {Press(kRight, 18), Expect(At(182, 92)),
      Press(kRight), Expect(At(-55, 92), At(187, 92)),
      Press(kRight, 2), Expect(At(-45, 92), At(197, 92))}},
    {"RightArrowFlushWithTheEdgeThenWraps", kOnBare,
     {Press(kRight, 66), Expect(At(180, 92)),
      Press(kRight), Expect(At(185, 92)),
      Press(kRight), Expect(At(-52, 92), At(190, 92)),
      Press(kLeft), Expect(At(-57, 92), At(185, 92)),
      Press(kLeft), Expect(At(180, 92))}},
    {"LeftArrowWrapsOnceClearOfTheEdge", kOnBare,
     {Press(kLeft, 29), Expect(At(-53, 92), At(189, 92)),
      Press(kLeft), Expect(At(184, 92)),
      Press(kLeft), Expect(At(179, 92))}},
    {"DownArrowWrapsOnTheNineteenthPress", kOnBare,
     {Press(kDown, 19), Expect(At(92, -55), kHidden, At(92, 187)),
      Press(kDown), Expect(At(92, -50), kHidden, At(92, 192))}},
    {"ShiftUpWrapsOnTheFifteenthPress", kOnBare,
     {Press(kUp, 10, kShift), Expect(At(92, -8), kHidden, At(92, 234)),
      Press(kUp, 4, kShift), Expect(At(92, -48), kHidden, At(92, 194)),
      Press(kUp, kShift), Expect(At(92, 184))}},
    {"FourPiecesAtTheCorner", kOnBare,
     {Press(kLeft, 20), Expect(At(-8, 92), At(234, 92)),
      Press(kUp, 12, kCtrl), Expect(At(-8, -28), At(234, -28), At(-8, 214), At(234, 214)),
      Press(kRight, 2), Expect(At(2, -28), kHidden, At(2, 214)),
      Press(kLeft), Expect(At(-3, -28), At(239, -28), At(-3, 214), At(239, 214))}},
    {"EveryModifierCombination", kOnBoth,
     {Press(kRight), Expect(At(97, 92)),
      Press(kRight, kCtrl), Expect(At(107, 92)),
      Press(kRight, kShift), Expect(At(117, 92)),
      Press(kRight, kAlt), Expect(At(127, 92)),
      Press(kRight, kCtrl | kShift), Expect(At(142, 92)),
      Press(kRight, kCtrl | kAlt), Expect(At(157, 92)),
      Press(kRight, kShift | kAlt), Expect(At(172, 92)),
      Press(kRight, kCtrl | kShift | kAlt), Expect(At(-50, 92), At(192, 92)),
      Press(kDown), Press(kDown, kCtrl), Press(kDown, kShift), Press(kDown, kAlt),
      Press(kDown, kCtrl | kShift), Press(kDown, kCtrl | kAlt), Press(kDown, kShift | kAlt),
      Press(kDown, kCtrl | kShift | kAlt), Expect(At(-50, -50), At(192, -50), At(-50, 192), At(192, 192)),
      Press(kLeft, kCtrl | kAlt), Expect(At(177, -50), kHidden, At(177, 192)),
      Press(kUp, kShift | kAlt), Expect(At(177, 177)),
      Press(kLeft, kCtrl | kShift | kAlt), Expect(At(157, 177))}},
    {"AltArrows", kOnBoth,
     {Press(kRight, kAlt), Expect(At(102, 92)),
      Press(kDown, kAlt), Expect(At(102, 102)),
      Press(kLeft, kAlt), Expect(At(92, 102)),
      Press(kUp, kAlt), Expect(At(92, 92))}},
    {"RightHandModifiers", kOnBoth,
     {Press(kRight, kRightCtrl), Expect(At(102, 92)),
      Press(kRight, kRightShift), Expect(At(112, 92)),
      Press(kRight, kRightAlt), Expect(At(122, 92)),
      Press(kDown, kRightCtrl | kRightShift | kRightAlt), Expect(At(122, 112))}},
    {"LocksLeaveTheStepAlone", kOnBare,
     {Press(kNumLock), Press(kCapsLock),
      Press(kRight), Expect(At(97, 92)),
      Press(kRight, kCtrl), Expect(At(107, 92)),
      Press(kRight, kShift), Expect(At(117, 92)),
      Press(kRight, kAlt), Expect(At(127, 92)),
      Press(kDown, kCtrl | kShift | kAlt), Expect(At(127, 112)),
      Press(kCapsLock), Press(kNumLock),
      Press(kUp, kShift), Expect(At(127, 102))}},
    {"KeypadArrowsWithNumLockOff", kOnBare,
     {Press(kKeypadRight), Expect(At(97, 92)),
      Press(kKeypadDown, kCtrl), Expect(At(97, 102)),
      Press(kKeypadLeft), Expect(At(92, 102)),
      Press(kKeypadUp, kCtrl), Expect(At(92, 92)),
      Press(kKeypadRight, kShift), Expect(At(102, 92))}},
    {"KeypadDigitsWithNumLockOnMoveNothing", kOnBare,
     {Press(kLeft, 19), Expect(At(-3, 92), At(239, 92)),
      Press(kNumLock), Press(kKeypad4), Press(kKeypad6), Expect(At(-3, 92), At(239, 92)),
      Press(kKeypad6WithShift, kShift), Expect(At(7, 92)),
      Press(kNumLock), Press(kKeypadRight), Expect(At(12, 92))}},
    {"KeysThatMoveNothing", kOnBoth,
     {Press(kLeft, 19), Expect(At(-3, 92), At(239, 92)),
      Press(kLetterA), Press(kLetterA, kShift), Press(kHome), Press(kEnd), Press(kEscape), Press(kCtrlKey),
      Press(kShiftKey), Press(kHome, kCtrl), Expect(At(-3, 92), At(239, 92)),
      Press(kRight), Expect(At(2, 92)),
      // Last: on some platforms a lone Alt opens the window menu.
      Press(kAltKey), Expect(At(2, 92))}},
    // Tab never reaches the handler, so after a resize it leaves the ghost where it
    // was. With Shift or Ctrl the modifier's own key-down places the ghosts anew,
    // whether or not the Tab then arrives; what shows is that none of the three
    // takes the focus from the window.
    {"TabKeysAfterAResize", kOnBoth,
     {Press(kLeft, 19), Expect(At(-3, 92), At(239, 92)),
      Press(kTab), Press(kTab, kShift), Press(kTab, kCtrl),
      ResizeClient(300, 242), Expect(At(-3, 92), At(239, 92)),
      Press(kTab, 3), Expect(At(-3, 92), At(239, 92)),
      Press(kTab, kCtrl), Expect(At(-3, 92), At(297, 92)),
      ResizeClient(280, 242),
      Press(kTab, kShift), Expect(At(-3, 92), At(277, 92)),
      Press(kRight), Expect(At(2, 92))}},
    {"LetterAfterShrinkingPlacesTheGhostsAfresh", kOnBoth,
     {Press(kLeft, 19), Expect(At(-3, 92), At(239, 92)),
      ResizeClient(200, 242), Expect(At(-3, 92), At(239, 92)),
      Press(kLetterA), Expect(At(-3, 92), At(197, 92)),
      Press(kLeft), Expect(At(-8, 92), At(192, 92))}},
    {"CtrlAloneAfterGrowingPlacesTheGhostsAfresh", kOnBoth,
     {Press(kUp, 19), Expect(At(92, -3), kHidden, At(92, 239)),
      ResizeClient(260, 300), Expect(At(92, -3), kHidden, At(92, 239)),
      Press(kCtrlKey), Expect(At(92, -3), kHidden, At(92, 257))}},
    {"ResizingMovesNoTile", kOnBoth,
     {Press(kRight, 19), Expect(At(-55, 92), At(187, 92)),
      ResizeClient(300, 200), ResizeClient(150, 150), ResizeClient(242, 242),
      Expect(At(-55, 92), At(187, 92)),
      ResizeClient(150, 150),
      Press(kLeft), Expect(At(90, 92))}},
    {"DownArrowWrapsAtTheClientWidth", kOnBoth,
     {ResizeClient(300, 200),
      Press(kDown, 30), Expect(At(92, 242)),
      Press(kDown), Expect(At(92, -53), kHidden, At(92, 247)),
      Press(kDown), Expect(At(92, -48), kHidden, At(92, 252))}},
    {"FieldNarrowerThanTheTileStacksTheGhostsUnderIt", kOnBoth,
     {ResizeClient(40, 120),
      Press(kRight, 8), Expect(At(-28, 92), At(12, 92)),
      Press(kDown, 8), Expect(At(-28, -28), At(12, -28), At(-28, 12), At(12, 12))}},
    {"MaximisingMovesNoTile", kOnOpenbox,
     {Press(kLeft, 19), Expect(At(-3, 92), At(239, 92)),
      Maximize(true),
      Press(kRight), Expect(At(2, 92)),
      Press(kLeft, 2), Maximize(false),
      Press(kLetterA), Expect(At(-8, 92), At(234, 92))}},
    {"DraggingTheFrameMovesNoTile", kOnOpenbox,
     {Press(kUp, 19), Expect(At(92, -3), kHidden, At(92, 239)),
      DragCorner(60, 40),
      Press(kDown), Expect(At(92, 2)),
      Press(kUp, 2), Expect(At(92, -8), kHidden, At(92, 294)),
      DragCorner(-120, -100),
      Press(kShiftKey), Expect(At(92, -8), kHidden, At(92, 174)),
      DragCorner(30, 30),
      Press(kLeft, 30), Expect(At(-58 + 212, -8), kHidden, At(154, 204))}},
};

}  // namespace

// The span points into the static table, so callers may keep it, but the steps are vectors filled
// at start-up and must not be read from another file's static initialiser. The numbers start from
// a tile at (92, 92), 57 wide, in a client 242 wide. Eighteen Rights reach 92 + 90 = 182; the next
// puts the far edge at 182 + 57 + 5 = 244, past 242, so the tile goes to 187 - 242 = -55 and its
// ghost shows at 187. Expected tiles are listed as the tile, then its horizontal, vertical and
// corner ghosts.
std::span<const Sequence> ScreenSequences() { return kSequences; }

}  // namespace e2e
