// SPDX-License-Identifier: MIT
// Components, controls and forms: what every backend shares. The application object
// is in application.cpp. A form comes up in one order on every backend (TForm::TForm):
// its layout is read whole at the layout's own resolution, its window is opened, the
// layout is scaled once to the resolution the window reports, and the window is sized;
// then CreateForm raises OnCreate, and Run shows the window.
#include "formkit/forms.h"

#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/layout.h"
#include "formkit/layout_properties.h"
#include "formkit/resources.h"

#include <algorithm>

namespace formkit {

// ---- TComponent ----

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    while (!components_.empty())
        delete components_.back();  // its destructor takes it off the list
}

// ---- TControl ----

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TForm* parent)
{
    if (parent_ == parent)
        return;
    if (parent_)
        parent_->RemoveControl(*this);
    parent_ = parent;
    if (parent_)
        parent_->InsertControl(*this);
}

void TControl::Changed()
{
    if (parent_)
        parent_->ControlChanged(*this);
}

// Stores a property's new value; a control that changed tells its form.
template <class T>
void TControl::Assign(T& property, T value)
{
    if (property != value) {
        property = value;
        Changed();
    }
}

void TControl::SetLeft(std::int32_t v) { Assign(left_, v); }
void TControl::SetTop(std::int32_t v) { Assign(top_, v); }
void TControl::SetWidth(std::int32_t v) { Assign(width_, v); }
void TControl::SetHeight(std::int32_t v) { Assign(height_, v); }
void TControl::SetVisible(bool v) { Assign(visible_, v); }
void TControl::SetColor(TColor c) { Assign(color_, c); }

// ---- TPanel ----

TPanel::TPanel(TComponent* Owner) : TControl(Owner) {}

// The face in the panel's colour; the raised bevel's highlight along the top and left
// edges (short of the far corners), its shadow along the bottom and right edges.
void TPanel::Paint(Canvas& canvas, const TRect& clip) const
{
    const TRect b = BoundsRect();
    const TRect pieces[] = {
        {b.Left + 1, b.Top + 1, b.Right - 1, b.Bottom - 1},
        {b.Left, b.Top, b.Right - 1, b.Top + 1},
        {b.Left, b.Top, b.Left + 1, b.Bottom - 1},
        {b.Left, b.Bottom - 1, b.Right, b.Bottom},
        {b.Right - 1, b.Top, b.Right, b.Bottom},
    };
    const TColor colors[] = {Color(), clBtnHighlight, clBtnHighlight, clBtnShadow, clBtnShadow};
    for (int i = 0; i < 5; ++i) {
        const TRect r = Intersect(pieces[i], clip);
        if (!r.IsEmpty())
            canvas.FillRect(r, colors[i]);
    }
}

// ---- TForm ----

// Passes the native window's news on to the form.
class TForm::Events final : public WindowEvents {
public:
    explicit Events(TForm& form) : form_(form) {}
    void KeyDown(Word key, TShiftState shift) override { form_.KeyDown(key, shift); }
    void ClientResized(TSize client) override { form_.ClientResized(client); }
    void Exposed(const TRect& r) override { form_.Damage(r); }
    void CloseRequested() override { form_.Close(); }
    Painted PaintDamage(Canvas& canvas, TSize surface) override { return form_.PaintDamage(canvas, surface); }
    std::vector<TRect> ControlsShown() override
    {
        std::vector<TRect> shown;
        for (const TControl* c : form_.controls_)
            if (c->Visible() && !Intersect(c->BoundsRect(), form_.ClientRect()).IsEmpty())
                shown.push_back(c->BoundsRect());
        return shown;
    }

private:
    TForm& form_;
};

// The window first, then the scale: the layout is read whole at its own resolution,
// the window is opened, and the layout is scaled once to the resolution the window
// reports before the form's controls are made and the window is sized.
TForm::TForm(TComponent* Owner, const TFormClass& formClass) : TComponent(Owner), class_(formClass)
{
    const std::string source = std::string("layout ") + class_.Resource;
    const auto data = LookupResource(class_.Resource);
    if (!data)
        throw ELayoutError(source, 0, class_.Resource, "the program carries no layout resource");
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    const FormDesign design = ReadFormDesign(ParseLayout(text, source), class_, source);
    events_ = std::make_unique<Events>(*this);
    WindowSpec spec;
    spec.caption = design.caption;
    spec.left = design.left;
    spec.top = design.top;
    spec.color = design.color;
    window_ = Application->Platform().OpenWindow(spec, *events_);
    // Should any of this fail, the controls made so far go while the form they lie on
    // is still whole (not caught and thrown again: see TApplication::CreateForm).
    struct ControlsGoOnFailure {
        TForm& form;
        bool done = false;
        ~ControlsGoOnFailure()
        {
            if (!done)
                form.DestroyComponents();
        }
    } controls{*this};
    ApplyLayout(ScaledDesign(design, window_->Dpi()));
    controls.done = true;
}

