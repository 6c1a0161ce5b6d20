// SPDX-License-Identifier: MIT
// The class library's components: the application object, the form and the panel.
// Start reading at TApplication::CreateForm, which builds a form from its layout.
//
// Properties are a getter named after the property and a setter named Set<Property>;
// a getter returns what its setter last stored.
#pragma once

#include "formkit/keys.h"
#include "formkit/published.h"
#include "formkit/types.h"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace formkit {

class Backend;
class Canvas;
class NativeWindow;
class TForm;
struct Painted;
struct FormDesign;

class TObject {
public:
    virtual ~TObject() = default;
};

// Something with a name that an owner frees: a component frees the components it owns.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

protected:
    // Frees every owned component, the last created first.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;

// A control lies on a form; its place is in the form's client coordinates.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* Owner);
    ~TControl() override;

    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Visible() const { return visible_; }
    TColor Color() const { return color_; }
    int TabOrder() const { return tabOrder_; }
    TForm* Parent() const { return parent_; }

    void SetLeft(std::int32_t v);
    void SetTop(std::int32_t v);
    void SetWidth(std::int32_t v);
    void SetHeight(std::int32_t v);
    void SetVisible(bool v);
    void SetColor(TColor c);
    void SetTabOrder(int v) { tabOrder_ = v; }
    void SetParent(TForm* parent);

    TRect BoundsRect() const { return {left_, top_, std::int64_t{left_} + width_, std::int64_t{top_} + height_}; }
    // Whether the control can hold the keyboard focus.
    virtual bool CanFocus() const { return false; }
    // Draws the part of the control that lies inside clip.
    virtual void Paint(Canvas& canvas, const TRect& clip) const = 0;

private:
    friend class TForm;
    void Changed();
    template <class T>
    void Assign(T& property, T value);

    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool visible_ = true;
    TColor color_ = clWhite;
    int tabOrder_ = 0;
    TForm* parent_ = nullptr;
    TRect painted_;       // where the form last painted the control; empty if hidden
    bool dirty_ = false;  // changed since then
};

// A plain panel: its colour, framed by a raised bevel one pixel wide. It shows no
// caption and never takes the focus.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* Owner);
    void Paint(Canvas& canvas, const TRect& clip) const override;
};

// A top-level window with a sizeable border, built from its class's layout resource.
class TForm : public TComponent {
public:
    TForm(TComponent* Owner, const TFormClass& formClass);
    ~TForm() override;

    // The window's outer place and size, frame included, on the screen.
    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Width() const;
    std::int32_t Height() const;
    std::int32_t ClientWidth() const { return client_.Width; }
    std::int32_t ClientHeight() const { return client_.Height; }
    const std::string& Caption() const { return caption_; }
    TColor Color() const { return color_; }
    // Font and AutoScroll are what the layout declares, set by nothing else: no text is
    // drawn, and the form never shows scroll bars.
    const TFont& Font() const { return font_; }
    bool AutoScroll() const { return autoScroll_; }
    // The resolution the layout was scaled to: the window's.
    int PixelsPerInch() const;

    void SetLeft(std::int32_t v);
    void SetTop(std::int32_t v);
    void SetWidth(std::int32_t v);
    void SetHeight(std::int32_t v);
    void SetClientWidth(std::int32_t v);
    void SetClientHeight(std::int32_t v);
    void SetCaption(std::string caption);
    void SetColor(TColor c);

    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;

    // Finishes construction once the whole object exists: binds the published fields
    // to the layout's controls and raises OnCreate. TApplication::CreateForm calls it.
    void AfterConstruction();
    void Show();
    // Closes the form; closing the main form ends the application.
    void Close();

    // The controls on the form, bottom first.
    const std::vector<TControl*>& Controls() const { return controls_; }

    // Called by a control whose look or place changed.
    void ControlChanged(TControl& control);
    void InsertControl(TControl& control);
    void RemoveControl(TControl& control);

protected:
    // Draws everything damaged since the last paint through the canvas, over a surface
    // of this size, each damaged pixel once, and says what it drew. The window's
    // backend calls it when it is time to paint (WindowEvents::PaintDamage).
    Painted PaintDamage(Canvas& canvas, TSize surface);

private:
    class Events;
    friend class Events;

    void ApplyLayout(const FormDesign& d);
    void Damage(const TRect& r);
    void KeyDown(Word key, TShiftState shift);
    void ClientResized(TSize client);
    void TakeDirtyControls();
    void MergeDamage(const TRect& limit);
    TRect ClientRect() const { return {0, 0, client_.Width, client_.Height}; }

    const TFormClass& class_;
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    TSize client_;
    std::string caption_;
    TColor color_ = clWhite;
    TFont font_;
    bool autoScroll_ = true;
    std::vector<TControl*> controls_;
    std::vector<TControl*> dirty_;
    std::vector<std::pair<const TPublishedField*, TPanel*>> bindings_;
    std::vector<TRect> damage_;
    std::vector<TRect> presented_;
    std::vector<TRect> pieces_, rest_;  // MergeDamage's work, kept so a paint allocates nothing
    std::unique_ptr<Events> events_;
    std::unique_ptr<NativeWindow> window_;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Connects to the windowing system.
    void Initialize();

    // Makes a new T, stores it in reference, and only then constructs it; once it is
    // built its OnCreate runs. If any of that fails, reference goes back to null and
    // the failure goes on to the caller. The first form made becomes the main form as
    // it is made, so that a close asked for while its window opens ends the program.
    template <class T>
    void CreateForm(T*& reference);

    // Shows the main form and dispatches messages until the application is told to
    // end (closing the main form tells it so); gives the program's exit status.
    int Run();
    // Ends the message loop once the message in hand has been handled.
    void Terminate();

    TForm* MainForm() const { return mainForm_; }
    Backend& Platform();

private:
    std::unique_ptr<Backend> backend_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference)
{
    // Until the form is built and its OnCreate has run, a failure takes the reference
    // back and frees what was made, on its way out as it was thrown. (Never caught and
    // thrown again: a rethrown failure that nothing catches ends a 64-bit mingw-w64
    // build at once, without the one line the terminate handler writes.)
    struct Undo {
        T*& reference;
        TForm*& mainForm;
        void* storage;
        T* form = nullptr;
        bool done = false;
        ~Undo()
        {
            if (done)
                return;
            if (mainForm == reference)
                mainForm = nullptr;
            reference = nullptr;
            if (form)
                delete form;
            else
                ::operator delete(storage);
        }
    } undo{reference, mainForm_, ::operator new(sizeof(T))};
    reference = static_cast<T*>(undo.storage);
    if (!mainForm_)
        mainForm_ = reference;
    undo.form = new (undo.storage) T(this);
    undo.form->AfterConstruction();
    undo.done = true;
}

}  // namespace formkit
