// SPDX-License-Identifier: MIT
// libFuzzer target for the layout reader. Any text must give either a tree or an
// ELayoutError that names a line of the text; a tree, written back out in the
// layout format and read again, must give the same tree.
#include "formkit/errors.h"
#include "formkit/layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using formkit::LayoutObject;
using formkit::LayoutProperty;
using formkit::LayoutValue;

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "layout_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string ValueText(const LayoutValue& v)
{
    switch (v.kind) {
    case LayoutValue::Kind::Integer: return std::to_string(v.integer);
    case LayoutValue::Kind::String: return Quoted(v.text);
    case LayoutValue::Kind::Identifier: return v.text;
    case LayoutValue::Kind::Set: {
        std::string out = "[";
        for (std::size_t i = 0; i < v.items.size(); ++i)
            out += (i ? ", " : "") + v.items[i];
        return out + "]";
    }
    }
    Broken("value of no kind", "");
}

// Writes the tree back in the layout format, one statement a line.
void Write(const LayoutObject& o, int depth, std::string& out)
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + "object " + o.name + ": " + o.className + "\n";
    for (const LayoutProperty& p : o.properties)
        out += indent + "  " + p.name + " = " + ValueText(p.value) + "\n";
    for (const LayoutObject& c : o.children)
        Write(c, depth + 1, out);
    out += indent + "end\n";
}

bool SameValue(const LayoutValue& a, const LayoutValue& b)
{
    return a.kind == b.kind && a.integer == b.integer && a.text == b.text && a.items == b.items;
}

// Compares the content of two trees; line numbers differ between the two texts.
bool SameTree(const LayoutObject& a, const LayoutObject& b)
{
    if (a.name != b.name || a.className != b.className || a.properties.size() != b.properties.size() ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.properties.size(); ++i)
        if (a.properties[i].name != b.properties[i].name || !SameValue(a.properties[i].value, b.properties[i].value))
            return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!SameTree(a.children[i], b.children[i]))
            return false;
    return true;
}

// Every object and property sits on a line of the text, a child after its parent.
void CheckLines(const LayoutObject& o, int lines)
{
    if (o.line < 1 || o.line > lines)
        Broken("object outside the text", o.name + " at line " + std::to_string(o.line));
    for (const LayoutProperty& p : o.properties)
        if (p.line <= o.line || p.line > lines)
            Broken("property out of place", p.name + " at line " + std::to_string(p.line));
    for (const LayoutObject& c : o.children) {
        if (c.line <= o.line)
            Broken("child before its parent", c.name);
        CheckLines(c, lines);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    const std::string source = "FUZZ";

    LayoutObject tree;
    try {
        tree = formkit::ParseLayout(text, source);
    } catch (const formkit::ELayoutError& e) {
        if (e.Line() < 1 || e.Line() > lines)
            Broken("refusal names a line outside the text", e.what());
        const std::string prefix = source + ", line " + std::to_string(e.Line()) + ": ";
        const std::string message = e.what();
        if (message.compare(0, prefix.size(), prefix) != 0 || message.find('\n') != std::string::npos)
            Broken("refusal is not one line naming its line", message);
        if (message.find("'" + e.Word() + "'") == std::string::npos)
            Broken("refusal does not quote its word", message);
        return 0;
    }

    CheckLines(tree, lines);
    std::string written;
    Write(tree, 0, written);
    LayoutObject again;
    try {
        again = formkit::ParseLayout(written, source);
    } catch (const formkit::ELayoutError& e) {
        Broken("a written tree does not read back", std::string(e.what()) + "\n" + written);
    }
    if (!SameTree(tree, again))
        Broken("a written tree reads back different", written);
    return 0;
}
