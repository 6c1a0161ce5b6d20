// SPDX-License-Identifier: MIT
// Reads a layout description: a tree of named objects, each with its class and its
// property values, in a small text format:
//
//   object Form1: TForm1
//     Caption = 'Ostrevan'
//     Font.Style = []
//     object pnl1: TPanel
//       Left = 96
//     end
//   end
//
// Values are integers, 'quoted strings' (a doubled quote stands for one), identifiers
// (True, clTeal, FormCreate) and sets of identifiers in brackets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formkit {

struct LayoutValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    std::int32_t integer = 0;
    std::string text;               // the string, or the identifier
    std::vector<std::string> items; // the members of a set
};

struct LayoutProperty {
    std::string name;
    LayoutValue value;
    int line = 0;
};

struct LayoutObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;
};

// Parses text; source names it in error messages. Throws ELayoutError naming the line
// and the word at fault.
LayoutObject ParseLayout(std::string_view text, const std::string& source);

}  // namespace formkit
