// SPDX-License-Identifier: MIT
// The layout's properties: one table per kind of object, each row a property's name
// and how its value is read and applied, and one loop that refuses a name no row has.
// Adding a property is adding a row.
#include "formkit/layout_properties.h"

#include "formkit/errors.h"

#include <algorithm>
#include <map>

namespace formkit {

namespace {

// Turns a parsed layout tree into a FormDesign with its panels. ReadFormDesign settles the two
// resolutions first and bundles them with the source name and the class in a Reading. The form's
// properties, then those of each child, go through ApplyProperties, which finds the row for a name
// and hands its function a PropertyReader. The reader checks the kind of the value before giving
// it out. A mismatch throws ELayoutError, so the caller gets a complete design or none.
const std::map<std::string, TColor, std::less<>>& ColorNames()
{
    static const std::map<std::string, TColor, std::less<>> names = {
        {"clWhite", clWhite},           {"clBlack", clBlack},         {"clTeal", clTeal},
        {"clGray", clGray},             {"clWindowText", clWindowText}, {"clBtnShadow", clBtnShadow},
        {"clBtnHighlight", clBtnHighlight},
    };
    return names;
}

// Reads one property's value as the type the property wants, in the context of its
// layout: where it came from and the class it is for.
class PropertyReader {
public:
    PropertyReader(const LayoutProperty& p, const std::string& source, const TFormClass& formClass)
        : p_(p), source_(source), class_(formClass)
    {
    }

    std::int32_t Integer() const
    {
        if (p_.value.kind != LayoutValue::Kind::Integer)
            Fail("expected a number for");
        return p_.value.integer;
    }
    bool Boolean() const
    {
        if (p_.value.kind == LayoutValue::Kind::Identifier && p_.value.text == "True")
            return true;
        if (p_.value.kind == LayoutValue::Kind::Identifier && p_.value.text == "False")
            return false;
        Fail("expected True or False for");
    }
    const std::string& String() const
    {
        if (p_.value.kind != LayoutValue::Kind::String)
            Fail("expected a quoted string for");
        return p_.value.text;
    }
    TColor Color() const
    {
        if (p_.value.kind == LayoutValue::Kind::Integer && p_.value.integer >= 0 && p_.value.integer <= 0xFFFFFF)
            return static_cast<TColor>(p_.value.integer);
        if (p_.value.kind == LayoutValue::Kind::Identifier) {
            const auto it = ColorNames().find(p_.value.text);
            if (it != ColorNames().end())
                return it->second;
            Fail(p_.value.text, "unknown colour");
        }
        Fail("expected a colour for");
    }
    const std::string& Identifier() const
    {
        if (p_.value.kind != LayoutValue::Kind::Identifier)
            Fail("expected a name for");
        return p_.value.text;
    }
    const std::vector<std::string>& Set() const
    {
        if (p_.value.kind != LayoutValue::Kind::Set)
            Fail("expected a [set] for");
        return p_.value.items;
    }
    // The class's handler that the value names, which must be of kind M.
    template <class M>
    M Handler() const;

