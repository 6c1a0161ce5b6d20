// SPDX-License-Identifier: MIT
// The Wayland floor: the least a Wayland client does to show the program's picture
// and move it. One xdg toplevel, a 242x242 wl_shm surface with the white field and the
// bevelled teal tile centred; the arrow keys move it by the field rules (5 pixels, 5
// more for each of Ctrl, Shift and Alt) with the ghosts placed after every key, each
// key drawn into a free buffer and committed at once. Start reading at main().
// Usage: wayland_floor [APP_ID]   (default org.ostrevan.Floor)
#include "field/ghost_tiles.h"
#include "field/tile_moves.h"

#include "xdg-shell-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSide = 242, kTile = 57;
// Each word is 0xAARRGGBB. The buffers are XRGB8888, so the compositor ignores the top byte.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kTeal = 0xFF008080, kLight = 0xFFFFFFFF, kShadow = 0xFF808080;

// One of two pictures in shared memory. Present sets busy before it commits the buffer and
// OnBufferRelease clears it; while it is set the compositor may still be reading, so pixels must
// not be written.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    bool busy = false;
};

// The state all the listeners work on, handed to them as their data pointer. It must stay at one
// address while the connection lives, since libwayland keeps pointers to it and to the elements of
// buffers.
struct Floor {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    // Null until OnKeymap has compiled a keymap, so the key and modifier handlers test it first.
    xkb_state* state = nullptr;
    Buffer buffers[2];
    field::TTilePos tiles[4];  // pnl1 and the ghosts; Left = INT32_MIN for a hidden ghost
    bool configured = false;
    bool closed = false;
};

// Marks a ghost that is not shown. Draw tests Left alone, so the Top stored beside it has no
// meaning.
constexpr std::int32_t kHidden = INT32_MIN;

// Paints a rectangle clipped to the surface, so a ghost may lie partly outside: x = -20 with w =
// 57 paints columns 0 to 36. A rectangle wholly outside leaves the loops empty.
void Fill(std::uint32_t* px, int x, int y, int w, int h, std::uint32_t c)
{
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int x1 = x + w > kSide ? kSide : x + w, y1 = y + h > kSide ? kSide : y + h;
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            px[row * kSide + col] = c;
}

// The whole picture: the field, then the corner, vertical and horizontal ghosts, the main tile on top.
void Draw(Floor& f, std::uint32_t* px)
{
    Fill(px, 0, 0, kSide, kSide, kWhite);
    for (int i = 3; i >= 0; --i) {
        const field::TTilePos t = f.tiles[i];
        if (t.Left == kHidden)
            continue;
        Fill(px, t.Left, t.Top, kTile, kTile, kTeal);
        // The light edges are 56 pixels long and the shadow edges 57, so the top right and bottom
        // left corner pixels are shadow. The teal square has to come first, as the edges are
        // painted over it.
        Fill(px, t.Left, t.Top, kTile - 1, 1, kLight);
        Fill(px, t.Left, t.Top, 1, kTile - 1, kLight);
        Fill(px, t.Left, t.Top + kTile - 1, kTile, 1, kShadow);
        Fill(px, t.Left + kTile - 1, t.Top, 1, kTile, kShadow);
    }
}

void OnBufferRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {OnBufferRelease};

