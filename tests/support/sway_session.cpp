// SPDX-License-Identifier: MIT
#include "sway_session.h"

#include "json.h"
#include "x_session.h"  // WaitUntil

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace wl {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::WaitUntil;

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

namespace {

// How long sway waits for a client to answer a configure before it goes on without it.
constexpr auto kTransactionTimeout = 200ms;

// The tests' sway: one output, floating windows for the program and the floor (so that
// they keep the size they ask for), a title bar drawn by sway, quick key repeat, and no
// key bindings, so that every key reaches the client. No Xwayland: sway would reserve
// the first free X display for it, and the X tests' servers take those numbers.
std::string SwayConfig(int scale, const std::string& extra)
{
    std::ostringstream c;
    c << "xwayland disable\n"
      << "output HEADLESS-1 resolution 1280x1024 position 0 0 scale " << scale << "\n"
      << "default_border normal\n"
      << "default_floating_border normal\n"
      << "for_window [app_id=\"org.ostrevan.Ostrevan\"] floating enable\n"
      << "for_window [app_id=\"org.ostrevan.Floor\"] floating enable\n"
      << "floating_minimum_size 1 x 1\n"
      << "floating_maximum_size -1 x -1\n"
      << "input type:keyboard repeat_delay 150\n"
      << "input type:keyboard repeat_rate 30\n"
      << extra;
    return c.str();
}

Rect RectOf(const Json& j) { return {j["x"].Int(), j["y"].Int(), j["width"].Int(), j["height"].Int()}; }

const Json* FindNode(const Json& node, const std::function<bool(const Json&)>& match)
{
    if (match(node))
        return &node;
    for (const char* list : {"nodes", "floating_nodes"})
        for (const Json& child : node[list].Items())
            if (const Json* found = FindNode(child, match))
                return found;
    return nullptr;
}

// The keysym of the modifier key and wtype's name of its modifier, for each bit.
struct ModifierKey {
    unsigned bit;
    const char* keysym;
    const char* modifier;
};
constexpr ModifierKey kModifierKeys[] = {
    {kCtrl, "Control_L", "ctrl"},      {kShift, "Shift_L", "shift"},      {kAlt, "Alt_L", "alt"},
    {kRightCtrl, "Control_R", "ctrl"}, {kRightShift, "Shift_R", "shift"}, {kRightAlt, "Alt_R", "alt"},
};

}  // namespace

std::string SwayUnavailableReason()
{
    for (const char* program : {"sway", "wtype", "grim"})
        if (!OnPath(program))
            return std::string(program) + " is not installed (Debian: sway, wtype, grim)";
    if (geteuid() == 0 && (!OnPath("setpriv") || !getpwnam("nobody")))
        return "running as root, with no setpriv or no user nobody to run sway as";
    return "";
}

SwaySession::SwaySession(const std::string& logDir, int scale, const std::string& extraConfig)
    : logDir_(logDir), scale_(scale)
{
    std::ofstream(runtimeDir_.Path() + "/config") << SwayConfig(scale, extraConfig);

    e2e::SpawnOptions o;
    o.argv = {"sway", "-c", runtimeDir_.Path() + "/config"};
    if (geteuid() == 0) {
        // sway will not run as root: as nobody, owning its runtime directory, killed
        // with the test should the test die first.
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(runtimeDir_.Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown((runtimeDir_.Path() + "/config").c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot give sway's runtime directory to the user nobody");
        o.argv.insert(o.argv.begin(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                       "--pdeathsig=KILL", "--"});
    }
    chmod(runtimeDir_.Path().c_str(), 0700);
    o.setEnv = {{"XDG_RUNTIME_DIR", runtimeDir_.Path()}, {"HOME", runtimeDir_.Path()}, {"WLR_BACKENDS", "headless"},
                 {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}};
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK"};
    o.outputPath = logDir_ + "/sway.log";
    sway_ = ChildProcess(o);
    WaitForSockets();

    // With no input devices the seat has no keyboard, and a client binds one only
    // when it appears: one virtual keyboard for the whole session, there from the start.
    e2e::SpawnOptions k;
    k.argv = {"wtype", "-s", "86400000"};
    k.setEnv = ClientEnvironment();
    k.unsetEnv = ClientUnsetEnvironment();
    k.outputPath = logDir_ + "/wtype.log";
    keyboard_ = ChildProcess(k);
    const bool hasKeyboard = WaitUntil(5s, [&] {
        const Json inputs = Json::Parse(Ipc(100, ""));
        for (const Json& input : inputs.Items())
            if (input["type"].String() == "keyboard")
                return true;
        return !keyboard_.Running();
    });
    if (!hasKeyboard || !keyboard_.Running())
        throw std::runtime_error("the virtual keyboard did not appear on sway's seat\n" + Log());
}

SwaySession::~SwaySession()
{
    keyboard_.Stop();
    sway_.Stop();
}

void SwaySession::WaitForSockets()
{
    const bool up = WaitUntil(10s, [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtimeDir_.Path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                waylandDisplay_ = name;
            if (name.rfind("sway-ipc.", 0) == 0)
                ipcPath_ = entry.path().string();
        }
        return (!waylandDisplay_.empty() && !ipcPath_.empty()) || !sway_.Running();
    });
    if (!up || !sway_.Running())
        throw std::runtime_error("sway did not come up: " +
                                 (sway_.Running() ? std::string("no sockets after 10 s")
                                                  : e2e::DescribeWaitStatus(*sway_.ExitStatus())) +
                                 "\n" + Log());
    // The output exists once sway answers with it.
    const bool output = WaitUntil(5s, [&] { return Ipc(3, "").find("HEADLESS-1") != std::string::npos; });
    if (!output)
        throw std::runtime_error("sway has no output HEADLESS-1\n" + Log());
}

std::vector<std::pair<std::string, std::string>> SwaySession::ClientEnvironment() const
{
    return {{"XDG_RUNTIME_DIR", runtimeDir_.Path()}, {"WAYLAND_DISPLAY", waylandDisplay_}};
}

std::string SwaySession::Log() const { return e2e::ReadFileText(logDir_ + "/sway.log"); }

std::string SwaySession::Ipc(std::uint32_t type, const std::string& payload)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, ipcPath_.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            close(fd);
        return "";
    }
    // "i3-ipc", the payload's length, the message type, the payload; the reply likewise.
    std::string message = "i3-ipc";
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    std::string reply;
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
        char buf[65536];
        std::size_t want = 14;
        ssize_t n;
        while (reply.size() < want && (n = read(fd, buf, sizeof buf)) > 0) {
            reply.append(buf, static_cast<std::size_t>(n));
            if (reply.size() >= 14) {
                std::uint32_t length;
                std::memcpy(&length, reply.data() + 6, sizeof length);
                want = 14 + length;
            }
        }
    }
    close(fd);
    return reply.size() >= 14 ? reply.substr(14) : "";
}

