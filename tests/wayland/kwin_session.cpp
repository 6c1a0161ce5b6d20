// SPDX-License-Identifier: MIT
#include "kwin_session.h"

#include "x_session.h"  // WaitUntil

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef OSTREVAN_KWIN_FAKE_KEYS
// Runs a private KWin and works it from outside through its D-Bus interfaces and two helper
// programs. The constructor copies and starts KWin, then waits until its socket and screenshot
// interface answer; the other methods rely on that. Window queries and changes go through
// RunScript, which loads a script over the bus and reads its answer back from KWin's log file.
// GrabActive takes pixels through a pipe, and key names become evdev codes that a separate typist
// process receives as arguments.
#define OSTREVAN_KWIN_FAKE_KEYS ""
#endif

namespace wl {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKWin = "/usr/bin/kwin_wayland";
constexpr const char* kSocket = "ostrevan-kwin";

}  // namespace

// Searches the keymap by brute force, so the result names a key and not the level at which the
// keysym was found. "a" and "A" both give 30; a caller who wants "A" has to pass Shift in the
// modifiers itself.
std::uint32_t EvdevCode(const std::string& keysymName)
{
    // Context and keymap are made on the first call and kept for the life of the process. The
    // context has to come first, because the keymap's initialiser uses it. If the keymap cannot be
    // compiled it stays null, and later calls return 0 as well.
    static xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    static xkb_keymap* keymap = [] {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }();
    const xkb_keysym_t sym = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (!keymap || sym == XKB_KEY_NoSymbol)
        return 0;
    // The level is the outer loop, so a key that gives the keysym unshifted wins over a
    // lower-numbered key that gives it only with Shift.
    for (int level = 0; level < 2; ++level)
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, static_cast<xkb_level_index_t>(level), &syms);
            // Keys that yield several keysyms at once are passed over.
            if (n == 1 && syms[0] == sym)
                return k - 8;
        }
    return 0;
}

namespace {

struct ModifierKey {
    unsigned bit;
    const char* keysym;
};
// The order is the order of pressing; AddKeyArguments walks the table backwards to release. Left
// and right keys have bits of their own, so a test can tell them apart.
constexpr ModifierKey kModifierKeys[] = {
    {kCtrl, "Control_L"},      {kShift, "Shift_L"},      {kAlt, "Alt_L"},
    {kRightCtrl, "Control_R"}, {kRightShift, "Shift_R"}, {kRightAlt, "Alt_R"},
};

// Rect from "x y w h".
std::optional<Rect> ParseRect(std::istringstream& in)
{
    // Consumes exactly four numbers and leaves the stream behind them, so that two rectangles can
    // be read one after the other. A missing or malformed number gives nothing.
    Rect r;
    if (!(in >> r.x >> r.y >> r.width >> r.height))
        return std::nullopt;
    return r;
}

}  // namespace

// The checks stop at the first thing missing, so the reason names one obstacle at a time.
std::string KWinUnavailableReason()
{
    if (access(kKWin, X_OK) != 0)
        return "kwin_wayland is not installed (Debian: kwin-wayland)";
    for (const char* program : {"dbus-daemon", "kscreen-doctor"})
        if (!OnPath(program))
            return std::string(program) + " is not installed (Debian: dbus-daemon, libkf5screen-bin)";
    if (!*OSTREVAN_KWIN_FAKE_KEYS)
        return "the tests' KWin typist was not built: KWin's fake-input protocol is missing (Debian: "
               "plasma-wayland-protocols)";
    return "";
}