bool MakeBuffers(Floor& f)
{
    // One picture is 242 * 242 * 4 = 234256 bytes. The memory file holds two of them back to back,
    // the second starting at byte 234256.
    const int size = kSide * kSide * 4;
    const int fd = memfd_create("wayland-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 2 * size) != 0)
        return false;
    void* map = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return false;
    wl_shm_pool* pool = wl_shm_create_pool(f.shm, fd, 2 * size);
    for (int i = 0; i < 2; ++i) {
        Buffer& b = f.buffers[i];
        b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(map) + i * size);
        b.buffer = wl_shm_pool_create_buffer(pool, i * size, kSide, kSide, kSide * 4, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    }
    // The buffers keep the pool's memory alive on the compositor's side and the mapping keeps it
    // here, so neither the pool object nor the descriptor is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

// Draws the picture into a buffer the compositor does not hold and commits it.
void Present(Floor& f)
{
    // With both buffers busy this handles events until a release comes in. Key events handled
    // meanwhile can move the tiles; Draw runs after the wait and so shows them where they stand by
    // then. If the connection fails nothing is drawn, and main's own dispatch reports it.
    Buffer* b = nullptr;
    while (!b) {
        for (Buffer& candidate : f.buffers)
            if (!candidate.busy && !b)
                b = &candidate;
        if (!b && wl_display_dispatch(f.display) < 0)
            return;
    }
    Draw(f, b->pixels);
    b->busy = true;
    wl_surface_attach(f.surface, b->buffer, 0, 0);
    wl_surface_damage_buffer(f.surface, 0, 0, kSide, kSide);
    wl_surface_commit(f.surface);
    // Sends the frame now. Otherwise it could sit in the client's output buffer while events
    // already queued are handled.
    wl_display_flush(f.display);
}

// Turns a keysym into the field's key code, or 0 for a key that moves nothing. The keypad counts
// only when it yields arrows; with Num Lock on it gives digits, which end in the default.
std::uint16_t ArrowOf(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_Left: case XKB_KEY_KP_Left: return field::kKeyLeft;
    case XKB_KEY_Up: case XKB_KEY_KP_Up: return field::kKeyUp;
    case XKB_KEY_Right: case XKB_KEY_KP_Right: return field::kKeyRight;
    case XKB_KEY_Down: case XKB_KEY_KP_Down: return field::kKeyDown;
    default: return 0;
    }
}

// One key-down: the move, then all three ghosts afresh, then the new picture.
void OnKeyDown(Floor& f, xkb_keysym_t sym)
{
    const std::uint16_t key = ArrowOf(sym);
    if (!key)
        return;
    // Effective modifiers include latched and locked ones, not just those held down. The call
    // returns -1 for a name the keymap does not have, hence the test for more than 0 rather than
    // for non-zero.
    auto held = [&](const char* mod) { return xkb_state_mod_name_is_active(f.state, mod, XKB_STATE_MODS_EFFECTIVE) > 0; };
    field::TModifierSet shift;
    shift.ssShift = held(XKB_MOD_NAME_SHIFT);
    shift.ssCtrl = held(XKB_MOD_NAME_CTRL);
    shift.ssAlt = held(XKB_MOD_NAME_ALT);
    // The move comes first because the ghosts are placed from the tile's new position.
    f.tiles[0] = field::MoveTile(key, field::TileStep(shift), kTile, kSide, f.tiles[0]);
    const field::TGhosts g = field::PlaceGhosts(f.tiles[0], kSide);
    // This order fixes the slots: horizontal in tiles[1], vertical in tiles[2], corner in
    // tiles[3]. Draw counts down from 3, so changing it changes which ghost covers which.
    const field::TGhostPlacement* ghosts[3] = {&g.Horizontal, &g.Vertical, &g.Corner};
    for (int i = 0; i < 3; ++i)
        f.tiles[i + 1] = ghosts[i]->Visible ? field::TTilePos{ghosts[i]->Left, ghosts[i]->Top} : field::TTilePos{kHidden, 0};
    Present(f);
}

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    Floor& f = *static_cast<Floor*>(data);
    // An unknown format is treated like a failed mapping, so both leave by the same return. The
    // descriptor belongs to the client and is closed either way; a mapping outlives it.
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED)
        return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(f.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap)
        return;
    // The old pair is dropped only once the new keymap has compiled, so a bad one leaves the
    // keyboard working as before. Both unref calls accept null, which covers the first keymap.
    xkb_state_unref(f.state);
    xkb_keymap_unref(f.keymap);
    f.keymap = keymap;
    f.state = xkb_state_new(keymap);
}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t pressed)
{
    Floor& f = *static_cast<Floor*>(data);
    // Wayland sends evdev codes and XKB keycodes are 8 higher: the left arrow, 105, is looked up
    // as 113. Releases are ignored and no repeat timer is kept, so a held key moves the tile once.
    if (f.state && pressed == WL_KEYBOARD_KEY_STATE_PRESSED)
        OnKeyDown(f, xkb_state_key_get_one_sym(f.state, key + 8));
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group)
{
    Floor& f = *static_cast<Floor*>(data);
    // The compositor does the modifier bookkeeping, and its masks are the only thing that changes
    // the state; key presses are not fed into it. The group goes in as the locked layout.
    if (f.state)
        xkb_state_update_mask(f.state, depressed, latched, locked, 0, 0, group);
}

