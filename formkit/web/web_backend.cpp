// SPDX-License-Identifier: MIT
// The browser backend: a <canvas> on the program's page is the client area. The form
// paints into a surface in the module's memory; once per animation frame at most the
// damaged rectangles go to the canvas, each with one putImageData. Keys come from the
// page's keydown events (web_keys.h), the size from a ResizeObserver on the canvas,
// which sits in a box the user resizes with the browser's own handle. The page's
// markup is app/web/index.html; start reading at WebWindow.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/web/web_keys.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

namespace formkit {

namespace {

// The page's side: the canvas, its box and the status line. Each returns at once.

// Finds the canvas and takes its 2D context: 0, else 1 without the field (the box and
// its canvas), 2 without a 2D context.
EM_JS(int, WebAttach, (), {
    var canvas = document.getElementById("field");
    var box = document.getElementById("box");
    if (!canvas || !box || !canvas.getContext)
        return 1;
    var context = canvas.getContext("2d", {alpha: false});
    if (!context)
        return 2;
    Module.field = {canvas: canvas, box: box, context: context};
    return 0;
});

// The canvas's backing store at width by height device pixels, its box at the same
// size in CSS pixels (a whole device pixel each, as the ratio allows).
EM_JS(void, WebSetSize, (int width, int height, double ratio), {
    var f = Module.field;
    f.canvas.width = width;
    f.canvas.height = height;
    f.box.style.width = (width / ratio) + "px";
    f.box.style.height = (height / ratio) + "px";
});

// Reports the canvas's size in device pixels whenever its box is resized.
EM_JS(void, WebObserveSize, (), {
    var f = Module.field;
    var observer = new ResizeObserver(function(entries) {
        var e = entries[entries.length - 1];
        var size = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
        var width = size ? size.inlineSize : Math.round(e.contentRect.width * devicePixelRatio);
        var height = size ? size.blockSize : Math.round(e.contentRect.height * devicePixelRatio);
        // The box is hidden until the window is shown; its size then is not the field's.
        if (f.box.hidden || (width === f.canvas.width && height === f.canvas.height))
            return;
        f.canvas.width = width;
        f.canvas.height = height;
        _formkit_web_resized(width, height);
    });
    try {
        observer.observe(f.canvas, {box: "device-pixel-content-box"});
    } catch (e) {
        observer.observe(f.canvas);
    }
});

// Puts count rectangles (left, top, width, height each) of the surface at pixels,
// stride pixels a row, on the canvas.
EM_JS(void, WebPresent, (const void* pixels, int stride, int rows, const int* rects, int count), {
    var data = new Uint8ClampedArray(HEAPU8.buffer, pixels, stride * rows * 4);
    var image = new ImageData(data, stride, rows);
    var context = Module.field.context;
    for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + i * 4;
        context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
});

EM_JS(void, WebSetCaption, (const char* caption), { document.title = UTF8ToString(caption); });

EM_JS(void, WebShow, (), {
    var f = Module.field;
    f.box.hidden = false;
    f.canvas.focus({preventScroll: true});
});

EM_JS(void, WebSay, (const char* line), {
    var status = document.getElementById("status");
    if (status)
        status.textContent = UTF8ToString(line);
});

// A canvas's largest side in every current browser, and what the surface may take.
constexpr std::int32_t kMaxSide = 16384;

TSize Limited(TSize s)
{
    return {std::clamp(s.Width, 0, kMaxSide), std::clamp(s.Height, 0, kMaxSide)};
}

// The surface: 0xAABBGGRR, which is R, G, B, A in memory as ImageData wants it; a
// fixed TColor is 0x00BBGGRR.
class SurfaceCanvas final : public Canvas {
public:
    SurfaceCanvas(std::vector<std::uint32_t>& pixels, std::int32_t stride) : pixels_(pixels), stride_(stride) {}

    void FillRect(const TRect& r, TColor c) override
    {
        const std::uint32_t px = ResolveClassicColor(c) | 0xFF000000u;
        for (std::int64_t y = r.Top; y < r.Bottom; ++y) {
            std::uint32_t* row = pixels_.data() + y * stride_;
            std::fill(row + r.Left, row + r.Right, px);
        }
    }

private:
    std::vector<std::uint32_t>& pixels_;
    std::int32_t stride_;
};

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
        WebObserveSize();
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnKeyDown);
        theWindow = this;
    }

    ~WebWindow() override
    {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        theWindow = nullptr;
    }

    // 96 dots per inch for each CSS pixel's worth of device pixels, as the page opened.
    int Dpi() const override { return std::max(1, static_cast<int>(std::lround(96 * ratio_))); }
    TFrame Frame() const override { return {}; }

    TSize SetClientSize(TSize client) override
    {
        client = Limited(client);
        WebSetSize(client.Width, client.Height, ratio_);
        Resized(client);
        return client;
    }

    // A page has no place of its own on the screen: the field stays where the page puts it.
    void SetPosition(std::int32_t, std::int32_t) override {}

    void SetCaption(const std::string& caption) override { WebSetCaption(caption.c_str()); }

    void Invalidate() override
    {
        if (frameRequested_)
            return;
        frameRequested_ = true;
        emscripten_request_animation_frame(OnFrame, this);
    }

    void Show() override
    {
        WebShow();
        Invalidate();
    }

    // The box was resized: the canvas has been made this size, and so cleared.
    void Resized(TSize client)
    {
        client = Limited(client);
        exposeAll_ = true;
        if (client == client_) {
            Invalidate();
            return;
        }
        client_ = client;
        if (const auto grown = FittedSurface(surface_, client_)) {
            try {
                std::vector<std::uint32_t> pixels(static_cast<std::size_t>(grown->Width) * grown->Height);
                pixels_.swap(pixels);
                surface_ = *grown;
            } catch (const std::bad_alloc&) {
                // The old surface stays; the form paints what fits in it.
            }
        }
        events_.ClientResized(client_);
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
        SurfaceCanvas canvas(pixels_, surface_.Width);
        const Painted painted = events_.PaintDamage(canvas, surface_);
        frameRequested_ = false;
        rects_.clear();
        for (const TRect& r : painted.rects)
            rects_.insert(rects_.end(), {static_cast<int>(r.Left), static_cast<int>(r.Top),
                                         static_cast<int>(r.Width()), static_cast<int>(r.Height())});
        if (!rects_.empty())
            WebPresent(pixels_.data(), surface_.Width, surface_.Height, rects_.data(),
                       static_cast<int>(painted.rects.size()));
    }

private:
    static EM_BOOL OnFrame(double, void* self)
    {
        FromBrowser([&] { static_cast<WebWindow*>(self)->Paint(); });
        return EM_FALSE;
    }

    // Every press and auto-repeat is a key-down; the result says whether the
    // browser's own action for it is cancelled.
    static EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* self)
    {
        const web::KeyEvent event{e->code, e->key, e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0};
        const Word key = web::KeyFromEvent(event);
        const TShiftState shift = web::ShiftFromEvent(event, key);
        FromBrowser([&] { static_cast<WebWindow*>(self)->events_.KeyDown(key, shift); });
        return web::TakesKey(key, shift) ? EM_TRUE : EM_FALSE;
    }

    WindowEvents& events_;
    double ratio_;
    TSize client_;
    TSize surface_;
    std::vector<std::uint32_t> pixels_;
    std::vector<int> rects_;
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
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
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