// The members are initialised in their declared order, so home_ exists before its paths are taken.
// If the body throws, the destructor does not run; the members already made are destroyed in
// reverse, home_ last.
KWinSession::KWinSession(const std::string& logDir, const std::string& scale)
    : home_("kwin", "KWin"), dir_(home_.Path()), logDir_(logDir), runtimeDir_(home_.RuntimeDir()), scale_(scale)
{
    // A copy has no file capability, which exec would have to grant.
    const std::string kwin = dir_ + "/kwin_wayland";
    // With an error_code the copy reports failure instead of throwing its own exception, and the
    // message below can name the program. A file already at the target counts as a failure too.
    std::error_code error;
    fs::copy_file(kKWin, kwin, error);
    if (error)
        throw std::runtime_error("cannot copy " + std::string(kKWin) + ": " + error.message());
    chmod(kwin.c_str(), 0755);

    e2e::SpawnOptions o;
    o.argv = {kwin, "--virtual", "--width", "800", "--height", "600", "--socket", kSocket, "--no-lockscreen", "--scale", scale};
    o.setEnv = home_.Environment();
    // The test's typist and BusClient are ordinary clients, and KWin restricts fake input and
    // screenshots to authorised ones unless these are set.
    o.setEnv.insert(o.setEnv.end(),
                    {{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}, {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}});
    // Variables of the desktop the tests are started from would otherwise reach KWin and point it
    // at that session.
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                  "QT_QPA_PLATFORM"};
    o.outputPath = logDir_ + "/kwin.log";
    kwin_ = e2e::ChildProcess(o);
    client_ = std::make_unique<BusClient>(home_.BusAddress());

    // Up once its socket is there and its screenshot interface answers.
    struct stat st{};
    const std::string socket = runtimeDir_ + "/" + kSocket;
    // A KWin that has died ends the wait at once instead of using up the 20 seconds, so true here
    // means either ready or dead. The check after the wait tells the two apart. The socket is
    // looked for first, and the bus is asked only once it exists.
    const bool up = e2e::WaitUntil(20s, [&] {
        if (!kwin_.Running())
            return true;
        if (stat(socket.c_str(), &st) != 0)
            return false;
        std::string why;
        return client_->Call("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.freedesktop.DBus.Peer",
                             "Ping", nullptr, &why, 1s) != nullptr;
    }, 50ms);
    // The exit status is read only in the branch where KWin has stopped, since a running process
    // has none to give.
    if (!up || !kwin_.Running())
        throw std::runtime_error("KWin did not come up: " +
                                 (kwin_.Running() ? std::string("no socket or D-Bus after 20 s")
                                                  : e2e::DescribeWaitStatus(*kwin_.ExitStatus())) +
                                 "\n" + Log());
    socket_ = kSocket;
}

KWinSession::~KWinSession()
{
    // The bus connection goes before KWin does, and both go before home_, which owns the bus and
    // the folder that the KWin copy runs from.
    client_.reset();
    kwin_.Stop();
}

std::vector<std::pair<std::string, std::string>> KWinSession::ClientEnvironment() const
{
    return {{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", socket_}};
}

// Reads the file afresh on each call, which is what lets RunScript poll it for new output.
std::string KWinSession::Log() const { return e2e::ReadFileText(logDir_ + "/kwin.log"); }

// A script cannot return a value over D-Bus, so it prints one. The body calls say(), which puts a
// marker before the text; the line then turns up in KWin's log, where it is searched for. A script
// that throws before say() gives nothing once the 3 seconds have passed.
std::optional<std::string> KWinSession::RunScript(const std::string& body)
{
    const std::string name = "ostrevan" + std::to_string(++scripts_);
    // The number makes the marker unique to this run, and the space after it keeps "OSTREVAN-1 "
    // from matching a line of run 12.
    const std::string marker = "OSTREVAN-" + std::to_string(scripts_) + " ";
    const std::string path = dir_ + "/" + name + ".js";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before KWin is told to load it.
    std::ofstream(path) << "function say(text) { print(\"" << marker << "\" + text); }\n" << body << "\n";
    std::string why;
    Message loaded = client_->Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                   [&](DBusMessageIter& args) {
                                       const char* p = path.c_str();
                                       const char* n = name.c_str();
                                       dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &p);
                                       dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &n);
                                   }, &why);
    dbus_int32_t id = -1;
    // A negative id means that KWin did not load the script; there is then nothing to run or
    // unload.
    if (!loaded || !dbus_message_get_args(loaded.get(), nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID) || id < 0)
        return std::nullopt;
    // KWin exports the loaded script as an object named by its id, so id 3 is found at "/3".
    const std::string object = "/" + std::to_string(id);
    const bool ran = client_->Call("org.kde.KWin", object.c_str(), "org.kde.kwin.Script", "run", nullptr, &why) != nullptr;
    std::optional<std::string> said;
    // The reply to "run" does not mean that the output has reached the log file yet, hence the
    // polling.
    if (ran)
        e2e::WaitUntil(3s, [&] {
            const std::string log = Log();
            const std::size_t at = log.rfind(marker);
            if (at == std::string::npos)
                return false;
            const std::size_t end = log.find('\n', at);
            // The line may be only partly written; without its newline the text could be cut
            // short, so wait for another look.
            if (end == std::string::npos)
                return false;
            // From "OSTREVAN-3 none" this keeps "none".
            said = log.substr(at + marker.size(), end - at - marker.size());
            return true;
        });
    // Done whether or not the script ran or spoke, so that scripts do not pile up in KWin over a
    // test.
    client_->Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                  [&](DBusMessageIter& args) {
                      const char* n = name.c_str();
                      dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &n);
                  }, &why);
    return said;
}

