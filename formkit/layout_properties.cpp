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
// layout: where it came from, the class it is for, the resolutions it is scaled between.
class PropertyReader {
public:
    PropertyReader(const TLayoutProperty& p, const std::string& source, const TFormClass& formClass, int screenDpi,
                   int layoutDpi)
        : p_(p), source_(source), class_(formClass), screenDpi_(screenDpi), layoutDpi_(layoutDpi)
    {
    }

    std::int32_t Integer() const
    {
        if (p_.value.kind != TLayoutValue::Kind::Integer)
            Fail("expected a number for");
        return p_.value.integer;
    }
    // An integer at the layout's resolution, scaled to the screen's.
    std::int32_t Scaled() const { return static_cast<std::int32_t>(Scale(Integer(), screenDpi_, layoutDpi_)); }
    bool Boolean() const
    {
        if (p_.value.kind == TLayoutValue::Kind::Identifier && p_.value.text == "True")
            return true;
        if (p_.value.kind == TLayoutValue::Kind::Identifier && p_.value.text == "False")
            return false;
        Fail("expected True or False for");
    }
    const std::string& String() const
    {
        if (p_.value.kind != TLayoutValue::Kind::String)
            Fail("expected a quoted string for");
        return p_.value.text;
    }
    TColor Color() const
    {
        if (p_.value.kind == TLayoutValue::Kind::Integer && p_.value.integer >= 0 && p_.value.integer <= 0xFFFFFF)
            return static_cast<TColor>(p_.value.integer);
        if (p_.value.kind == TLayoutValue::Kind::Identifier) {
            const auto it = ColorNames().find(p_.value.text);
            if (it != ColorNames().end())
                return it->second;
            Fail(p_.value.text, "unknown colour");
        }
        Fail("expected a colour for");
    }
    const std::string& Identifier() const
    {
        if (p_.value.kind != TLayoutValue::Kind::Identifier)
            Fail("expected a name for");
        return p_.value.text;
    }
    const std::vector<std::string>& Set() const
    {
        if (p_.value.kind != TLayoutValue::Kind::Set)
            Fail("expected a [set] for");
        return p_.value.items;
    }
    // The class's handler that the value names, which must be of kind M.
    template <class M>
    M Handler() const;
    int ScreenDpi() const { return screenDpi_; }

    [[noreturn]] void Fail(const char* what) const { Fail(p_.name, what); }
    [[noreturn]] void Fail(const std::string& word, const std::string& what) const
    {
        throw ELayoutError(source_, p_.line, word, what);
    }

private:
    const TLayoutProperty& p_;
    const std::string& source_;
    const TFormClass& class_;
    int screenDpi_;
    int layoutDpi_;
};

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
struct TPropertyRow {
    const char* Name;
    void (*Apply)(Design& d, const PropertyReader& r);
};

const TPropertyRow<TFormDesign> kFormProperties[] = {
    {"Left", [](TFormDesign& d, const PropertyReader& r) { d.Left = r.Integer(); }},
    {"Top", [](TFormDesign& d, const PropertyReader& r) { d.Top = r.Integer(); }},
    {"ClientWidth", [](TFormDesign& d, const PropertyReader& r) { d.Client.Width = r.Scaled(); }},
    {"ClientHeight", [](TFormDesign& d, const PropertyReader& r) { d.Client.Height = r.Scaled(); }},
    {"Caption", [](TFormDesign& d, const PropertyReader& r) { d.Caption = r.String(); }},
    {"Color", [](TFormDesign& d, const PropertyReader& r) { d.Color = r.Color(); }},
    {"Font.Charset",
     [](TFormDesign& d, const PropertyReader& r) {
         if (r.Identifier() != "DEFAULT_CHARSET")
             r.Fail(r.Identifier(), "unknown character set");
         d.Font.Charset = 1;
     }},
    {"Font.Color", [](TFormDesign& d, const PropertyReader& r) { d.Font.Color = r.Color(); }},
    {"Font.Height", [](TFormDesign& d, const PropertyReader& r) { d.Font.Height = r.Scaled(); }},
    {"Font.Name", [](TFormDesign& d, const PropertyReader& r) { d.Font.Name = r.String(); }},
    {"Font.Style", [](TFormDesign& d, const PropertyReader& r) { d.Font.Style = r.Set(); }},
    {"AutoScroll", [](TFormDesign& d, const PropertyReader& r) { d.AutoScroll = r.Boolean(); }},
    {"OldCreateOrder",
     [](TFormDesign&, const PropertyReader& r) {
         if (r.Boolean())
             r.Fail("only the create event after construction is supported:");
     }},
    {"PixelsPerInch", [](TFormDesign& d, const PropertyReader& r) { d.PixelsPerInch = r.ScreenDpi(); }},
    {"TextHeight", [](TFormDesign&, const PropertyReader& r) { r.Integer(); }},
    {"OnCreate", [](TFormDesign& d, const PropertyReader& r) { d.OnCreate = r.Handler<TPublishedMethod::Notify>(); }},
    {"OnKeyDown", [](TFormDesign& d, const PropertyReader& r) { d.OnKeyDown = r.Handler<TPublishedMethod::Key>(); }},
};

