// SPDX-License-Identifier: MIT
// A form's layout read into its design, property by property: what each refusal says
// (the line, the word and the text), and what a good layout scales to. No server:
// reading a design touches no window.
#include "formkit/errors.h"
#include "formkit/forms.h"
#include "formkit/layout.h"
#include "formkit/layout_properties.h"

#include <gtest/gtest.h>

#include <string>

using namespace formkit;

namespace {

// A form class to check names against; it is never built.
class TDesignProbe : public TForm {
public:
    // Only these two names can be bound, so a layout object called pnl3 has to be refused.
    TPanel* pnl1 = nullptr;
    TPanel* pnl2 = nullptr;
    // The two handlers differ in their parameters, which lets a case name a method that exists but
    // does not fit the event.
    void FormCreate(TObject*) {}
    void FormKeyDown(TObject*, Word&, TShiftState) {}
};

// The design points into this table instead of copying the entry: the last test compares the
// address of its first element.
const TPublishedField kFields[] = {PublishedField("pnl1", &TDesignProbe::pnl1), PublishedField("pnl2", &TDesignProbe::pnl2)};
const TPublishedMethod kMethods[] = {PublishedMethod("FormCreate", &TDesignProbe::FormCreate),
                                     PublishedMethod("FormKeyDown", &TDesignProbe::FormKeyDown)};
// The root object's class in a layout is checked against this TForm1, not against the C++ name of
// the probe.
const TFormClass kClass{"TForm1", "PROBE", kFields, kMethods};

// A small good layout with one line left to fill: the form's or the panel's.
std::string Layout(const std::string& formLine, const std::string& panelLine)
{
    return "object Form1: TForm1\n"
           "  ClientWidth = 242\n"
           "  ClientHeight = 231\n"
           "  " + formLine + "\n"
           "  object pnl1: TPanel\n"
           "    Left = 96\n"
           "    " + panelLine + "\n"
           "  end\n"
           "end\n";
}

// The good layout's pnl1 followed by more objects, from line 6.
std::string Children(const std::string& objects)
{
    // The objects passed in must end with a newline, or the closing end would run on from their
    // last line.
    return "object Form1: TForm1\n"
           "  ClientWidth = 242\n"
           "  ClientHeight = 231\n"
           "  object pnl1: TPanel\n"
           "  end\n" + objects + "end\n";
}

FormDesign Read(const std::string& text, int screenDpi = 96)
{
    // Parsing, checking against the class and scaling run in one go, so an error from any of the
    // three reaches the caller. The name is passed twice because parser and reader each put it in
    // their own messages.
    return ScaledDesign(ReadFormDesign(ParseLayout(text, "layout PROBE"), kClass, "layout PROBE"), screenDpi);
}

}  // namespace