// The script answers with one line of words: the app id, four numbers for the frame, four for the
// client, and the caption last because it may contain spaces. "app 10 20 800 628 10 48 800 600 My
// file" gives a frame of 800x628, a client of 800x600 and the title "My file".
std::optional<KWinView> KWinSession::ActiveView()
{
    const std::optional<std::string> said = RunScript(
        "var c = workspace.activeClient;\n"
        "if (!c) say('none'); else {\n"
        "  var f = c.frameGeometry, b = c.bufferGeometry;\n"
        "  say([c.resourceClass, f.x, f.y, f.width, f.height, b.x, b.y, b.width, b.height, c.caption].join(' '));\n"
        "}");
    if (!said || *said == "none")
        return std::nullopt;
    std::istringstream in(*said);
    KWinView v;
    if (!(in >> v.appId))
        return std::nullopt;
    // The two initialisers run from left to right, in the order the script wrote the rectangles.
    // If the first fails, the stream stays failed and so does the second.
    const std::optional<Rect> frame = ParseRect(in), client = ParseRect(in);
    if (!frame || !client)
        return std::nullopt;
    v.frame = *frame;
    v.client = *client;
    // Skips the separating space and takes the rest of the line; a window without a caption gets
    // an empty title.
    std::getline(in >> std::ws, v.title);
    return v;
}

std::optional<KWinView> KWinSession::WaitForView(const std::string& appId, e2e::ChildProcess& client,
                                                 std::chrono::milliseconds timeout)
{
    std::optional<KWinView> view, last;
    auto settled = [&] {
        // Two equal looks are needed, so the first look can never settle it. The width check
        // leaves out a window that has no contents yet.
        return view && last && view->appId == appId && view->client.width > 0 && view->client == last->client &&
               view->frame == last->frame;
    };
    e2e::WaitUntil(timeout, [&] {
        // The previous look moves to last before the new one is taken; an empty look in between
        // therefore starts the comparison over.
        last = view;
        view = ActiveView();
        return settled() || !client.Running();
    }, 50ms);
    // The wait also ends when the client dies, so its result alone does not show that the window
    // settled.
    if (!client.Running() || !settled())
        return std::nullopt;
    return view;
}

