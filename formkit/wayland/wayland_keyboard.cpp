// SPDX-License-Identifier: MIT
// The seat's keyboard: the compositor's keymap compiled by xkbcommon (replaced whenever
// a new one arrives, as when a virtual keyboard starts typing), the modifier state it
// sends, keys turned into virtual-key codes as the X11 backend turns them (xkbcommon's
// keysyms are X's), and the repeats of a held key, made here with a timerfd.
#include "formkit/keysyms.h"
#include "formkit/wayland/wayland.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace formkit::wayland {

namespace {

bool ModActive(xkb_state* state, const char* name)
{
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

}  // namespace

const wl_keyboard_listener Keyboard::kListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

Keyboard::Keyboard(Globals& globals) : globals_(globals)
{
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A keymap that does not compile is reported in one line of our own, below.
    if (context_)
        xkb_context_set_log_fn(context_, [](xkb_context*, xkb_log_level, const char*, va_list) {});
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

Keyboard::~Keyboard()
{
    Release();
    if (timerFd_ >= 0)
        close(timerFd_);
    xkb_context_unref(context_);
}

void Keyboard::Release()
{
    if (keyboard_) {
        if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard_);
        else
            wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    focus_ = nullptr;
    DropKeymap();
}

// Forgets the keymap and the states made from it; a held key stops repeating.
void Keyboard::DropKeymap()
{
    if (pendingKeymap_ >= 0)
        close(pendingKeymap_);
    pendingKeymap_ = -1;
    pendingMods_ = {};
    SetTimer(repeat_.Stopped());
    xkb_state_unref(lookup_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    lookup_ = nullptr;
    state_ = nullptr;
    keymap_ = nullptr;
}

void Keyboard::SeatCapabilities(std::uint32_t capabilities)
{
    const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && !keyboard_ && globals_.seat) {
        keyboard_ = wl_seat_get_keyboard(globals_.seat);
        wl_keyboard_add_listener(keyboard_, &kListener, this);
    } else if (!has && keyboard_) {
        Release();
    }
}

namespace {

void SayKeymapUnreadable()
{
    std::fprintf(stderr, "%s: the compositor's keymap cannot be read; keys are ignored until it sends another\n",
                 ProgramName().c_str());
}

}  // namespace

// A new keymap replaces the old one at once; it is compiled at the first key that
// needs it, so that the first picture does not wait for it (a keymap a file too short
// to hold is refused now).
void Keyboard::OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    auto* self = static_cast<Keyboard*>(data);
    self->DropKeymap();
    // A size beyond the file would fault when read: the file must hold it all.
    struct stat file {};
    const bool fits = fstat(fd, &file) == 0 && size > 0 && static_cast<std::uint64_t>(file.st_size) >= size;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && fits) {
        self->pendingKeymap_ = fd;
        self->pendingKeymapSize_ = size;
        return;
    }
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
        SayKeymapUnreadable();
    close(fd);
}

// Compiles the keymap that came last, if not yet done, with the modifiers sent since;
// false without a keymap.
bool Keyboard::EnsureKeymap()
{
    if (pendingKeymap_ >= 0) {
        const int fd = pendingKeymap_;
        const PendingModifiers mods = pendingMods_;
        pendingKeymap_ = -1;
        LoadKeymap(fd, pendingKeymapSize_);
        close(fd);
        if (state_ && mods.set)
            xkb_state_update_mask(state_, mods.depressed, mods.latched, mods.locked, 0, 0, mods.group);
    }
    return keymap_ != nullptr;
}

// Replaces the keymap and the state that goes with it; the compositor's modifiers
// event follows.
void Keyboard::LoadKeymap(int fd, std::uint32_t size)
{
    DropKeymap();
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
        const char* text = static_cast<const char*>(map);
        keymap_ = xkb_keymap_new_from_buffer(context_, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(map, size);
    }
    if (keymap_) {
        state_ = xkb_state_new(keymap_);
        lookup_ = xkb_state_new(keymap_);
    }
    if (!state_ || !lookup_) {
        DropKeymap();
        SayKeymapUnreadable();
    }
}

