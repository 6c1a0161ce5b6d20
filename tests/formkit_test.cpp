// SPDX-License-Identifier: MIT
// The class library on a real X server: building the main window from its real layout,
// the create event's arithmetic, refusing broken layouts with the line and word, and
// the damage a form paints.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/forms.h"
#include "formkit/resources.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace formkit;

namespace {

// A form class like the main window's, built from whichever layout a test names.
class TProbeForm : public TForm {
public:
    TPanel* pnl4 = nullptr;
    TPanel* pnl3 = nullptr;
    TPanel* pnl2 = nullptr;
    TPanel* pnl1 = nullptr;
    void FormKeyDown(TObject*, Word&, TShiftState) {}
    void FormCreate(TObject*) { ++created; }

    static inline const char* resource = "TFORM1";
    static inline TProbeForm* reference = nullptr;
    static inline bool referenceWasSet = false;
    static inline int created = 0;

    explicit TProbeForm(TComponent* Owner) : TForm(Owner, Class()) {}
    using TForm::PaintDamage;

private:
    // The reference is the object's own address before its construction runs.
    static const TFormClass& Class()
    {
        referenceWasSet = reference != nullptr;
        static const TPublishedField fields[] = {
            PublishedField("pnl4", &TProbeForm::pnl4), PublishedField("pnl3", &TProbeForm::pnl3),
            PublishedField("pnl2", &TProbeForm::pnl2), PublishedField("pnl1", &TProbeForm::pnl1)};
        static const TPublishedMethod methods[] = {PublishedMethod("FormKeyDown", &TProbeForm::FormKeyDown),
                                                   PublishedMethod("FormCreate", &TProbeForm::FormCreate)};
        static TFormClass cls{"TForm1", "TFORM1", fields, methods};
        cls.Resource = resource;
        return cls;
    }
};

class FormkitOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
};

TEST_F(FormkitOnX, MainWindowIsBuiltFromItsLayoutAndSquaredOnCreate)
{
    ASSERT_EQ(Form1, nullptr);
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->Caption(), "Ostrevan");
    EXPECT_EQ(Form1->Left(), 192);
    EXPECT_EQ(Form1->Top(), 107);
    EXPECT_EQ(Form1->ClientWidth(), 242);
    EXPECT_EQ(Form1->ClientHeight(), 242);
    EXPECT_EQ(Form1->Color(), clWhite);
    EXPECT_FALSE(Form1->AutoScroll());
    EXPECT_EQ(Form1->Font().Name, "MS Sans Serif");

    // Each field is bound to the layout's object of its name, stacked in declaration order.
    TPanel* const panels[] = {Form1->pnl4, Form1->pnl3, Form1->pnl2, Form1->pnl1};
    const char* const names[] = {"pnl4", "pnl3", "pnl2", "pnl1"};
    ASSERT_EQ(Form1->Controls().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(panels[i], nullptr) << names[i];
        EXPECT_EQ(panels[i]->Name(), names[i]);
        EXPECT_EQ(Form1->Controls()[static_cast<std::size_t>(i)], panels[i]);
        EXPECT_EQ(panels[i]->Color(), clTeal);
        EXPECT_EQ(panels[i]->TabOrder(), i);
        EXPECT_EQ(panels[i]->Width(), 57);
        EXPECT_FALSE(panels[i]->CanFocus());
        EXPECT_EQ(panels[i]->Visible(), i == 3) << names[i];
    }
    EXPECT_EQ(Form1->pnl1->Left(), 92);
    EXPECT_EQ(Form1->pnl1->Top(), 92);
    EXPECT_EQ(Form1->pnl4->Left(), 168);  // the ghosts keep their declared, unseen places

    // The handler on its own: nineteen presses to the right wrap the tile and show its ghost.
    Word key = VK_RIGHT;
    for (int i = 0; i < 19; ++i)
        Form1->FormKeyDown(Form1, key, TShiftState());
    EXPECT_EQ(key, VK_RIGHT);
    EXPECT_EQ(Form1->pnl1->Left(), -55);
    EXPECT_TRUE(Form1->pnl2->Visible());
    EXPECT_EQ(Form1->pnl2->Left(), 187);
    EXPECT_EQ(Form1->pnl2->Top(), 92);
    EXPECT_FALSE(Form1->pnl3->Visible());

    // Eleven more bring the tile back to Left 0: the ghost is hidden where it last
    // showed (at -5 + 242), and the two never shown keep their declared places.
    for (int i = 0; i < 11; ++i)
        Form1->FormKeyDown(Form1, key, TShiftState());
    EXPECT_EQ(Form1->pnl1->Left(), 0);
    EXPECT_FALSE(Form1->pnl2->Visible());
    EXPECT_EQ(Form1->pnl2->Left(), 237);
    EXPECT_EQ(Form1->pnl2->Top(), 92);
    EXPECT_EQ(Form1->pnl3->Left(), 96);
    EXPECT_EQ(Form1->pnl3->Top(), 120);
    EXPECT_EQ(Form1->pnl4->Left(), 168);
    EXPECT_EQ(Form1->pnl4->Top(), 120);

    // Height is the outer height: writing it changes the client height by as much.
    const std::int32_t frame = Form1->Height() - Form1->ClientHeight();
    Form1->SetHeight(Form1->Height() + 11);
    EXPECT_EQ(Form1->ClientHeight(), 253);
    EXPECT_EQ(Form1->Height() - Form1->ClientHeight(), frame);
}

