// SPDX-License-Identifier: MIT
// How a form class shows its layout the names it may use: its fields (the panels) and
// its handlers, found by name when the layout is read (layout_properties.h) and bound
// once the form is built (forms.h).
#pragma once

#include "formkit/keys.h"

#include <span>
#include <variant>

namespace formkit {

class TObject;
class TForm;
class TPanel;

// How a form class shows its fields and handlers to the layout, by name.
struct TPublishedField {
    const char* Name;
    TPanel* TForm::*Field;
};

struct TPublishedMethod {
    using Notify = void (TForm::*)(TObject*);
    using Key = void (TForm::*)(TObject*, Word&, TShiftState);
    const char* Name;
    std::variant<Notify, Key> Method;
};

struct TFormClass {
    const char* ClassName;  // as the layout's top object names it
    const char* Resource;   // the layout resource the form is built from
    std::span<const TPublishedField> Fields;
    std::span<const TPublishedMethod> Methods;
};

template <class D>
TPublishedField PublishedField(const char* name, TPanel* D::*field)
{
    return {name, static_cast<TPanel* TForm::*>(field)};
}

template <class D>
TPublishedMethod PublishedMethod(const char* name, void (D::*m)(TObject*))
{
    return {name, static_cast<TPublishedMethod::Notify>(m)};
}

template <class D>
TPublishedMethod PublishedMethod(const char* name, void (D::*m)(TObject*, Word&, TShiftState))
{
    return {name, static_cast<TPublishedMethod::Key>(m)};
}

}  // namespace formkit