// Sends the request with the write end of a pipe, reads the image from the other end, and only
// then collects the reply that gives its size. The margin applies to native captures only.
std::optional<model::Picture> KWinSession::GrabActive(bool native, int margin)
{
    // In the output's pixels: that part of the output, where the client lies now. As
    // drawn at scale 1: the window alone.
    std::optional<KWinView> view;
    if (native && !(view = ActiveView()))
        return std::nullopt;
    int fds[2];
    // Close-on-exec keeps the pipe out of child processes; a child holding the write end would
    // keep the reader from seeing the end of the data.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    auto options = [&](DBusMessageIter& args) {
        AppendDict(args, [&](DBusMessageIter& dict) {
            AppendBool(dict, "include-decoration", false);
            AppendBool(dict, "include-cursor", false);
            AppendBool(dict, "native-resolution", native);
        });
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &fds[1]);
    };
    DBusPendingCall* pending = nullptr;
    if (native)
        pending = client_->Send("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                "CaptureArea", [&](DBusMessageIter& args) {
                                    // The area grows by the margin on both sides: a client at x 50
                                    // and 100 wide with a margin of 8 is captured from 42, 116
                                    // wide.
                                    const dbus_int32_t x = view->client.x - margin, y = view->client.y - margin;
                                    const dbus_uint32_t w = static_cast<dbus_uint32_t>(view->client.width + 2 * margin);
                                    const dbus_uint32_t h = static_cast<dbus_uint32_t>(view->client.height + 2 * margin);
                                    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &x);
                                    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &y);
                                    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &w);
                                    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &h);
                                    options(args);
                                }, 10s);
    else
        pending = client_->Send("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                "CaptureActiveWindow", options, 10s);
    // libdbus duplicated the descriptor when it was appended, so this one can go. While it stayed
    // open here, read() could not report the end of the image.
    close(fds[1]);
    // KWin writes the image once it has replied; a reader keeps the pipe from filling.
    std::string bytes;
    char buf[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Keeps the bus connection moving without blocking, so that the request goes out and the
        // reply comes in while the loop waits on the pipe.
        dbus_connection_read_write(client_->Raw(), 0);
        // Five seconds without data end the loop; the size check further down then rejects an
        // incomplete image.
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    std::string why;
    Message reply = client_->Await(pending, &why);
    if (!reply)
        return std::nullopt;
    DBusMessageIter results;
    dbus_message_iter_init(reply.get(), &results);
    const long long width = DictNumber(results, "width"), height = DictNumber(results, "height"),
                    stride = DictNumber(results, "stride");
    // Rows may be padded, so the stride can exceed four bytes a pixel but not fall short of it. At
    // 800x600 without padding the stride is 3200 and at least 1,920,000 bytes are needed.
    if (width <= 0 || height <= 0 || stride < width * 4 || bytes.size() < static_cast<std::size_t>(stride * height))
        return std::nullopt;
    model::Picture p(static_cast<int>(width), static_cast<int>(height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint32_t pixel;  // ARGB32, in the machine's byte order
            // Copied because the byte buffer promises no alignment for a 32-bit read. The mask on
            // the next line drops alpha and leaves 0xRRGGBB.
            std::memcpy(&pixel, bytes.data() + y * stride + x * 4, 4);
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = pixel & 0xFFFFFFu;
        }
    return p;
}

bool KWinSession::ResizeClient(int width, int height, std::chrono::milliseconds timeout)
{
    std::optional<KWinView> v = ActiveView();
    if (!v)
        return false;
    // KWin's scripting sets the frame, so the decoration's share is added to the wanted size. With
    // a frame of 800x628 around a client of 800x600, asking for 640x480 sets a frame of 640x508.
    const int extraW = v->frame.width - v->client.width, extraH = v->frame.height - v->client.height;
    std::ostringstream script;
    script << "var c = workspace.activeClient;\n"
           << "c.frameGeometry = {x: c.frameGeometry.x, y: c.frameGeometry.y, width: " << width + extraW
           << ", height: " << height + extraH << "};\n"
           << "say('done');";
    if (!RunScript(script.str()))
        return false;
    // The script's answer shows only that the request was made; the client's area has to be seen
    // at the new size before this reports success.
    return e2e::WaitUntil(timeout, [&] {
        v = ActiveView();
        return v && v->client.width == width && v->client.height == height;
    }, 20ms);
}

// Rounds the client's corner up and shifts the frame by the same amount, keeping its size. A
// client at x 101 moves by 3 to 104, which is pixel 130 at scale 1.25; one already at 100 stays.
bool KWinSession::PlaceOnWholePixels()
{
    // A client at logical coordinates that are multiples of 4 lies on whole output
    // pixels at 1.25, 1.5 and 2, so that KWin shows its buffer unresampled there.
    return RunScript("var c = workspace.activeClient, f = c.frameGeometry, b = c.bufferGeometry;\n"
                     "var dx = Math.ceil(b.x / 4) * 4 - b.x, dy = Math.ceil(b.y / 4) * 4 - b.y;\n"
                     "c.frameGeometry = {x: f.x + dx, y: f.y + dy, width: f.width, height: f.height};\n"
                     "say('done');")
        .has_value();
}

// True means that the request was made, not that the window is gone. With no active window the
// script fails before say(), and the result is false.
bool KWinSession::CloseActive()
{
    return RunScript("workspace.activeClient.closeWindow(); say('done');").has_value();
}

bool KWinSession::SetScale(const std::string& scale, std::string* why)
{
    e2e::SpawnOptions o;
    o.argv = {"kscreen-doctor", "output.Virtual-0.scale." + scale};
    o.setEnv = ClientEnvironment();
    // kscreen-doctor is a Qt program: it has to be a Wayland client of this KWin, on this
    // session's bus and with its configuration folder.
    o.setEnv.insert(o.setEnv.end(), {{"QT_QPA_PLATFORM", "wayland"}, {"DBUS_SESSION_BUS_ADDRESS", home_.BusAddress()},
                                     {"HOME", dir_ + "/home"}, {"XDG_CONFIG_HOME", dir_ + "/home/.config"}});
    o.unsetEnv = ClientUnsetEnvironment();
    o.outputPath = logDir_ + "/kscreen-doctor.log";
    e2e::ChildProcess doctor(o);
    const std::optional<int> status = doctor.WaitFor(20s);
    if (status && *status == 0)
        return true;
    if (why)
        *why = "kscreen-doctor " + (status ? e2e::DescribeWaitStatus(*status) : std::string("did not finish")) + ": " +
               e2e::ReadFileText(logDir_ + "/kscreen-doctor.log");
    return false;
}

// Builds the typist's arguments in the order of the events. Ctrl+Shift+a held for 500 ms becomes
// +29 +42 +30 wait:500 -30 -42 -29; with no holding time the wait is left out.
void KWinSession::AddKeyArguments(std::vector<std::string>& args, const std::string& keysym, unsigned mods,
                                  std::chrono::milliseconds held)
{
    for (const ModifierKey& m : kModifierKeys)
        if (mods & m.bit)
            args.push_back("+" + std::to_string(EvdevCode(m.keysym)));
    const std::string code = std::to_string(EvdevCode(keysym));
    args.push_back("+" + code);
    if (held.count() > 0)
        args.push_back("wait:" + std::to_string(held.count()));
    args.push_back("-" + code);
    for (auto m = std::rbegin(kModifierKeys); m != std::rend(kModifierKeys); ++m)
        if (mods & m->bit)
            args.push_back("-" + std::to_string(EvdevCode(m->keysym)));
}

e2e::ChildProcess KWinSession::StartTyping(const std::vector<std::string>& args)
{
    e2e::SpawnOptions o;
    o.argv = {OSTREVAN_KWIN_FAKE_KEYS};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.setEnv = ClientEnvironment();
    o.unsetEnv = ClientUnsetEnvironment();
    // Alternates between two log files, so a key still held in the background and the typing done
    // meanwhile do not write to the same one. The third typist reuses the first one's file.
    o.outputPath = logDir_ + "/typist-" + std::to_string(++typists_ % 2) + ".log";
    return e2e::ChildProcess(o);
}

// Puts the whole sequence into one typist process. An unknown keysym is found while the arguments
// are built, before anything has been typed.
bool KWinSession::Type(const std::vector<std::pair<std::string, unsigned>>& keys)
{
    std::vector<std::string> args;
    for (const auto& [keysym, mods] : keys) {
        if (EvdevCode(keysym) == 0)
            return false;
        AddKeyArguments(args, keysym, mods, 0ms);
    }
    e2e::ChildProcess typist = StartTyping(args);
    const std::optional<int> status = typist.WaitFor(10s);
    return status && *status == 0;
}

// Returns without waiting, so the caller can look at the window while the key is down.
e2e::ChildProcess KWinSession::Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held)
{
    std::vector<std::string> args;
    AddKeyArguments(args, keysym, mods, held);
    return StartTyping(args);
}

}  // namespace wl