TEST_F(FormkitOnX, ReferenceIsSetBeforeConstructionAndClearedOnFailure)
{
    TProbeForm::resource = "TFORM1";
    TProbeForm::created = 0;
    Application->CreateForm(TProbeForm::reference);
    EXPECT_TRUE(TProbeForm::referenceWasSet);
    ASSERT_NE(TProbeForm::reference, nullptr);
    EXPECT_EQ(TProbeForm::created, 1);
    EXPECT_EQ(TProbeForm::reference->pnl1->Name(), "pnl1");
}

struct BrokenLayout {
    const char* resource;
    int line;
    const char* word;
};

TEST_F(FormkitOnX, BrokenLayoutsAreRefusedNamingLineAndWord)
{
    const BrokenLayout cases[] = {
        {"UNKNOWN_FIELD", 37, "pnl5"},
        {"UNKNOWN_METHOD", 16, "FormKeyUp"},
        {"UNKNOWN_PROPERTY", 22, "Widht"},
        {"WRONG_HANDLER", 15, "FormKeyDown"},
        {"NO_SUCH_RESOURCE", 0, "NO_SUCH_RESOURCE"},
    };
    for (const BrokenLayout& c : cases) {
        TProbeForm::resource = c.resource;
        // The reference holds another address before the call, so that only clearing
        // it leaves it null.
        alignas(TProbeForm) static unsigned char elsewhere[sizeof(TProbeForm)];
        TProbeForm* form = reinterpret_cast<TProbeForm*>(elsewhere);
        try {
            Application->CreateForm(form);
            ADD_FAILURE() << c.resource << " was accepted";
        } catch (const ELayoutError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.resource << ": " << e.what();
            EXPECT_EQ(e.Word(), c.word) << c.resource << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.word), std::string::npos) << e.what();
        }
        EXPECT_EQ(form, nullptr) << c.resource;
    }
}

// ---- The damage a form paints.

// A canvas that keeps what it is asked to fill.
class RecordingCanvas final : public Canvas {
public:
    struct Fill {
        TRect rect;
        TColor color;
    };
    void FillRect(const TRect& r, TColor c) override { fills.push_back({r, c}); }
    std::vector<Fill> fills;
};

// A count per pixel of a width x height area.
class PixelCounts {
public:
    PixelCounts(std::int32_t width, std::int32_t height)
        : width_(width), height_(height), counts_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    {
    }
    // Adds one to every pixel of r that lies inside the area; false if part of r lies outside.
    bool Add(const TRect& r)
    {
        const TRect inside = Intersect(r, {0, 0, width_, height_});
        for (std::int64_t y = inside.Top; y < inside.Bottom; ++y)
            for (std::int64_t x = inside.Left; x < inside.Right; ++x)
                ++counts_[static_cast<std::size_t>(y * width_ + x)];
        return inside == r;
    }
    int At(std::int64_t x, std::int64_t y) const { return counts_[static_cast<std::size_t>(y * width_ + x)]; }

private:
    std::int32_t width_, height_;
    std::vector<int> counts_;
};

struct DamageCase {
    const char* name;
    TSize surface;     // {0, 0}: the client's size
    unsigned written;  // the tiles the change writes: 1 for pnl1, 2 for pnl2, 4 for pnl3, 8 for pnl4
    std::function<void(TProbeForm&)> before;  // where the tiles are before the paint measured
    std::function<void(TProbeForm&)> change;
};

// The tiles' places, hidden ones empty.
std::vector<TRect> PlacesOf(TProbeForm& f)
{
    std::vector<TRect> places;
    for (TPanel* p : {f.pnl1, f.pnl2, f.pnl3, f.pnl4})
        places.push_back(p->Visible() ? p->BoundsRect() : TRect{});
    return places;
}

void Place(TPanel* p, std::int32_t left, std::int32_t top, bool visible = true)
{
    p->SetLeft(left);
    p->SetTop(top);
    p->SetVisible(visible);
}