TForm::~TForm()
{
    // The controls go first, while the window they would report to still exists.
    DestroyComponents();
    window_.reset();
}

// Takes the form's and its controls' properties from the design, and gives the window
// the client size it declares.
void TForm::ApplyLayout(const FormDesign& d)
{
    SetName(d.name);
    left_ = d.left;
    top_ = d.top;
    caption_ = d.caption;
    color_ = d.color;
    font_ = d.font;
    autoScroll_ = d.autoScroll;
    if (d.onCreate)
        OnCreate = [this, f = d.onCreate](TObject* Sender) { (this->*f)(Sender); };
    if (d.onKeyDown)
        OnKeyDown = [this, f = d.onKeyDown](TObject* Sender, Word& Key, TShiftState Shift) { (this->*f)(Sender, Key, Shift); };
    ClientResized(window_->SetClientSize(d.client));
    for (const PanelDesign& p : d.panels) {
        auto* panel = new TPanel(this);
        panel->SetName(p.name);
        panel->SetColor(p.color);
        panel->SetVisible(p.visible);
        panel->SetTabOrder(p.tabOrder);
        panel->SetLeft(p.bounds.left);
        panel->SetTop(p.bounds.top);
        panel->SetWidth(p.bounds.width);
        panel->SetHeight(p.bounds.height);
        panel->SetParent(this);
        bindings_.emplace_back(p.field, panel);
    }
}

void TForm::AfterConstruction()
{
    for (const auto& [field, panel] : bindings_)
        this->*(field->Field) = panel;
    if (OnCreate)
        OnCreate(this);
}

int TForm::PixelsPerInch() const { return window_->Dpi(); }

std::int32_t TForm::Width() const
{
    const TFrame f = window_->Frame();
    return client_.Width + f.Left + f.Right;
}

std::int32_t TForm::Height() const
{
    const TFrame f = window_->Frame();
    return client_.Height + f.Top + f.Bottom;
}

void TForm::SetLeft(std::int32_t v)
{
    left_ = v;
    window_->SetPosition(left_, top_);
}

void TForm::SetTop(std::int32_t v)
{
    top_ = v;
    window_->SetPosition(left_, top_);
}

void TForm::SetWidth(std::int32_t v)
{
    const TFrame f = window_->Frame();
    SetClientWidth(v - f.Left - f.Right);
}

void TForm::SetHeight(std::int32_t v)
{
    const TFrame f = window_->Frame();
    SetClientHeight(v - f.Top - f.Bottom);
}

// The client size that reads back is the one the window took, which the windowing
// system may have limited.
void TForm::SetClientWidth(std::int32_t v)
{
    ClientResized(window_->SetClientSize({v, client_.Height}));
}

void TForm::SetClientHeight(std::int32_t v)
{
    ClientResized(window_->SetClientSize({client_.Width, v}));
}

void TForm::SetCaption(std::string caption)
{
    caption_ = std::move(caption);
    window_->SetCaption(caption_);
}

void TForm::SetColor(TColor c)
{
    color_ = c;
    Damage(ClientRect());
}

void TForm::Show() { window_->Show(); }

void TForm::Close()
{
    if (Application->MainForm() == this)
        Application->Terminate();
}

void TForm::InsertControl(TControl& control)
{
    controls_.push_back(&control);
    control.painted_ = {};
    ControlChanged(control);
}

void TForm::RemoveControl(TControl& control)
{
    Damage(control.painted_);
    control.painted_ = {};
    if (control.dirty_) {
        control.dirty_ = false;
        dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), &control), dirty_.end());
    }
    controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

