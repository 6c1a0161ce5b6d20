// SPDX-License-Identifier: MIT
// The class library's rules that touch no window, so no server: a layout's text read
// into objects, laid-out lengths scaled to a resolution, and the size of the
// off-screen surface every backend keeps.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/layout.h"
#include "formkit/scaling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace formkit;

namespace {

// One text and the refusal it must bring. Lines count from 1, and word is the piece of text the
// error names, or the keyword that was wanted.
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
            // Reached only if nothing was thrown; without it an accepted text would pass
            // unnoticed.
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
    // Stops the test here if the count is wrong, since the lines below index the vector unchecked.
    ASSERT_EQ(o.properties.size(), 5u);
    EXPECT_EQ(o.properties[0].value.text, "it's");
    // The lowest 32-bit integer, written as a difference because 2147483648 does not fit an int.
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
    // The edges are scaled and rounded, and the size is their difference. At 100 dpi left 96
    // becomes 100 and right 153 becomes 159.375, so 159 and a width of 59; top 56 becomes 58 and
    // bottom 113 becomes 117.7, so 118 and a height of 60. In the last case 2147483647 doubles to
    // 4294967294, which wraps to -2, and the right edge wraps to 0.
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