// After changes to the tiles, one paint fills each pixel of the changed tiles' old and
// new places (inside the client area and the surface) with the form's colour exactly
// once, and no other pixel; its rectangles are disjoint, cover just those pixels, and
// everything drawn lies inside them.
TEST_F(FormkitOnX, PaintDamageFillsTheOldAndNewPlacesOnceInDisjointRectangles)
{
    const DamageCase cases[] = {
        {"TileMovedFiveRight", {}, 1, nullptr, [](TProbeForm& f) { f.pnl1->SetLeft(97); }},
        {"TileMovedAcrossAndDownBeforeOnePaint", {}, 1, nullptr,
         [](TProbeForm& f) {
             f.pnl1->SetLeft(102);
             f.pnl1->SetTop(107);
         }},
        // The new place's piece beside the old one stops where the old one ends, above the
        // band below it.
        {"TileMovedLeftAndDown", {}, 1, nullptr,
         [](TProbeForm& f) {
             f.pnl1->SetLeft(90);
             f.pnl1->SetTop(62);
         }},
        {"TileWrittenBackWhereItWas", {}, 1, nullptr,
         [](TProbeForm& f) {
             f.pnl1->SetLeft(97);
             f.pnl1->SetLeft(96);
         }},
        {"GhostShownOverTheMovedTile", {}, 3, nullptr,
         [](TProbeForm& f) {
             f.pnl1->SetTop(97);
             Place(f.pnl2, 120, 120);
         }},
        {"TileInFourPiecesAtTheCorners", {}, 15, [](TProbeForm& f) { Place(f.pnl1, -10, -10); },
         [](TProbeForm& f) {
             Place(f.pnl1, -20, -20);
             Place(f.pnl2, 222, -20);
             Place(f.pnl3, -20, 211);
             Place(f.pnl4, 222, 211);
         }},
        {"GhostsHiddenAgain", {}, 15,
         [](TProbeForm& f) {
             Place(f.pnl1, -20, -20);
             Place(f.pnl2, 222, -20);
             Place(f.pnl3, -20, 211);
             Place(f.pnl4, 222, 211);
         },
         [](TProbeForm& f) {
             Place(f.pnl1, 5, 5);
             f.pnl2->SetVisible(false);
             f.pnl3->SetVisible(false);
             f.pnl4->SetVisible(false);
         }},
        {"ColourChangedInPlace", {}, 1, nullptr, [](TProbeForm& f) { f.pnl1->SetColor(clGray); }},
        {"SurfaceSmallerThanTheClient", {150, 140}, 1, nullptr, [](TProbeForm& f) { Place(f.pnl1, 120, 110); }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TProbeForm::resource = "TFORM1";
        TProbeForm* form = nullptr;
        Application->CreateForm(form);
        ASSERT_NE(form, nullptr);
        const TSize client{form->ClientWidth(), form->ClientHeight()};
        const TSize surface = c.surface.Width ? c.surface : client;
        RecordingCanvas settle;
        if (c.before)
            c.before(*form);
        form->PaintDamage(settle, surface);
        const std::vector<TRect> before = PlacesOf(*form);

        c.change(*form);
        const std::vector<TRect> after = PlacesOf(*form);
        RecordingCanvas canvas;
        const Painted painted = form->PaintDamage(canvas, surface);

        // What should be painted: the tiles' old and new places, inside the client
        // area and the surface.
        const TRect area = Intersect({0, 0, client.Width, client.Height}, {0, 0, surface.Width, surface.Height});
        PixelCounts wanted(client.Width, client.Height);
        for (std::size_t i = 0; i < before.size(); ++i)
            if (c.written & (1u << i)) {
                wanted.Add(Intersect(before[i], area));
                wanted.Add(Intersect(after[i], area));
            }

        TRect bounds;
        for (std::size_t i = 0; i < painted.rects.size(); ++i) {
            bounds = Union(bounds, painted.rects[i]);
            for (std::size_t j = i + 1; j < painted.rects.size(); ++j)
                EXPECT_FALSE(Overlaps(painted.rects[i], painted.rects[j])) << "rectangles " << i << " and " << j << " overlap";
        }
        EXPECT_EQ(painted.bounds, bounds) << "the bounds are not the box around the rectangles";

        PixelCounts background(client.Width, client.Height), presented(client.Width, client.Height), drawn(client.Width, client.Height);
        for (const TRect& r : painted.rects)
            EXPECT_TRUE(presented.Add(r)) << "a rectangle reaches outside the client area";
        for (const RecordingCanvas::Fill& f : canvas.fills) {
            EXPECT_TRUE(drawn.Add(f.rect)) << "a fill reaches outside the client area";
            if (f.color == clWhite)
                background.Add(f.rect);
        }
        int wrong = 0;
        for (std::int32_t y = 0; y < client.Height; ++y)
            for (std::int32_t x = 0; x < client.Width; ++x) {
                const int want = wanted.At(x, y) ? 1 : 0;
                const bool inSurface = x < surface.Width && y < surface.Height;
                if ((background.At(x, y) != want || presented.At(x, y) != want || (drawn.At(x, y) && !want) ||
                     (!inSurface && drawn.At(x, y))) &&
                    wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << "," << y << "): should be painted " << want
                                  << " times; filled with the form's colour " << background.At(x, y)
                                  << " times, in " << presented.At(x, y) << " of the rectangles, drawn on "
                                  << drawn.At(x, y) << " times";
            }
        EXPECT_EQ(wrong, 0) << "pixels painted otherwise than once where the tiles were and are";
        delete form;
    }
}

}  // namespace
