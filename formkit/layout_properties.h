// SPDX-License-Identifier: MIT
// What a form's layout declares, read property by property through one table per
// kind of object (the form, a panel). The form builds itself from the result; this
// file knows the property names, the form knows nothing of them.
#pragma once

#include "formkit/forms.h"
#include "formkit/layout.h"
#include "formkit/scaling.h"

#include <functional>
#include <string>
#include <vector>

namespace formkit {

// A panel as its layout object declares it, bounds at the screen's resolution.
struct TPanelDesign {
    std::string Name;
    const TPublishedField* Field = nullptr;
    TBounds Bounds;
    TColor Color = clBtnFace;
    bool Visible = true;
    int TabOrder = 0;
};

// A form as its layout declares it, sizes at the screen's resolution.
struct TFormDesign {
    std::string Name;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    TSize Client;
    std::string Caption;
    TColor Color = clWhite;
    TFont Font;
    bool AutoScroll = true;
    int PixelsPerInch = 96;
    TPublishedMethod::Notify OnCreate = nullptr;
    TPublishedMethod::Key OnKeyDown = nullptr;
    std::vector<TPanelDesign> Panels;
};

// Reads the layout of a form of this class, checking every name against it; source
// names the layout in errors. screenDpi is asked once the layout's own resolution
// is known. Throws ELayoutError naming the line and the word at fault.
TFormDesign ReadFormDesign(const TLayoutObject& layout, const TFormClass& formClass, const std::function<int()>& screenDpi,
                           const std::string& source);

}  // namespace formkit