void Keyboard::OnEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    static_cast<Keyboard*>(data)->focus_ = surface;
}

void Keyboard::OnLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    auto* self = static_cast<Keyboard*>(data);
    self->focus_ = nullptr;
    self->SetTimer(self->repeat_.Stopped());
}

void Keyboard::OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    auto* self = static_cast<Keyboard*>(data);
    if (!self->EnsureKeymap())
        return;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        self->Deliver(key);
        self->SetTimer(self->repeat_.Pressed(key, xkb_keymap_key_repeats(self->keymap_, key + 8) != 0));
    } else {
        self->SetTimer(self->repeat_.Released(key));
    }
}

void Keyboard::OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                           std::uint32_t locked, std::uint32_t group)
{
    auto* self = static_cast<Keyboard*>(data);
    if (self->pendingKeymap_ >= 0)
        self->pendingMods_ = {true, depressed, latched, locked, group};
    else if (self->state_)
        xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0, group);
}

void Keyboard::OnRepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay)
{
    auto* self = static_cast<Keyboard*>(data);
    self->SetTimer(self->repeat_.SetRate(rate, delay));
}

// The symbol a key gives with only these modifiers in this layout, as the X11
// backend looks it up: through the key's type, on a scratch state.
std::uint32_t Keyboard::SymbolWith(std::uint32_t code, std::uint32_t mods, std::uint32_t layout)
{
    xkb_state_update_mask(lookup_, mods, 0, 0, 0, 0, layout);
    return xkb_state_key_get_one_sym(lookup_, code);
}

// Hands the focused window the key's virtual-key code and the modifiers held, by the
// rules the X11 backend shares (PressedKeyFor): the key's symbol in the active layout
// with no modifiers, the keypad's digit only with NumLock on and Shift up, the keycode
// for a symbol with no code of its own. A modifier key's own press counts itself: the
// compositor sends the new modifier state only after the key.
void Keyboard::Deliver(std::uint32_t key)
{
    WaylandWindow* window = globals_.FindWindow(focus_);
    if (!window || !state_)
        return;
    const xkb_keycode_t code = key + 8;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
    const xkb_mod_index_t num = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_NUM);
    const xkb_mod_mask_t numMask = num == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << num;
    TShiftState held;
    if (ModActive(state_, XKB_MOD_NAME_SHIFT))
        held << ssShift;
    if (ModActive(state_, XKB_MOD_NAME_CTRL))
        held << ssCtrl;
    if (ModActive(state_, XKB_MOD_NAME_ALT))
        held << ssAlt;
    const PressedKey press = PressedKeyFor(SymbolWith(code, 0, layout), SymbolWith(code, numMask, layout), code,
                                           ModActive(state_, XKB_MOD_NAME_NUM), held);
    window->KeyDown(press.key, press.shift);
}

void Keyboard::SetTimer(const std::optional<RepeatTimer>& timer)
{
    if (!timer || timerFd_ < 0)
        return;
    itimerspec spec{};
    spec.it_value.tv_sec = timer->firstNs / 1'000'000'000;
    spec.it_value.tv_nsec = timer->firstNs % 1'000'000'000;
    spec.it_interval.tv_sec = timer->intervalNs / 1'000'000'000;
    spec.it_interval.tv_nsec = timer->intervalNs % 1'000'000'000;
    timerfd_settime(timerFd_, 0, &spec, nullptr);
}

// The held key repeats: one key-down, and one full step, per repeat.
void Keyboard::OnTimer()
{
    std::uint64_t expirations = 0;
    if (read(timerFd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        return;
    const std::optional<std::uint32_t> key = repeat_.Key();
    if (!key)
        return;
    for (std::uint64_t i = repeat_.RepeatsFor(expirations); i > 0; --i)
        Deliver(*key);
}

}  // namespace formkit::wayland
