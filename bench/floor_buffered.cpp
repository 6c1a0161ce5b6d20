// SPDX-License-Identifier: MIT
// A third floor: the program's own picture (the bevelled tile and its ghosts, by the
// field rules) composed in a pixmap and presented with one CopyArea clipped to what
// changed, in as little Xlib as that takes. It tells what composing off-screen costs
// by itself, apart from everything else the program does.
// Usage: floor_buffered X Y   (where the window opens)
#include "field/ghost_tiles.h"
#include "field/tile_moves.h"
#include "floor_tiles.h"
#include "keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An arrow press follows one path: main moves the position, takes the old and new tile boxes as
// damage, and Present repaints those parts of the pixmap and copies them to the window. The pixmap
// holds the whole picture between presses, which is why repainting the damage is enough. That
// rests on the first Expose, which paints the full field, since a new pixmap's contents are
// undefined.
constexpr int kSide = 242, kTile = 57;

// Right and bottom lie just outside the box: a 57-pixel tile at 92 runs from 92 to 149.
struct Box {
    int l, t, r, b;
    bool Empty() const { return r <= l || b <= t; }
};

// Boxes that do not touch give a reversed result, which Empty() reports as empty.
Box Meet(Box a, Box b) { return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)}; }
Box Join(Box a, Box b) { return {std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)}; }

// The main tile and the ghosts the rules show for it, as boxes.
std::vector<Box> TilesAt(field::TTilePos pos)
{
    return floors::TilesAt<Box>(pos, kSide, kTile, [](int l, int t, int r, int b) { return Box{l, t, r, b}; });
}

class BackBuffer {
public:
    BackBuffer(Display* dpy, Window w) : dpy_(dpy), w_(w)
    {
        pixmap_ = XCreatePixmap(dpy, w, kSide, kSide, static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
        XGCValues v{};
        // Otherwise each XCopyArea would send back a NoExpose event for the main loop to read.
        v.graphics_exposures = False;
        fill_ = XCreateGC(dpy, pixmap_, GCGraphicsExposures, &v);
        copy_ = XCreateGC(dpy, w, GCGraphicsExposures, &v);
    }

    // Paints the damaged boxes (field, then tiles with their bevels) and presents them at once.
    void Present(std::vector<Box> damage, const std::vector<Box>& tiles)
    {
        // Joins overlapping boxes until none overlap, starting over after each join because the
        // grown box may now reach one already passed. A step from 92 to 97 turns 92..149 and
        // 97..154 into 92..154. X wants clip rectangles that do not intersect, and no pixel is
        // then painted twice.
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t i = 0; i < damage.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < damage.size() && !merged; ++j)
                    if (!Meet(damage[i], damage[j]).Empty()) {
                        damage[i] = Join(damage[i], damage[j]);
                        damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                    }
        }
        std::vector<XRectangle> clip;
        // Starts reversed, so that the first Join yields exactly the first box.
        Box all{kSide, kSide, 0, 0};
        for (Box d : damage) {
            // A tile across an edge has a box that reaches outside the field.
            d = Meet(d, {0, 0, kSide, kSide});
            if (d.Empty())
                continue;
            // White first, which wipes the tile from its old place.
            Fill(d, 0xFFFFFF);
            for (const Box& b : tiles) {
                if (Meet(b, d).Empty())
                    continue;
                // The light edges stop one pixel short, leaving the top right and bottom left
                // corners to the shade: for a tile at 92 the light top row covers 92 to 147 and
                // the shaded column is 148.
                Fill(Meet({b.l + 1, b.t + 1, b.r - 1, b.b - 1}, d), 0x008080);
                Fill(Meet({b.l, b.t, b.r - 1, b.t + 1}, d), 0xFFFFFF);
                Fill(Meet({b.l, b.t, b.l + 1, b.b - 1}, d), 0xFFFFFF);
                Fill(Meet({b.l, b.b - 1, b.r, b.b}, d), 0x808080);
                Fill(Meet({b.r - 1, b.t, b.r, b.b}, d), 0x808080);
            }
            clip.push_back({static_cast<short>(d.l), static_cast<short>(d.t), static_cast<unsigned short>(d.r - d.l),
                            static_cast<unsigned short>(d.b - d.t)});
            all = Join(all, d);
        }
        if (clip.empty())
            return;
        // The copy spans the bounding box of all damage, which is nearly the whole field when a
        // tile and its ghost lie at opposite edges; the clip limits it to the damaged parts.
        XSetClipRectangles(dpy_, copy_, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
        XCopyArea(dpy_, pixmap_, w_, copy_, all.l, all.t, static_cast<unsigned>(all.r - all.l),
                  static_cast<unsigned>(all.b - all.t), all.l, all.t);
        // XNextEvent flushes only when its queue is empty, so without this a waiting key press
        // would hold the picture back.
        XFlush(dpy_);
    }

private:
    void Fill(Box r, unsigned long pixel)
    {
        if (r.Empty())
            return;
        if (pixel != foreground_) {
            XSetForeground(dpy_, fill_, pixel);
            foreground_ = pixel;
        }
        XFillRectangle(dpy_, pixmap_, fill_, r.l, r.t, static_cast<unsigned>(r.r - r.l), static_cast<unsigned>(r.b - r.t));
    }

    Display* dpy_;
    Window w_;
    Pixmap pixmap_;
    GC fill_, copy_;
    // No colour used here has this value, so the first Fill always sets the foreground.
    unsigned long foreground_ = ~0ul;
};

}  // namespace

int main(int argc, char** argv)
{
    const int left = argc > 2 ? std::atoi(argv[1]) : 192;
    const int top = argc > 2 ? std::atoi(argv[2]) : 107;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "floor_buffered: cannot open the display\n");
        return 1;
    }
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), left, top, kSide, kSide, 0, 0xFFFFFF, 0xFFFFFF);
    XSelectInput(dpy, w, ExposureMask | KeyPressMask);
    XMapWindow(dpy, w);
    BackBuffer screen(dpy, w);

    field::TTilePos pos{92, 92};
    std::vector<Box> tiles = TilesAt(pos);
    XEvent ev;
    for (;;) {
        XNextEvent(dpy, &ev);
        // A count above 0 announces more Expose events; the last one repaints everything, so the
        // earlier ones can be passed over.
        if (ev.type == Expose && ev.xexpose.count == 0) {
            screen.Present({{0, 0, kSide, kSide}}, tiles);
        } else if (ev.type == KeyPress) {
            const std::uint16_t key = model::ArrowCode(XLookupKeysym(&ev.xkey, 0));
            if (!key)
                continue;
            pos = field::MoveTile(key, 5, kTile, kSide, pos);
            // The old boxes are kept before tiles is replaced, since the place the tile leaves
            // must be repainted as well as the one it enters.
            std::vector<Box> damage = tiles;
            tiles = TilesAt(pos);
            damage.insert(damage.end(), tiles.begin(), tiles.end());
            screen.Present(damage, tiles);
        }
    }
}
