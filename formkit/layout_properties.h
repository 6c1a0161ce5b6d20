// SPDX-License-Identifier: MIT
// What a form's layout declares, read property by property through one table per
// kind of object (the form, a panel). The form builds itself from the result; this
// file knows the property names, the form knows nothing of them.
#pragma once

#include "formkit/layout.h"
#include "formkit/published.h"
#include "formkit/scaling.h"
#include "formkit/types.h"

#include <string>
#include <vector>

namespace formkit {

// A panel as its layout object declares it.
struct PanelDesign {
    std::string name;
    const TPublishedField* field = nullptr;
    Bounds bounds;
    TColor color = clBtnFace;
    bool visible = true;
    int tabOrder = 0;
};

// A form as its layout declares it; its sizes and its panels' bounds hold at
// pixelsPerInch.
struct FormDesign {
    std::string name;
    std::int32_t left = 0;
    std::int32_t top = 0;
    TSize client;
    std::string caption;
    TColor color = clWhite;
    TFont font;
    bool autoScroll = true;
    int pixelsPerInch = 96;
    TPublishedMethod::Notify onCreate = nullptr;
    TPublishedMethod::Key onKeyDown = nullptr;
    std::vector<PanelDesign> panels;
};

// Reads the layout of a form of this class, at the layout's own resolution (its
// PixelsPerInch, 96 without one), checking every name against the class; source names
// the layout in errors. Throws ELayoutError naming the line and the word at fault.
FormDesign ReadFormDesign(const LayoutObject& layout, const TFormClass& formClass, const std::string& source);

// The design at another resolution: the client size, the font's height and the panels'
// bounds scaled (ScaleBounds), the position on the screen kept.
FormDesign ScaledDesign(FormDesign design, int dpi);

}  // namespace formkit