    // The common case, where the word at fault is the property's own name.
    [[noreturn]] void Fail(const char* what) const { Fail(p_.name, what); }
    [[noreturn]] void Fail(const std::string& word, const std::string& what) const
    {
        throw ELayoutError(source_, p_.line, word, what);
    }

private:
    const LayoutProperty& p_;
    const std::string& source_;
    const TFormClass& class_;
};

// Searches the class's published methods for the exact name in the value, then asks the variant
// whether it holds the kind M. The first entry with that name decides: if OnKeyDown names a Notify
// method, the search stops with an error instead of going on to a later entry of the same name.
template <class M>
M PropertyReader::Handler() const
{
    const std::string& name = Identifier();
    for (const TPublishedMethod& m : class_.Methods) {
        if (name != m.Name)
            continue;
        if (const auto* method = std::get_if<M>(&m.Method))
            return *method;
        Fail(m.Name, "wrong kind of handler for " + p_.name + ":");
    }
    Fail(name, std::string("no such method in ") + class_.ClassName + ":");
}

template <class Design>
struct PropertyRow {
    // Both members are plain pointers, so a row's lambda can capture nothing and must get all it
    // needs from its two arguments.
    const char* name;
    void (*apply)(Design& d, const PropertyReader& r);
};

const PropertyRow<FormDesign> kFormProperties[] = {
    {"Left", [](FormDesign& d, const PropertyReader& r) { d.left = r.Integer(); }},
    {"Top", [](FormDesign& d, const PropertyReader& r) { d.top = r.Integer(); }},
    {"ClientWidth", [](FormDesign& d, const PropertyReader& r) { d.client.Width = r.Integer(); }},
    {"ClientHeight", [](FormDesign& d, const PropertyReader& r) { d.client.Height = r.Integer(); }},
    {"Caption", [](FormDesign& d, const PropertyReader& r) { d.caption = r.String(); }},
    {"Color", [](FormDesign& d, const PropertyReader& r) { d.color = r.Color(); }},
    {"Font.Charset",
     [](FormDesign& d, const PropertyReader& r) {
         if (r.Identifier() != "DEFAULT_CHARSET")
             r.Fail(r.Identifier(), "unknown character set");
         d.font.Charset = 1;
     }},
    {"Font.Color", [](FormDesign& d, const PropertyReader& r) { d.font.Color = r.Color(); }},
    {"Font.Height", [](FormDesign& d, const PropertyReader& r) { d.font.Height = r.Integer(); }},
    {"Font.Name", [](FormDesign& d, const PropertyReader& r) { d.font.Name = r.String(); }},
    {"Font.Style", [](FormDesign& d, const PropertyReader& r) { d.font.Style = r.Set(); }},
    {"AutoScroll", [](FormDesign& d, const PropertyReader& r) { d.autoScroll = r.Boolean(); }},
    {"OldCreateOrder",
     [](FormDesign&, const PropertyReader& r) {
         if (r.Boolean())
             r.Fail("only the create event after construction is supported:");
     }},
    {"PixelsPerInch",
     [](FormDesign& d, const PropertyReader& r) {
         d.pixelsPerInch = r.Integer();
         if (d.pixelsPerInch <= 0)
             r.Fail("resolution must be positive:");
     }},
    {"TextHeight", [](FormDesign&, const PropertyReader& r) { r.Integer(); }},
    {"OnCreate", [](FormDesign& d, const PropertyReader& r) { d.onCreate = r.Handler<TPublishedMethod::Notify>(); }},
    {"OnKeyDown", [](FormDesign& d, const PropertyReader& r) { d.onKeyDown = r.Handler<TPublishedMethod::Key>(); }},
};

// A panel's bounds are read at the layout's resolution and scaled once all are known.
const PropertyRow<PanelDesign> kPanelProperties[] = {
    {"Left", [](PanelDesign& d, const PropertyReader& r) { d.bounds.left = r.Integer(); }},
    {"Top", [](PanelDesign& d, const PropertyReader& r) { d.bounds.top = r.Integer(); }},
    {"Width", [](PanelDesign& d, const PropertyReader& r) { d.bounds.width = r.Integer(); }},
    {"Height", [](PanelDesign& d, const PropertyReader& r) { d.bounds.height = r.Integer(); }},
    {"Color", [](PanelDesign& d, const PropertyReader& r) { d.color = r.Color(); }},
    {"Visible", [](PanelDesign& d, const PropertyReader& r) { d.visible = r.Boolean(); }},
    {"TabOrder", [](PanelDesign& d, const PropertyReader& r) { d.tabOrder = r.Integer(); }},
    {"Caption",
     [](PanelDesign&, const PropertyReader& r) {
         // An empty caption passes and is dropped, so a layout may state it; any text at all is an
         // error.
         if (!r.String().empty())
             r.Fail(r.String(), "a panel shows no caption:");
     }},
};

// What every object's properties have in common: where they are read.
struct Reading {
    const std::string& source;
    const TFormClass& formClass;
};

// Applies each of an object's properties through its table's row for that name.
template <class Design, std::size_t N>
void ApplyProperties(Design& d, const LayoutObject& object, const PropertyRow<Design> (&table)[N], const Reading& at)
{
    for (const LayoutProperty& p : object.properties) {
        const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return p.name == r.name; });
        if (row == std::end(table))
            throw ELayoutError(at.source, p.line, p.name, "unknown property of " + object.className + ":");
        row->apply(d, PropertyReader(p, at.source, at.formClass));
    }
}

// One panel: its class, a name no other object has, the form's field of that name.
PanelDesign ReadPanel(const LayoutObject& child, const std::vector<PanelDesign>& earlier, const Reading& at)
{
    if (child.className != "TPanel")
        throw ELayoutError(at.source, child.line, child.className, "unknown control class");
    if (std::any_of(earlier.begin(), earlier.end(), [&](const PanelDesign& p) { return p.name == child.name; }))
        throw ELayoutError(at.source, child.line, child.name, "a second object named");
    PanelDesign panel;
    panel.name = child.name;
    for (const TPublishedField& f : at.formClass.Fields)
        if (child.name == f.Name)
            panel.field = &f;
    if (!panel.field)
        throw ELayoutError(at.source, child.line, child.name, std::string("no such field in ") + at.formClass.ClassName + ":");
    if (!child.children.empty())
        throw ELayoutError(at.source, child.children.front().line, child.children.front().name, "a panel holds no objects:");
    ApplyProperties(panel, child, kPanelProperties, at);
    return panel;
}

}  // namespace

FormDesign ReadFormDesign(const LayoutObject& layout, const TFormClass& formClass, const std::string& source)
{
    if (layout.className != formClass.ClassName)
        throw ELayoutError(source, layout.line, layout.className, std::string("the layout is not for class ") + formClass.ClassName + ":");
    FormDesign form;
    form.name = layout.name;
    const Reading at{source, formClass};
    ApplyProperties(form, layout, kFormProperties, at);
    if (form.client.Width <= 0 || form.client.Height <= 0)
        throw ELayoutError(source, layout.line, layout.name, "the form needs a positive ClientWidth and ClientHeight:");
    for (const LayoutObject& child : layout.children)
        form.panels.push_back(ReadPanel(child, form.panels, at));
    return form;
}

FormDesign ScaledDesign(FormDesign design, int dpi)
{
    const int from = design.pixelsPerInch;
    auto scaled = [&](std::int32_t v) { return static_cast<std::int32_t>(Scale(v, dpi, from)); };
    design.client = {scaled(design.client.Width), scaled(design.client.Height)};
    design.font.Height = scaled(design.font.Height);
    for (PanelDesign& p : design.panels)
        p.bounds = ScaleBounds(p.bounds, dpi, from);
    design.pixelsPerInch = dpi;
    return design;
}

}  // namespace formkit
