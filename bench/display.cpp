// SPDX-License-Identifier: MIT
#include "display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

// Two halves work together here: XServer starts the display server and learns its name, and a
// Connection opened on that name drives it and reads its screen. Key only queues its event, so a
// caller has to follow it with Flush or Sync, while AutoRepeat, Focus, Click and Configure end
// with a round trip of their own. The pids of started processes sit in one fixed table that a
// signal handler can walk. Replies come from the C library's heap and are freed here or owned by a
// Grab.
extern char** environ;

namespace bench {

// The steady clock's zero point is arbitrary, so only the difference of two readings means
// something.
double NowUs()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SleepUs(double us)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(us));
}

namespace {
// Zero marks a free slot. The table is a plain array so that the kill routine needs neither memory
// nor a lock inside a signal handler.
constexpr int kMaxChildren = 64;
volatile pid_t children[kMaxChildren];
}  // namespace

// Takes the lowest free slot; with all 64 in use the pid goes unrecorded.
void TrackChild(pid_t pid)
{
    for (auto& c : children)
        if (c == 0) {
            c = pid;
            return;
        }
}

// Belongs after waitpid: once a child is reaped its number may pass to an unrelated process, which
// a later kill would hit.
void ForgetChild(pid_t pid)
{
    for (auto& c : children)
        if (c == pid)
            c = 0;
}

// Programs first, the X server last, so that none of them sees its server vanish.
void KillTrackedChildren()
{
    // Slots fill from the bottom, so a server tracked before its programs sits below them, and
    // walking down reaches it last.
    for (int i = kMaxChildren - 1; i >= 0; --i)
        if (children[i] > 0)
            kill(children[i], SIGKILL);
}

// Blocks until Xvfb has written its display number to the pipe, which it does when it is ready for
// clients.
XServer::XServer(int width, int height, const std::string& logPath)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-br", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // The spawn call returns its error number instead of setting errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end has to go before the read loop; while it stayed open, an
    // Xvfb that died early would never give end of file and the loop would hang.
    close(fds[1]);
    if (rc == 0)
        TrackChild(pid_);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb: " + std::string(std::strerror(rc)));
    }
    std::string number;
    char ch;
    // "7" and a newline give the name ":7"; end of file before any digit means that the server
    // gave up.
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty()) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start; see " + logPath);
    }
    name_ = ":" + number;
}

// SIGTERM lets Xvfb remove its lock file and socket, and waitpid then reaps it, so no zombie is
// left.
XServer::~XServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        ForgetChild(pid_);
    }
}

// The pointer leads into the reply, so it lasts only as long as the Grab. The cast takes each
// pixel as one 32-bit word.
const std::uint32_t* Grab::Pixels(int i) const
{
    return reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(replies_[static_cast<std::size_t>(i)].get()));
}

Connection::Connection(const std::string& display)
{
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_))
        throw std::runtime_error("cannot connect to " + display);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = s->root;
    screenW_ = s->width_in_pixels;
    screenH_ = s->height_in_pixels;
    if (s->root_depth != 24)
        throw std::runtime_error("the screen must be 24 bits deep");

    const xcb_setup_t* setup = xcb_get_setup(c_);
    minKeycode_ = setup->min_keycode;
    // Keycodes 8 to 255 make 248, which still fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* r = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!r)
        throw std::runtime_error("no keyboard mapping");
    perCode_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    // A flat table with perCode_ keysyms for each keycode in turn, copied because the reply is
    // freed next.
    keymap_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
}

Connection::~Connection() { xcb_disconnect(c_); }

// The server may turn to another client between two requests of ours (it does after a
// few requests in a row), so several areas are read under a server grab: what comes
// back is one moment of the screen, never a mix of two.
Grab Connection::Read(std::span<const Rect> areas)
{
    // One GetImage is a single moment by itself, so a lone area needs no grab.
    const bool grab = areas.size() > 1;
    if (grab)
        xcb_grab_server(c_);
    // All requests, the ungrab included, are queued before any reply is awaited, so other clients
    // stand still only while the server works through the batch.
    std::vector<xcb_get_image_cookie_t> cookies;
    for (const Rect& a : areas)
        cookies.push_back(xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(a.x),
                                        static_cast<std::int16_t>(a.y), static_cast<std::uint16_t>(a.w),
                                        static_cast<std::uint16_t>(a.h), ~0u));
    if (grab)
        xcb_ungrab_server(c_);
    Grab g;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* e = nullptr;
        xcb_get_image_reply_t* r = xcb_get_image_reply(c_, cookies[i], &e);
        // A failed area is left out and later ones move down an index, so check Ok() before
        // matching indexes to the areas asked for.
        if (!r) {
            std::free(e);
            g.ok_ = false;
            continue;
        }
        g.replies_.emplace_back(r);
        g.areas_.push_back(areas[i]);
    }
    return g;
}