TEST(LayoutDesign, RefusalsNameTheLineTheWordAndWhatIsWrong)
{
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"unknown form property", Layout("Colour = clWhite", "Top = 1"),
         "layout PROBE, line 4: unknown property of TForm1: 'Colour'"},
        {"unknown panel property", Layout("Top = 1", "Widht = 57"),
         "layout PROBE, line 7: unknown property of TPanel: 'Widht'"},
        {"a number wanted", Layout("Left = 'x'", "Top = 1"), "layout PROBE, line 4: expected a number for 'Left'"},
        {"True or False wanted", Layout("AutoScroll = 1", "Top = 1"),
         "layout PROBE, line 4: expected True or False for 'AutoScroll'"},
        {"a string wanted", Layout("Caption = Ostrevan", "Top = 1"),
         "layout PROBE, line 4: expected a quoted string for 'Caption'"},
        {"a set wanted", Layout("Font.Style = fsBold", "Top = 1"), "layout PROBE, line 4: expected a [set] for 'Font.Style'"},
        {"unknown colour", Layout("Color = clPink", "Top = 1"), "layout PROBE, line 4: unknown colour 'clPink'"},
        {"colour out of range", Layout("Top = 1", "Color = 16777216"), "layout PROBE, line 7: expected a colour for 'Color'"},
        {"unknown character set", Layout("Font.Charset = OEM_CHARSET", "Top = 1"),
         "layout PROBE, line 4: unknown character set 'OEM_CHARSET'"},
        {"create event before construction", Layout("OldCreateOrder = True", "Top = 1"),
         "layout PROBE, line 4: only the create event after construction is supported: 'OldCreateOrder'"},
        {"no such method", Layout("OnCreate = FormShow", "Top = 1"), "layout PROBE, line 4: no such method in TForm1: 'FormShow'"},
        {"handler of the wrong kind", Layout("OnKeyDown = FormCreate", "Top = 1"),
         "layout PROBE, line 4: wrong kind of handler for OnKeyDown: 'FormCreate'"},
        {"panel with a caption", Layout("Top = 1", "Caption = 'pnl1'"), "layout PROBE, line 7: a panel shows no caption: 'pnl1'"},
        {"resolution not positive", Layout("PixelsPerInch = 0", "Top = 1"),
         "layout PROBE, line 4: resolution must be positive: 'PixelsPerInch'"},
        {"no client size", Layout("ClientWidth = 0", "Top = 1"),
         "layout PROBE, line 1: the form needs a positive ClientWidth and ClientHeight: 'Form1'"},
        {"layout of another class", "object Form2: TForm2\nend\n", "layout PROBE, line 1: the layout is not for class TForm1: 'TForm2'"},
        {"unknown control class", Children("  object pnl2: TButton\n  end\n"), "layout PROBE, line 6: unknown control class 'TButton'"},
        {"a second object of one name", Children("  object pnl1: TPanel\n  end\n"), "layout PROBE, line 6: a second object named 'pnl1'"},
        {"no such field", Children("  object pnl3: TPanel\n  end\n"), "layout PROBE, line 6: no such field in TForm1: 'pnl3'"},
        {"a panel holding an object", Children("  object pnl2: TPanel\n    object pnl3: TPanel\n    end\n  end\n"),
         "layout PROBE, line 7: a panel holds no objects: 'pnl3'"},
    };
    for (const auto& c : cases) {
        try {
            // The design is thrown away: only the exception matters here.
            Read(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ELayoutError& e) {
            // The whole message is compared, so a change to the wording, the prefix or the quoted
            // word has to be made in the table too.
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
}

TEST(LayoutDesign, SizesScaleToTheScreenAndTheHandlersBind)
{
    // 144 dpi is one and a half times the 96 the layout is drawn for. The client's height of 231
    // becomes 346.5 and rounds up to 347.
    const FormDesign d = Read(Layout("OnKeyDown = FormKeyDown", "Width = 57"), 144);
    EXPECT_EQ(d.name, "Form1");
    EXPECT_EQ(d.client, (TSize{363, 347}));
    EXPECT_EQ(d.pixelsPerInch, 144) << "the sizes hold at the screen's resolution";
    // The cast brings the probe's member pointer to the type the design keeps, so that both sides
    // compare as one type.
    EXPECT_EQ(d.onKeyDown, static_cast<TPublishedMethod::Key>(&TDesignProbe::FormKeyDown));
    // The layout names no OnCreate, and an event it leaves out stays null.
    EXPECT_EQ(d.onCreate, nullptr);
    ASSERT_EQ(d.panels.size(), 1u);
    EXPECT_EQ(d.panels[0].field, &kFields[0]);
    // Only Left and Width are given, so Top and Height stay 0. The right edge 153 scales to 229.5
    // and rounds to 230, which less the left edge 144 leaves a width of 86.
    EXPECT_EQ(d.panels[0].bounds, (Bounds{144, 0, 86, 0}));
    // The layout sets neither Color nor Visible for the panel, so this line and the next check the
    // defaults.
    EXPECT_EQ(d.panels[0].color, clBtnFace);
    EXPECT_TRUE(d.panels[0].visible);
}