// A panel's bounds are read at the layout's resolution and scaled once all are known.
const TPropertyRow<TPanelDesign> kPanelProperties[] = {
    {"Left", [](TPanelDesign& d, const PropertyReader& r) { d.Bounds.Left = r.Integer(); }},
    {"Top", [](TPanelDesign& d, const PropertyReader& r) { d.Bounds.Top = r.Integer(); }},
    {"Width", [](TPanelDesign& d, const PropertyReader& r) { d.Bounds.Width = r.Integer(); }},
    {"Height", [](TPanelDesign& d, const PropertyReader& r) { d.Bounds.Height = r.Integer(); }},
    {"Color", [](TPanelDesign& d, const PropertyReader& r) { d.Color = r.Color(); }},
    {"Visible", [](TPanelDesign& d, const PropertyReader& r) { d.Visible = r.Boolean(); }},
    {"TabOrder", [](TPanelDesign& d, const PropertyReader& r) { d.TabOrder = r.Integer(); }},
    {"Caption",
     [](TPanelDesign&, const PropertyReader& r) {
         if (!r.String().empty())
             r.Fail(r.String(), "a panel shows no caption:");
     }},
};

// What every object's properties have in common: where they are read.
struct TReading {
    const std::string& source;
    const TFormClass& formClass;
    int screenDpi;
    int layoutDpi;
};

// Applies each of an object's properties through its table's row for that name.
template <class Design, std::size_t N>
void ApplyProperties(Design& d, const TLayoutObject& object, const TPropertyRow<Design> (&table)[N], const TReading& at)
{
    for (const TLayoutProperty& p : object.properties) {
        const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return p.name == r.Name; });
        if (row == std::end(table))
            throw ELayoutError(at.source, p.line, p.name, "unknown property of " + object.className + ":");
        row->Apply(d, PropertyReader(p, at.source, at.formClass, at.screenDpi, at.layoutDpi));
    }
}

// The resolution the layout was drawn at: its PixelsPerInch, 96 without one.
int LayoutDpi(const TLayoutObject& layout, const std::string& source)
{
    int dpi = 96;
    for (const TLayoutProperty& p : layout.properties)
        if (p.name == "PixelsPerInch") {
            if (p.value.kind != TLayoutValue::Kind::Integer)
                throw ELayoutError(source, p.line, p.name, "expected a number for");
            dpi = p.value.integer;
        }
    if (dpi <= 0)
        throw ELayoutError(source, layout.line, "PixelsPerInch", "resolution must be positive:");
    return dpi;
}

// One panel: its class, a name no other object has, the form's field of that name.
TPanelDesign ReadPanel(const TLayoutObject& child, const std::vector<TPanelDesign>& earlier, const TReading& at)
{
    if (child.className != "TPanel")
        throw ELayoutError(at.source, child.line, child.className, "unknown control class");
    if (std::any_of(earlier.begin(), earlier.end(), [&](const TPanelDesign& p) { return p.Name == child.name; }))
        throw ELayoutError(at.source, child.line, child.name, "a second object named");
    TPanelDesign panel;
    panel.Name = child.name;
    for (const TPublishedField& f : at.formClass.Fields)
        if (child.name == f.Name)
            panel.Field = &f;
    if (!panel.Field)
        throw ELayoutError(at.source, child.line, child.name, std::string("no such field in ") + at.formClass.ClassName + ":");
    if (!child.children.empty())
        throw ELayoutError(at.source, child.children.front().line, child.children.front().name, "a panel holds no objects:");
    ApplyProperties(panel, child, kPanelProperties, at);
    panel.Bounds = ScaleBounds(panel.Bounds, at.screenDpi, at.layoutDpi);
    return panel;
}

}  // namespace

TFormDesign ReadFormDesign(const TLayoutObject& layout, const TFormClass& formClass, const std::function<int()>& screenDpi,
                           const std::string& source)
{
    if (layout.className != formClass.ClassName)
        throw ELayoutError(source, layout.line, layout.className, std::string("the layout is not for class ") + formClass.ClassName + ":");
    TFormDesign form;
    form.Name = layout.name;
    const int layoutDpi = LayoutDpi(layout, source);
    const TReading at{source, formClass, screenDpi(), layoutDpi};
    ApplyProperties(form, layout, kFormProperties, at);
    if (form.Client.Width <= 0 || form.Client.Height <= 0)
        throw ELayoutError(source, layout.line, layout.name, "the form needs a positive ClientWidth and ClientHeight:");
    for (const TLayoutObject& child : layout.children)
        form.Panels.push_back(ReadPanel(child, form.Panels, at));
    return form;
}

}  // namespace formkit
