// SPDX-License-Identifier: MIT
// The probe's two protocols are not in wayland-protocols; their few messages are
// described here by hand (name, signature, argument types, in protocol order) for
// libwayland's generic marshalling.
#include "wayland_probe.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// Acts as a Wayland client that sends key events and reads screen pixels back, marshalling
// requests through hand-written interface tables. The constructor binds the compositor's globals,
// creates the keyboard and uploads a keymap; Key then queues requests, and Grab runs a capture by
// dispatching events until the listener callbacks, which share one State through their data
// pointer, report an outcome. Pixels arrive in a shared memory buffer that EnsureBuffer keeps
// between captures. Table order is part of the protocol here: requests and events are identified
// by position.
extern const wl_interface kVirtualKeyboard;
// The type tables below take the addresses of both interfaces before their definitions; extern
// makes these declarations rather than const definitions lacking an initialiser.
extern const wl_interface kScreencopyFrame;

const wl_interface* kNoTypes[8] = {};

const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kKeyboardManagerRequests[] = {{"create_virtual_keyboard", "on", kCreateKeyboardTypes}};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1, kKeyboardManagerRequests, 0, nullptr};

// Values are opcodes, each the index of its message in kKeyboardRequests; reordering one without
// the other would send a different request.
enum KeyboardRequest { kKeymap, kKey, kModifiers, kKeyboardDestroy };
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kNoTypes}, {"key", "uuu", kNoTypes}, {"modifiers", "uuuu", kNoTypes}, {"destroy", "", kNoTypes}};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};

enum ScreencopyRequest { kCaptureOutput, kCaptureOutputRegion, kScreencopyDestroy };
// Shared by both captures: "nio" reads the first three entries, "nioiiii" all seven, with null for
// the integers.
const wl_interface* kCaptureTypes[] = {&kScreencopyFrame, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_message kScreencopyRequests[] = {
    {"capture_output", "nio", kCaptureTypes}, {"capture_output_region", "nioiiii", kCaptureTypes}, {"destroy", "", kNoTypes}};
const wl_interface kScreencopyManager = {"zwlr_screencopy_manager_v1", 1, 3, kScreencopyRequests, 0, nullptr};

enum FrameRequest { kCopy, kFrameDestroy };
const wl_interface* kCopyTypes[] = {&wl_buffer_interface};
const wl_message kFrameRequests[] = {{"copy", "o", kCopyTypes}, {"destroy", "", kNoTypes}};
const wl_message kFrameEvents[] = {
    {"buffer", "uuuu", kNoTypes}, {"flags", "u", kNoTypes}, {"ready", "uuu", kNoTypes}, {"failed", "", kNoTypes}};
const wl_interface kScreencopyFrame = {"zwlr_screencopy_frame_v1", 1, 2, kFrameRequests, 4, kFrameEvents};

constexpr std::uint32_t kYInvert = 1;

}  // namespace

struct WaylandProbe::State {
    wl_display* display = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    wl_proxy* keyboardManager = nullptr;
    wl_proxy* screencopy = nullptr;
    wl_proxy* keyboard = nullptr;
    // One shm buffer, kept while the captures keep their size.
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t memorySize = 0;
    std::uint32_t width = 0, height = 0, stride = 0, format = 0, flags = 0;
    // Grab resets this to kWaiting; the events move it to kBuffer once the buffer's layout is
    // known, then to kReady, or to kFailed.
    enum class Frame { kWaiting, kBuffer, kReady, kFailed } frame = Frame::kWaiting;

    // The frame's events, in protocol order.
    struct FrameListener {
        // libwayland treats this struct as an array of function pointers indexed by event opcode,
        // so the members must follow kFrameEvents exactly: buffer 0, flags 1, ready 2, failed 3.
        void (*buffer)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
        void (*flags)(void*, wl_proxy*, std::uint32_t);
        void (*ready)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t);
        void (*failed)(void*, wl_proxy*);
    };
    static const FrameListener kFrameListener;
    static const wl_registry_listener kRegistryListener;

    bool EnsureBuffer();
};

const WaylandProbe::State::FrameListener WaylandProbe::State::kFrameListener = {
    [](void* data, wl_proxy*, std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* s = static_cast<State*>(data);
        s->format = format;
        s->width = width;
        s->height = height;
        s->stride = stride;
        s->frame = Frame::kBuffer;
    },
    [](void* data, wl_proxy*, std::uint32_t flags) { static_cast<State*>(data)->flags = flags; },
    [](void* data, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t) { static_cast<State*>(data)->frame = Frame::kReady; },
    [](void* data, wl_proxy*) { static_cast<State*>(data)->frame = Frame::kFailed; },
};

const wl_registry_listener WaylandProbe::State::kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* s = static_cast<State*>(data);
        // Version 1 matches the tables above, which hold no later message; a higher version could
        // let the compositor send events they do not describe.
        auto bind = [&](const wl_interface* iface) { return wl_registry_bind(registry, name, iface, 1); };
        if (std::strcmp(interface, "wl_shm") == 0)
            s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface));
        else if (std::strcmp(interface, "wl_seat") == 0 && !s->seat)
            s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface));
        else if (std::strcmp(interface, "wl_output") == 0 && !s->output)
            s->output = static_cast<wl_output*>(bind(&wl_output_interface));
        else if (std::strcmp(interface, kKeyboardManager.name) == 0)
            s->keyboardManager = static_cast<wl_proxy*>(bind(&kKeyboardManager));
        else if (std::strcmp(interface, kScreencopyManager.name) == 0)
            s->screencopy = static_cast<wl_proxy*>(bind(&kScreencopyManager));
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

