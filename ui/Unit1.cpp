// SPDX-License-Identifier: MIT
// The main window's two handlers: squaring the field and centring the tile when the
// window is built, and moving the tile and placing its ghosts on every key press.
#include "ui/Unit1.h"

#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

using namespace formkit;

// The field rules name the arrow keys by the codes the library delivers.
static_assert(field::kKeyLeft == VK_LEFT && field::kKeyUp == VK_UP && field::kKeyRight == VK_RIGHT &&
              field::kKeyDown == VK_DOWN);

// Both handlers reach the window through this pointer instead of `this`, so it must point to the
// live form before either one runs.
TForm1* Form1 = nullptr;

namespace {

const TPublishedField kFields[] = {
    PublishedField("pnl4", &TForm1::pnl4),
    PublishedField("pnl3", &TForm1::pnl3),
    PublishedField("pnl2", &TForm1::pnl2),
    PublishedField("pnl1", &TForm1::pnl1),
};

const TPublishedMethod kMethods[] = {
    PublishedMethod("FormKeyDown", &TForm1::FormKeyDown),
    PublishedMethod("FormCreate", &TForm1::FormCreate),
};

const TFormClass kTForm1Class{"TForm1", "TFORM1", kFields, kMethods};

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner, kTForm1Class) {}

void TForm1::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    (void)Sender;
    // The three flags are passed by position, so their order must stay Shift, Alt, Ctrl.
    const std::int32_t Step = field::TileStep({Shift.Contains(ssShift), Shift.Contains(ssAlt), Shift.Contains(ssCtrl)});
    const std::int32_t W = pnl1->Width();
    // The client width stands for the field's side on both axes, which relies on FormCreate having
    // made the client area square.
    const std::int32_t S = Form1->ClientWidth();

    const field::TTilePos moved = field::MoveTile(Key, Step, W, S, {pnl1->Left(), pnl1->Top()});
    // Only the pressed arrow's axis is written; any other key leaves the tile alone, yet the
    // ghosts below are still placed again.
    if (Key == VK_LEFT || Key == VK_RIGHT)
        pnl1->SetLeft(moved.Left);
    else if (Key == VK_UP || Key == VK_DOWN)
        pnl1->SetTop(moved.Top);

    // The position is read back from the panel, so the ghosts follow the tile after its move.
    const field::TGhosts ghosts = field::PlaceGhosts({pnl1->Left(), pnl1->Top()}, S);
    if (ghosts.Horizontal.Visible) {
        // Position is set before visibility, so a hidden ghost does not show up first at its old
        // place.
        pnl2->SetLeft(ghosts.Horizontal.Left);
        pnl2->SetTop(ghosts.Horizontal.Top);
        pnl2->SetVisible(true);
    } else {
        pnl2->SetVisible(false);
    }
    if (ghosts.Vertical.Visible) {
        pnl3->SetTop(ghosts.Vertical.Top);
        pnl3->SetLeft(ghosts.Vertical.Left);
        pnl3->SetVisible(true);
    } else {
        pnl3->SetVisible(false);
    }
    if (ghosts.Corner.Visible) {
        pnl4->SetTop(ghosts.Corner.Top);
        pnl4->SetLeft(ghosts.Corner.Left);
        pnl4->SetVisible(true);
    } else {
        pnl4->SetVisible(false);
    }
}

void TForm1::FormCreate(TObject* Sender)
{
    (void)Sender;
    const std::int32_t clientHeight = Form1->ClientHeight();
    const std::int32_t height = Form1->Height();
    const std::int32_t clientWidth = Form1->ClientWidth();
    // Height minus client height is what the frame takes up; with 340, 300 and a client width of
    // 400, the new height is 440, leaving a 400 by 400 client area.
    Form1->SetHeight(height - clientHeight + clientWidth);
    // Centring comes after the resize because it needs the new client height; a 100-wide tile in a
    // 400 field lands at 150.
    pnl1->SetLeft((Form1->ClientWidth() - pnl1->Width()) / 2);
    pnl1->SetTop((Form1->ClientHeight() - pnl1->Height()) / 2);
}