// The index divided by perCode_ gives the key: with 7 keysyms per code and a lowest code of 8,
// index 800 is code 8 + 114 = 122. The column is dropped, so a shifted keysym yields its key
// without saying that Shift is needed.
std::uint8_t Connection::KeycodeOf(std::uint32_t keysym)
{
    for (std::size_t i = 0; i < keymap_.size(); ++i)
        if (keymap_[i] == keysym)
            return static_cast<std::uint8_t>(minKeycode_ + static_cast<int>(i) / perCode_);
    throw std::runtime_error("no key for keysym " + std::to_string(keysym));
}

// In a fake input request the time is a delay, and XCB_CURRENT_TIME, being 0, means none.
void Connection::Key(std::uint8_t keycode, bool down)
{
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void Connection::Flush() { xcb_flush(c_); }

// The server answers a connection's requests in order, so this reply shows that the earlier ones
// are done. It does not show that another client has handled the events they caused.
void Connection::Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

void Connection::AutoRepeat(bool on)
{
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(c_, XCB_KB_AUTO_REPEAT_MODE, &mode);
    Sync();
}

std::vector<xcb_window_t> Connection::TopLevels()
{
    std::vector<xcb_window_t> out;
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree)
        return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < n; ++i)
        cookies.push_back(xcb_get_window_attributes(c_, kids[i]));
    for (int i = 0; i < n; ++i) {
        auto* a = xcb_get_window_attributes_reply(c_, cookies[static_cast<std::size_t>(i)], nullptr);
        // A window destroyed since the tree was read gives a null reply and is skipped;
        // override-redirect windows, such as menus, are left out.
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect)
            out.push_back(kids[i]);
        std::free(a);
    }
    std::free(tree);
    return out;
}

// GetGeometry places a window relative to its parent, so the position comes from translating its
// own origin to the root. If either reply fails, the default Rect is returned.
Rect Connection::Geometry(xcb_window_t w)
{
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
    Rect r;
    if (g && t)
        r = {t->dst_x, t->dst_y, g->width, g->height};
    std::free(g);
    std::free(t);
    return r;
}

void Connection::Focus(xcb_window_t w)
{
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_warp_pointer(c_, XCB_NONE, w, 0, 0, 0, 0, 2, 2);
    Sync();
}

// The motion goes first because a fake button event lands wherever the pointer is.
void Connection::Click(int x, int y)
{
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
}

// The values must follow the order of the mask bits: x, y, width, height.
void Connection::Configure(xcb_window_t w, Rect r)
{
    const std::uint32_t v[] = {static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                               static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    Sync();
}

// Any resource id of a client will do for w, which ClientsOf relies on when it passes a resource
// base.
pid_t Connection::ClientPid(xcb_window_t w)
{
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto* r = xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids(c_, 1, &spec), nullptr);
    pid_t pid = 0;
    if (r) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(r); it.rem; xcb_res_client_id_value_next(&it))
            if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID && xcb_res_client_id_value_value_length(it.data) >= 1)
                pid = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        std::free(r);
    }
    return pid;
}

// Costs a further round trip for each client on the server.
std::vector<std::uint32_t> Connection::ClientsOf(pid_t pid)
{
    std::vector<std::uint32_t> out;
    auto* r = xcb_res_query_clients_reply(c_, xcb_res_query_clients(c_), nullptr);
    if (!r)
        return out;
    for (auto it = xcb_res_query_clients_clients_iterator(r); it.rem; xcb_res_client_next(&it))
        if (ClientPid(it.data->resource_base) == pid)
            out.push_back(it.data->resource_base);
    std::free(r);
    return out;
}

}  // namespace bench