bool SwaySession::Command(const std::string& command, std::string* why)
{
    const std::string reply = Ipc(0, command);
    const bool ok = reply.find("\"success\": true") != std::string::npos ||
                    reply.find("\"success\":true") != std::string::npos;
    if (!ok && why)
        *why = reply.empty() ? "no reply from sway" : reply;
    return ok;
}

std::optional<View> SwaySession::FindView(const std::string& appId)
{
    const std::string text = Ipc(4, "");
    if (text.empty())
        return std::nullopt;
    const Json tree = Json::Parse(text);
    const Json* node = FindNode(tree, [&](const Json& n) { return n["app_id"].String() == appId; });
    if (!node)
        return std::nullopt;
    View v;
    v.pid = (*node)["pid"].Int();
    v.title = (*node)["name"].String();
    v.focused = (*node)["focused"].Bool();
    v.outer = RectOf((*node)["rect"]);
    const Rect inner = RectOf((*node)["window_rect"]);
    v.client = {v.outer.x + inner.x, v.outer.y + inner.y, inner.width, inner.height};
    v.titleBar = (*node)["deco_rect"]["height"].Int();
    return v;
}

std::optional<View> SwaySession::WaitForView(const std::string& appId, ChildProcess& client,
                                             std::chrono::milliseconds timeout)
{
    // Mapped, focused, and in the same place on two looks 50 ms apart: sway places a
    // new floating window once it knows its size, and again once it has its frame.
    std::optional<View> view, last;
    auto settled = [&] { return view && last && view->focused && view->client.width > 0 && view->client == last->client; };
    WaitUntil(timeout, [&] {
        last = view;
        view = FindView(appId);
        return settled() || !client.Running();
    }, 50ms);
    if (!client.Running() || !settled())
        return std::nullopt;
    return view;
}

