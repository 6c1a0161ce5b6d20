// SPDX-License-Identifier: MIT
// The browser backend: a <canvas> on the program's page is the client area, in a box
// the user resizes with the browser's own handle. The form paints into a surface, a
// second canvas off the page at exactly the field's size (its memory the browser's,
// given back when it is made smaller); once per animation frame at most the damaged
// rectangles are copied to the page's canvas, and the first picture at once, as the
// field shows. Keys come from the field's keydown events (web_keys.h), so they are the
// program's only while the field has the focus; after each, the page is told where the
// controls on view lie, which it reads out. The layout is scaled once, by the
// device-pixel ratio as the window opens; the field keeps its pixels after that, and
// when zoom changes the ratio the browser scales the canvas (WebWatchSize). The page is
// app/web/index.html, its look ostrevan.css, and its script ostrevan_page.js loads the
// module; start reading at WebWindow.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/web/web_keys.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace formkit {

namespace {

// The page's side: the canvas, the surface, their box and the status line. Each
// returns at once.

// Finds the canvas and takes its 2D context, and makes the surface (a canvas of its
// own, off the page): 0, else 1 without the field (the box and its canvas), 2 without
// a 2D context. The canvas fills its box whatever its backing store holds, even where
// the page's style sheet is refused, so that the field's size is the box's alone.
EM_JS(int, WebAttach, (), {
    var canvas = document.getElementById("field");
    var box = document.getElementById("box");
    if (!canvas || !box || !canvas.getContext)
        return 1;
    canvas.style.width = canvas.style.height = "100%";
    var surface = document.createElement("canvas");
    var context = canvas.getContext("2d", {alpha: false});
    var drawing = surface.getContext("2d", {alpha: false});
    if (!context || !drawing)
        return 2;
    Module.field = {canvas: canvas, box: box, context: context, surface: surface, drawing: drawing};
    return 0;
});

// The canvas's backing store and the surface at width by height pixels, which clears
// both.
EM_JS(void, WebSetSize, (int width, int height), {
    var f = Module.field;
    f.canvas.width = f.surface.width = width;
    f.canvas.height = f.surface.height = height;
});

// The box at width by height of the field's pixels, which are 1 / ratio CSS pixels
// each.
EM_JS(void, WebSetBoxSize, (int width, int height, double ratio), {
    var box = Module.field.box;
    box.style.width = (width / ratio) + "px";
    box.style.height = (height / ratio) + "px";
});

// Watches the box: whenever the user resizes it, its size in the field's pixels goes
// to formkit_web_resized. At the ratio the layout was scaled by, that is the canvas's
// own device pixels, so that each of the field's pixels is one on the screen. Once zoom
// has changed the page's ratio the field's pixels are the browser's to scale, and the
// size is the canvas's CSS size at that ratio: its device pixels would each be rounded
// at the new ratio and scaled back. The box grows to maxSide of them at most. The
// canvas's backing store never sizes the box, so what is set here does not come back
// as a size.
EM_JS(void, WebWatchSize, (double ratio, int maxSide), {
    var f = Module.field;
    f.box.style.maxWidth = f.box.style.maxHeight = (maxSide / ratio) + "px";
    var observer = new ResizeObserver(function(entries) {
        var e = entries[entries.length - 1];
        var size = devicePixelRatio === ratio && e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
        var width = size ? size.inlineSize : Math.round(e.contentRect.width * ratio);
        var height = size ? size.blockSize : Math.round(e.contentRect.height * ratio);
        if (width !== f.canvas.width || height !== f.canvas.height)
            _formkit_web_resized(width, height);
    });
    try {
        observer.observe(f.canvas, {box: "device-pixel-content-box"});
    } catch (e) {
        observer.observe(f.canvas);
    }
});

// Fills a rectangle of the surface with a colour 0x00BBGGRR.
EM_JS(void, WebFill, (int left, int top, int width, int height, int color), {
    var drawing = Module.field.drawing;
    drawing.fillStyle = "rgb(" + (color & 255) + "," + ((color >> 8) & 255) + "," + ((color >> 16) & 255) + ")";
    drawing.fillRect(left, top, width, height);
});

// Copies count rectangles (left, top, width, height each) from the surface to the canvas.
EM_JS(void, WebPresent, (const int* rects, int count), {
    var f = Module.field;
    for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + i * 4;
        var x = HEAP32[r], y = HEAP32[r + 1], w = HEAP32[r + 2], h = HEAP32[r + 3];
        f.context.drawImage(f.surface, x, y, w, h, x, y, w, h);
    }
});