void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// The entries follow the protocol's event order. The empty handlers are needed, as libwayland
// aborts on an event whose entry is null.
const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps)
{
    Floor& f = *static_cast<Floor*>(data);
    // Capabilities can be announced more than once; the test keeps a second keyboard object, and
    // with it double moves, from being made.
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !f.keyboard) {
        f.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(f.keyboard, &kKeyboardListener, &f);
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// A client that leaves pings unanswered is taken to be hung.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    Floor& f = *static_cast<Floor*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 is the first with wl_surface.damage_buffer, which Present uses.
        f.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        f.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        f.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(f.wmBase, &kWmBaseListener, &f);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !f.seat) {
        f.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 4));
        wl_seat_add_listener(f.seat, &kSeatListener, &f);
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Every configure is acked and answered with a commit: sway holds a window's new
// state back until its client commits after the ack.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    Floor& f = *static_cast<Floor*>(data);
    xdg_surface_ack_configure(surface, serial);
    // The first configure is not answered here, because no picture exists yet; main's Present
    // makes that commit. Later commits attach nothing and so keep the current picture.
    if (f.configured)
        wl_surface_commit(f.surface);
    f.configured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// The proposed size is ignored, so the surface stays 242x242 whatever the compositor suggests.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Floor*>(data)->closed = true; }
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                 OnToplevelCapabilities};

}  // namespace

int main(int argc, char** argv)
{
    Floor f;
    // (242 - 57) / 2 is 92 in whole numbers, leaving 92 pixels before the tile and 93 after it.
    f.tiles[0] = {(kSide - kTile) / 2, (kSide - kTile) / 2};
    for (int i = 1; i < 4; ++i)
        f.tiles[i] = {kHidden, 0};
    f.display = wl_display_connect(nullptr);
    if (!f.display) {
        std::fprintf(stderr, "wayland_floor: cannot connect to a Wayland compositor\n");
        return 1;
    }
    f.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl_registry_add_listener(wl_display_get_registry(f.display), &kRegistryListener, &f);
    // The registry's globals arrive before the roundtrip's reply, so the pointers tested below are
    // set by now if the compositor offers them.
    wl_display_roundtrip(f.display);
    if (!f.compositor || !f.shm || !f.wmBase || !MakeBuffers(f)) {
        std::fprintf(stderr, "wayland_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    f.surface = wl_compositor_create_surface(f.compositor);
    xdg_surface* xsurface = xdg_wm_base_get_xdg_surface(f.wmBase, f.surface);
    xdg_surface_add_listener(xsurface, &kSurfaceListener, &f);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xsurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &f);
    xdg_toplevel_set_title(toplevel, "Floor");
    xdg_toplevel_set_app_id(toplevel, argc > 1 ? argv[1] : "org.ostrevan.Floor");
    // A commit without a buffer asks for the first configure. Attaching a picture before that is
    // acked would be a protocol error, hence the wait. A lost connection ends the wait too and is
    // reported by the loop at the end.
    wl_surface_commit(f.surface);
    while (!f.configured)
        if (wl_display_dispatch(f.display) < 0)
            break;
    Present(f);
    // From here on everything happens in the listeners. A close request ends with status 0, a lost
    // connection with 1.
    while (!f.closed) {
        if (wl_display_dispatch(f.display) < 0) {
            std::fprintf(stderr, "wayland_floor: the connection to the compositor was lost\n");
            return 1;
        }
    }
    wl_display_disconnect(f.display);
    return 0;
}
