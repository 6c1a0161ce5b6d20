// SPDX-License-Identifier: MIT
// The class library on a real X server: building the main window from its real layout,
// the create event's arithmetic, and refusing broken layouts with the line and word.
#include "formkit/errors.h"
#include "formkit/forms.h"
#include "formkit/layout.h"
#include "formkit/resources.h"
#include "formkit/scaling.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <string>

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

struct ParseCase {
    const char* name;
    const char* text;
    int line;
    const char* word;
};

TEST(Layout, ParseErrorsNameLineAndWord)
{
    const ParseCase cases[] = {
        {"no end", "object Form1: TForm1\n  Left = 1", 2, "Form1"},
        {"stray end", "object Form1: TForm1\nend\nend\n", 3, "end"},
        {"missing colon", "object Form1 TForm1\nend\n", 1, "TForm1"},
        {"missing value", "object Form1: TForm1\n  Left =\nend\n", 2, "="},
        {"bad number", "object Form1: TForm1\n  Left = 12x\nend\n", 2, "12x"},
        {"number too big", "object Form1: TForm1\n  Left = 99999999999\nend\n", 2, "99999999999"},
        {"unterminated string", "object Form1: TForm1\n  Caption = 'Ost\nend\n", 2, "'Ost"},
        {"trailing text", "object Form1: TForm1\n  Left = 1 2\nend\n", 2, "2"},
        {"property outside", "Left = 1\n", 1, "Left"},
        {"two roots", "object A: TForm1\nend\nobject B: TForm1\nend\n", 3, "object"},
        {"empty", "\n\n", 3, "object"},
    };
    for (const ParseCase& c : cases) {
        try {
            ParseLayout(c.text, "test");
            ADD_FAILURE() << c.name << " parsed";
        } catch (const ELayoutError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.name << ": " << e.what();
            EXPECT_EQ(e.Word(), c.word) << c.name << ": " << e.what();
        }
    }
}

TEST(Layout, ValuesOfEveryKind)
{
    const LayoutObject o = ParseLayout(
        "object F: TForm1\n  Caption = 'it''s'\n  Left = -2147483648\n  Font.Style = [fsBold, fsItalic]\n"
        "  Empty = []\n  Color = clTeal\n  object p: TPanel\n  end\nend\n",
        "test");
    ASSERT_EQ(o.properties.size(), 5u);
    EXPECT_EQ(o.properties[0].value.text, "it's");
    EXPECT_EQ(o.properties[1].value.integer, -2147483647 - 1);
    EXPECT_EQ(o.properties[2].name, "Font.Style");
    EXPECT_EQ(o.properties[2].value.items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_TRUE(o.properties[3].value.items.empty());
    EXPECT_EQ(o.properties[4].value.kind, LayoutValue::Kind::Identifier);
    ASSERT_EQ(o.children.size(), 1u);
    EXPECT_EQ(o.children[0].line, 7);
}

struct ScaleCase {
    const char* name;
    Bounds declared;
    int dpi;
    Bounds want;
};

TEST(Scaling, EdgesScaleSoATileMayComeOutNotSquare)
{
    const ScaleCase cases[] = {
        {"same resolution", {96, 56, 57, 57}, 96, {96, 56, 57, 57}},
        {"150 percent", {96, 56, 57, 57}, 144, {144, 84, 86, 86}},
        {"double", {168, 120, 57, 57}, 192, {336, 240, 114, 114}},
        {"wider than high at 100 dpi", {96, 56, 57, 57}, 100, {100, 58, 59, 60}},
        {"higher than wide at 115 dpi", {168, 120, 57, 57}, 115, {201, 144, 69, 68}},
        {"negative edges round away from zero", {-3, -1, 2, 2}, 144, {-5, -2, 3, 4}},
        {"out of 32 bits wraps", {2147483647, 0, 1, 1}, 192, {-2, 0, 2, 2}},
    };
    for (const ScaleCase& c : cases) {
        const Bounds got = ScaleBounds(c.declared, c.dpi, 96);
        EXPECT_EQ(got, c.want) << c.name << ": got " << got.left << "," << got.top << " " << got.width << "x" << got.height;
    }
}

}  // namespace