std::optional<Picture> SwaySession::Grab(const Rect& rect, int outputScale)
{
    const int scale = outputScale > 0 ? outputScale : scale_;
    const std::string path = logDir_ + "/grab-" + std::to_string(++grabs_ % 2) + ".ppm";
    std::ostringstream geometry;
    geometry << rect.x << ',' << rect.y << ' ' << rect.width << 'x' << rect.height;
    e2e::SpawnOptions o;
    o.argv = {"grim", "-t", "ppm", "-s", std::to_string(scale), "-g", geometry.str(), path};
    o.setEnv = ClientEnvironment();
    o.unsetEnv = ClientUnsetEnvironment();
    o.outputPath = logDir_ + "/grim.log";
    ChildProcess grim(o);
    const std::optional<int> status = grim.WaitFor(10s);
    if (!status || *status != 0)
        return std::nullopt;
    std::optional<Picture> picture = ReadPpm(path);
    if (!picture || picture->width != rect.width * scale || picture->height != rect.height * scale)
        return std::nullopt;
    return picture;
}

bool SwaySession::ResizeClient(const std::string& appId, int width, int height, std::chrono::milliseconds timeout)
{
    // "resize set" sizes the container: the border and the title bar are added to what
    // the client should get, and what it then shows corrects the guess once.
    std::optional<View> view = FindView(appId);
    if (!view)
        return false;
    int extraW = view->outer.width - view->client.width;
    int extraH = view->outer.height - view->client.height + view->titleBar;
    const std::string criteria = "[app_id=\"" + appId + "\"] ";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Command(criteria + "resize set " + std::to_string(width + extraW) + " " + std::to_string(height + extraH)))
            return false;
        WaitUntil(timeout / 3, [&] {
            view = FindView(appId);
            return view && view->client.width == width && view->client.height == height;
        });
        if (!view)
            return false;
        if (view->client.width == width && view->client.height == height) {
            // sway reports the size it asked for at once, but holds a configure back while
            // the client has not yet answered an earlier one (for up to its 200 ms
            // transaction timeout). Keys typed before that configure goes out reach the
            // client ahead of it, at the old width; after this wait every configure
            // asked for has been sent, so the next key comes after it.
            std::this_thread::sleep_for(kTransactionTimeout + 50ms);
            return true;
        }
        extraW += width - view->client.width;
        extraH += height - view->client.height;
    }
    return false;
}

void SwaySession::AddKeyArguments(std::vector<std::string>& argv, const std::string& keysym, unsigned mods,
                                  std::chrono::milliseconds held)
{
    for (const ModifierKey& m : kModifierKeys)
        if (mods & m.bit)
            argv.insert(argv.end(), {"-P", m.keysym, "-M", m.modifier});
    if (held.count() > 0)
        argv.insert(argv.end(), {"-P", keysym, "-s", std::to_string(held.count()), "-p", keysym});
    else
        argv.insert(argv.end(), {"-k", keysym});
    for (auto m = std::rbegin(kModifierKeys); m != std::rend(kModifierKeys); ++m)
        if (mods & m->bit)
            argv.insert(argv.end(), {"-m", m->modifier, "-p", m->keysym});
}

bool SwaySession::Type(const std::vector<std::pair<std::string, unsigned>>& keys)
{
    std::vector<std::string> argv = {"wtype"};
    for (const auto& [keysym, mods] : keys)
        AddKeyArguments(argv, keysym, mods, 0ms);
    ChildProcess typist = StartTyping(argv);
    const std::optional<int> status = typist.WaitFor(10s);
    return status && *status == 0;
}

ChildProcess SwaySession::Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held)
{
    std::vector<std::string> argv = {"wtype"};
    AddKeyArguments(argv, keysym, mods, held);
    return StartTyping(argv);
}

ChildProcess SwaySession::Wtype(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartTyping(argv);
}

ChildProcess SwaySession::StartTyping(std::vector<std::string> argv)
{
    e2e::SpawnOptions o;
    o.argv = std::move(argv);
    o.setEnv = ClientEnvironment();
    o.unsetEnv = ClientUnsetEnvironment();
    o.outputPath = logDir_ + "/wtype-keys.log";
    return ChildProcess(o);
}

std::optional<Picture> ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        return std::nullopt;
    in.get();  // the one whitespace byte before the pixels
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    Picture p(width, height, 0);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<model::Rgb>(bytes[3 * i]) << 16 | static_cast<model::Rgb>(bytes[3 * i + 1]) << 8 |
                      bytes[3 * i + 2];
    return p;
}

}  // namespace wl