// Tells the page where the controls on view lie: count rectangles (left, top, width,
// height each), which its script (Module.onShown) may put in words.
EM_JS(void, WebTellShown, (const int* rects, int count), {
    if (!Module["onShown"])
        return;
    var shown = [];
    for (var i = 0; i < count; ++i)
        shown.push(Array.from(HEAP32.subarray((rects >> 2) + i * 4, (rects >> 2) + i * 4 + 4)));
    Module["onShown"](shown);
});

EM_JS(void, WebSetCaption, (const char* caption), { document.title = UTF8ToString(caption); });

EM_JS(void, WebShow, (), {
    var f = Module.field;
    f.box.classList.remove("loading");
    f.canvas.focus({preventScroll: true});
});

EM_JS(void, WebSay, (const char* line), {
    var status = document.getElementById("status");
    if (status)
        status.textContent = UTF8ToString(line);
});

// A canvas's largest side in every current browser, and what the field may take; the
// largest field, both sides at it, is the largest canvas area too.
constexpr std::int32_t kMaxSide = 16384;

TSize Limited(TSize s)
{
    return {std::clamp(s.Width, 0, kMaxSide), std::clamp(s.Height, 0, kMaxSide)};
}

// Draws on the surface; a fixed TColor is 0x00BBGGRR.
class SurfaceCanvas final : public Canvas {
public:
    void FillRect(const TRect& r, TColor c) override
    {
        WebFill(static_cast<int>(r.Left), static_cast<int>(r.Top), static_cast<int>(r.Width()),
                static_cast<int>(r.Height()), static_cast<int>(ResolveClassicColor(c)));
    }
};

// The keys go to the field while it has the focus.
constexpr const char* kField = "#field";

class WebWindow;
WebWindow* theWindow = nullptr;  // the page holds one canvas, so one window

// Runs a callback from the browser. A failure ends the program with its one line, as
// the terminate handler writes it elsewhere; here the handler's exit would itself be a
// JavaScript exception thrown through the WebAssembly that caught the failure, so the
// line is written here and the module aborts, which the page shows.
template <typename F>
void FromBrowser(F&& f)
{
    try {
        f();
        return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", ProgramName().c_str());
    }
    std::abort();
}

class WebWindow final : public NativeWindow {
public:
    WebWindow(const WindowSpec& spec, WindowEvents& events, double ratio) : events_(events), ratio_(ratio)
    {
        SetCaption(spec.caption);
        WebWatchSize(ratio_, kMaxSide);
        emscripten_set_keydown_callback(kField, this, true, OnKeyDown);
        theWindow = this;
    }

    ~WebWindow() override
    {
        emscripten_set_keydown_callback(kField, nullptr, true, nullptr);
        theWindow = nullptr;
    }

    // 96 dots per inch for each CSS pixel's worth of device pixels, as the page opened.
    int Dpi() const override { return std::max(1, static_cast<int>(std::lround(96 * ratio_))); }
    TFrame Frame() const override { return {}; }

    TSize SetClientSize(TSize client) override
    {
        client = Limited(client);
        WebSetBoxSize(client.Width, client.Height, ratio_);
        Resized(client);
        return client;
    }

    // A page has no place of its own on the screen: the field stays where the page puts it.
    void SetPosition(std::int32_t, std::int32_t) override {}

    void SetCaption(const std::string& caption) override { WebSetCaption(caption.c_str()); }

    // Paints at the next animation frame; nothing until the field shows.
    void Invalidate() override
    {
        if (!shown_ || frameRequested_)
            return;
        frameRequested_ = true;
        emscripten_request_animation_frame(OnFrame, this);
    }

    // The first picture is painted at once, in the frame the module starts in.
    void Show() override
    {
        WebShow();
        shown_ = true;
        Paint();
    }

    // The field is to be this size: the canvas and the surface are made that size,
    // and so cleared.
    void Resized(TSize client)
    {
        client = Limited(client);
        exposeAll_ = true;
        if (client != client_) {
            client_ = client;
            WebSetSize(client_.Width, client_.Height);
            events_.ClientResized(client_);
        }
        Invalidate();
    }