bool WaylandProbe::State::EnsureBuffer()
{
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    if (buffer && size == memorySize)
        return true;
    if (buffer) {
        wl_buffer_destroy(buffer);
        munmap(memory, memorySize);
        buffer = nullptr;
    }
    const int fd = memfd_create("wayland-probe", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
        return false;
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                       static_cast<std::int32_t>(stride), format);
    // The buffer keeps the pool's memory alive in the compositor, and the mapping outlives the
    // descriptor, so both handles can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    memorySize = size;
    return memory != MAP_FAILED;
}

WaylandProbe::WaylandProbe() : s_(new State)
{
    s_->display = wl_display_connect(nullptr);
    if (!s_->display) {
        delete s_;
        throw std::runtime_error("the probe cannot connect to the compositor");
    }
    wl_registry_add_listener(wl_display_get_registry(s_->display), &State::kRegistryListener, s_);
    // The compositor announces its globals before answering the roundtrip, so the fields checked
    // next are filled by the time this returns.
    wl_display_roundtrip(s_->display);
    if (!s_->shm || !s_->seat || !s_->output || !s_->keyboardManager || !s_->screencopy)
        throw std::runtime_error("the compositor offers no virtual keyboard or no screencopy");
    // Opcode 0 is the manager's only request in the table. The arguments follow "on": the seat,
    // then null where libwayland puts the new proxy's id.
    s_->keyboard = wl_proxy_marshal_flags(s_->keyboardManager, 0, &kVirtualKeyboard, 1, 0, s_->seat, nullptr);
    // A US keymap of evdev codes, as a real keyboard has.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text)
        throw std::runtime_error("no US keymap from xkbcommon");
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("probe-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
        throw std::runtime_error("cannot hand the keymap over");
    wl_proxy_marshal_flags(s_->keyboard, kKeymap, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                           static_cast<std::uint32_t>(size));
    // Marshalling duplicated the descriptor for sending, so this copy can be closed though the
    // request may still be queued.
    close(fd);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    // Lets the compositor handle the keymap before any Key call; the protocol requires a keymap
    // before key events.
    wl_display_roundtrip(s_->display);
}

WaylandProbe::~WaylandProbe()
{
    // The flag frees the client's proxy along with sending the request; the roundtrip after it
    // lets the compositor handle the destroy before the connection closes.
    wl_proxy_marshal_flags(s_->keyboard, kKeyboardDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    wl_display_roundtrip(s_->display);
    wl_display_disconnect(s_->display);
    delete s_;
}

void WaylandProbe::Key(std::uint32_t evdevCode, bool pressed)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    wl_proxy_marshal_flags(s_->keyboard, kKey, nullptr, 1, 0, static_cast<std::uint32_t>(ms.count()), evdevCode,
                           pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandProbe::Flush() { wl_display_flush(s_->display); }

std::optional<Capture> WaylandProbe::Grab(int x, int y, int width, int height)
{
    // A kReady left from the previous Grab would end the first wait before this frame's buffer
    // event arrived.
    s_->frame = State::Frame::kWaiting;
    s_->flags = 0;
    // Null stands in for the new frame's id; the 0 after it leaves the cursor out of the picture.
    wl_proxy* frame = wl_proxy_marshal_flags(s_->screencopy, kCaptureOutputRegion, &kScreencopyFrame, 1, 0, nullptr, 0,
                                             s_->output, x, y, width, height);
    wl_proxy_add_listener(frame, reinterpret_cast<void (**)(void)>(const_cast<State::FrameListener*>(&State::kFrameListener)), s_);
    // Dispatching flushes queued requests before it blocks, so this capture and keys queued
    // earlier go out here.
    while (s_->frame == State::Frame::kWaiting)
        if (wl_display_dispatch(s_->display) < 0)
            return std::nullopt;
    // The shm formats whose pixels read as 0xXXRRGGBB: ARGB8888 and XRGB8888.
    if (s_->frame == State::Frame::kBuffer && s_->format <= WL_SHM_FORMAT_XRGB8888 && s_->EnsureBuffer()) {
        // The state stays kBuffer until ready or failed arrives. If the format or buffer was
        // unusable, this step is skipped and the kBuffer state makes Grab return nothing below.
        wl_proxy_marshal_flags(frame, kCopy, nullptr, 1, 0, s_->buffer);
        while (s_->frame == State::Frame::kBuffer)
            if (wl_display_dispatch(s_->display) < 0)
                return std::nullopt;
    }
    wl_proxy_marshal_flags(frame, kFrameDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (s_->frame != State::Frame::kReady)
        return std::nullopt;
    Capture c;
    c.width = static_cast<int>(s_->width);
    c.height = static_cast<int>(s_->height);
    c.pixels.resize(static_cast<std::size_t>(c.width) * c.height);
    for (int row = 0; row < c.height; ++row) {
        // Inverted captures store the bottom row first: with height 100, output row 0 reads source
        // row 99 and row 99 reads row 0.
        const int from = (s_->flags & kYInvert) ? c.height - 1 - row : row;
        // Stride counts bytes, so it offsets a char pointer; any padding at row ends is skipped
        // too.
        const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(s_->memory) + from * s_->stride);
        for (int col = 0; col < c.width; ++col)
            c.pixels[static_cast<std::size_t>(row) * c.width + col] = src[col] & 0xFFFFFF;
    }
    return c;
}

}  // namespace bench