// A control's damage is where it was last painted and where it is now. Both are
// worked out at paint time, so a control written several times between two paints
// (Left, then Top, then Visible) damages only where it was and where it ends up.
void TForm::ControlChanged(TControl& control)
{
    if (control.dirty_)
        return;
    control.dirty_ = true;
    dirty_.push_back(&control);
    if (window_)
        window_->Invalidate();
}

void TForm::Damage(const TRect& r)
{
    const TRect c = Intersect(r, ClientRect());
    if (c.IsEmpty())
        return;
    damage_.push_back(c);
    if (window_)
        window_->Invalidate();
}

// Tab and Shift+Tab move the focus between controls, so the form keeps them; with
// Ctrl or Alt held, Tab is an ordinary key.
void TForm::KeyDown(Word key, TShiftState shift)
{
    if (key == VK_TAB && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt))
        return;  // no control on this form takes the focus, so there is nowhere to move it
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

// Newly uncovered client area comes to us as an exposure; what shrank away needs nothing.
void TForm::ClientResized(TSize client) { client_ = client; }

// Turns each changed control into damage: where it was last painted and where it is now.
// It is painted in the paint that called this, so it asks for no other.
void TForm::TakeDirtyControls()
{
    for (TControl* c : dirty_) {
        damage_.push_back(c->painted_);
        c->painted_ = c->Visible() ? c->BoundsRect() : TRect{};
        damage_.push_back(c->painted_);
        c->dirty_ = false;
    }
    dirty_.clear();
}

namespace {

// What of a lies outside b: up to four rectangles, the bands above and below b and
// the parts beside it between them.
void AddDifference(const TRect& a, const TRect& b, std::vector<TRect>& out)
{
    if (!Overlaps(a, b)) {
        out.push_back(a);
        return;
    }
    const TRect pieces[] = {
        {a.Left, a.Top, a.Right, b.Top},
        {a.Left, b.Bottom, a.Right, a.Bottom},
        {a.Left, std::max(a.Top, b.Top), b.Left, std::min(a.Bottom, b.Bottom)},
        {b.Right, std::max(a.Top, b.Top), a.Right, std::min(a.Bottom, b.Bottom)},
    };
    for (const TRect& p : pieces)
        if (!p.IsEmpty())
            out.push_back(p);
}

// Two disjoint rectangles that together make one, side by side or one above the other.
bool Adjoin(const TRect& a, const TRect& b)
{
    if (a.Top == b.Top && a.Bottom == b.Bottom)
        return a.Right == b.Left || b.Right == a.Left;
    if (a.Left == b.Left && a.Right == b.Right)
        return a.Bottom == b.Top || b.Bottom == a.Top;
    return false;
}

}  // namespace

// Turns the damage, clipped to limit, into disjoint rectangles in presented_ that
// cover exactly what was damaged: each damaged rectangle adds what no earlier one
// covers, and two that together make a rectangle become that one (a tile moved
// along one axis is one rectangle).
void TForm::MergeDamage(const TRect& limit)
{
    presented_.clear();
    for (const TRect& r : damage_) {
        pieces_.assign(1, Intersect(r, limit));
        if (pieces_[0].IsEmpty())
            continue;
        for (const TRect& done : presented_) {
            rest_.clear();
            for (const TRect& p : pieces_)
                AddDifference(p, done, rest_);
            pieces_.swap(rest_);
        }
        presented_.insert(presented_.end(), pieces_.begin(), pieces_.end());
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < presented_.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < presented_.size() && !joined; ++j)
                if (Adjoin(presented_[i], presented_[j])) {
                    presented_[i] = Union(presented_[i], presented_[j]);
                    presented_.erase(presented_.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
    }
    damage_.clear();
}

// Paints the damage that lies inside the client area and the surface, each disjoint
// piece once: the form's colour, then every visible control from the bottom up.
Painted TForm::PaintDamage(Canvas& canvas, TSize surface)
{
    TakeDirtyControls();
    MergeDamage(Intersect(ClientRect(), {0, 0, surface.Width, surface.Height}));
    TRect bounds;
    for (const TRect& r : presented_) {
        canvas.FillRect(r, color_);
        for (const TControl* c : controls_)
            if (c->Visible() && Overlaps(c->BoundsRect(), r))
                c->Paint(canvas, r);
        bounds = Union(bounds, r);
    }
    return {presented_, bounds};
}

}  // namespace formkit