    // Paints what the handlers left since the last frame and puts it on the canvas.
    // Damage raised while painting (the exposure, say) is painted by this same paint,
    // so the frame stays requested until it is done.
    void Paint()
    {
        if (exposeAll_) {
            exposeAll_ = false;
            events_.Exposed({0, 0, client_.Width, client_.Height});
        }
        SurfaceCanvas canvas;
        const Painted painted = events_.PaintDamage(canvas, client_);
        frameRequested_ = false;
        rects_.clear();
        for (const TRect& r : painted.rects)
            Append(rects_, r);
        if (!rects_.empty())
            WebPresent(rects_.data(), static_cast<int>(painted.rects.size()));
    }

private:
    // A rectangle as the page's side reads it: left, top, width, height.
    static void Append(std::vector<int>& v, const TRect& r)
    {
        v.insert(v.end(), {static_cast<int>(r.Left), static_cast<int>(r.Top), static_cast<int>(r.Width()),
                           static_cast<int>(r.Height())});
    }

    static EM_BOOL OnFrame(double, void* self)
    {
        FromBrowser([&] { static_cast<WebWindow*>(self)->Paint(); });
        return EM_FALSE;
    }

    // Every press and auto-repeat on the field is a key-down; the result says whether
    // the browser's own action for it is cancelled.
    static EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* self)
    {
        const web::KeyEvent event{e->code, e->key, e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0};
        const Word key = web::KeyFromEvent(event);
        const TShiftState shift = web::ShiftFromEvent(event, key);
        FromBrowser([&] {
            auto* window = static_cast<WebWindow*>(self);
            window->events_.KeyDown(key, shift);
            window->TellShown();
        });
        return web::TakesKey(key) ? EM_TRUE : EM_FALSE;
    }

    // After a key: where the controls now lie, for the page to read out.
    void TellShown()
    {
        places_.clear();
        for (const TRect& r : events_.ControlsShown())
            Append(places_, r);
        WebTellShown(places_.data(), static_cast<int>(places_.size() / 4));
    }

    WindowEvents& events_;
    double ratio_;  // the device pixels to a CSS pixel as the window opened
    TSize client_;
    std::vector<int> rects_;   // the damage presented, as Append writes it
    std::vector<int> places_;  // the controls on view, the same way
    bool shown_ = false;
    bool frameRequested_ = false;
    bool exposeAll_ = false;
};

class WebBackend final : public Backend {
public:
    std::unique_ptr<NativeWindow> OpenWindow(const WindowSpec& spec, WindowEvents& events) override
    {
        if (theWindow)
            throw EPlatformError("the page has room for one window");
        return std::make_unique<WebWindow>(spec, events, Ratio());
    }

    // The browser runs the loop: main's stack is left, the module stays alive, and
    // the page's events call in until it is closed.
    int Run() override { emscripten_exit_with_live_runtime(); }

    // A page cannot close itself: the program stops taking keys and says it has ended.
    void Quit(int status) override
    {
        emscripten_set_keydown_callback(kField, nullptr, true, nullptr);
        char line[64];
        std::snprintf(line, sizeof line, "Ostrevan has ended (status %d).", status);
        WebSay(line);
    }

private:
    static double Ratio()
    {
        const double r = emscripten_get_device_pixel_ratio();
        return r > 0 ? r : 1;
    }
};

}  // namespace

std::string ProgramName() { return "ostrevan"; }

std::unique_ptr<Backend> CreateBackend()
{
    if (const int fault = WebAttach()) {
        const char* line = fault == 1 ? "the page has no field to draw on (#box, #field)"
                                      : "the browser gives the page no 2D canvas";
        // A WebAssembly exception that leaves main reaches the browser without the
        // terminate handler, so the line is written here.
        std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), line);
        throw EPlatformError(line);
    }
    return std::make_unique<WebBackend>();
}

}  // namespace formkit

// The canvas's box was resized to width by height device pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void formkit_web_resized(int width, int height)
{
    formkit::FromBrowser([&] {
        if (formkit::theWindow)
            formkit::theWindow->Resized({width, height});
    });
}
