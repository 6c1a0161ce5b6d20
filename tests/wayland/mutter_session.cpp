// SPDX-License-Identifier: MIT
#include "mutter_session.h"

#include "kwin_session.h"      // EvdevCode
#include "x_session.h"  // WaitUntil

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace wl {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs a headless mutter with its own PipeWire and works it as a user would, over D-Bus. The
// constructor writes the settings, starts the programs in the order they depend on each other, and
// opens two things: a remote desktop session for keys and pointer, and a screen cast for pixels.
// Key and Drag send their events through the first; Screenshot reads one frame of the second from
// the PipeWire node that StartCast stored. A change of scale ends the cast, so SetScale starts a
// new one.
constexpr const char* kSocket = "ostrevan-mutter";
// This name and the next serve both as bus name and as interface name in the calls below.
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";

// GNOME's bindings that take arrows with Ctrl and Alt: Ctrl+Alt+arrow switches to a
// workspace, Ctrl+Shift+Alt+arrow moves the window there. Cleared, they leave every
// key the program uses to the program.
constexpr const char* kWorkspaceBindings[] = {
    "switch-to-workspace-left", "switch-to-workspace-right", "switch-to-workspace-up", "switch-to-workspace-down",
    "move-to-workspace-left",   "move-to-workspace-right",   "move-to-workspace-up",   "move-to-workspace-down",
};

struct ModifierKey {
    unsigned bit;
    const char* keysym;
};
// Listed in the order of pressing; Hold releases in the reverse order.
constexpr ModifierKey kModifierKeys[] = {
    {kCtrl, "Control_L"},      {kShift, "Shift_L"},      {kAlt, "Alt_L"},
    {kRightCtrl, "Control_R"}, {kRightShift, "Shift_R"}, {kRightAlt, "Alt_R"}, {kSuper, "Super_L"},
};

// The path points into the message, so it is copied out while the reply still exists. A failed
// call or a reply of another type gives an empty string, which lets the constructor and StartCast
// chain calls and test the result.
std::string ObjectPathOf(const Message& reply)
{
    const char* path = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        return "";
    return path;
}

}  // namespace

// Covers the helpers as well as mutter itself: gdbus is needed by SetScale and gst-launch-1.0 by
// Screenshot.
std::string MutterUnavailableReason()
{
    for (const char* program : {"mutter", "dbus-daemon", "gdbus", "pipewire", "wireplumber", "gst-launch-1.0"})
        if (!OnPath(program))
            return std::string(program) + " is not installed (Debian: mutter, dbus-daemon, libglib2.0-bin, pipewire, "
                                          "wireplumber, gstreamer1.0-tools)";
    return "";
}

// The steps build on each other: settings before mutter reads them, PipeWire before the programs
// that connect to it, mutter before the bus calls, and the input session before the first key. A
// failure throws; the destructor then does not run, and the members already made are destroyed in
// reverse order.
MutterSession::MutterSession(const std::string& logDir, bool gnomeBindings, bool fractional)
    : home_("mutter", "mutter"), dir_(home_.Path()), logDir_(logDir), runtimeDir_(home_.RuntimeDir())
{
    if (fractional) {
        // 1200x900 divides evenly at the fractional scales: 960x720 at 1.25 and 800x600 at 1.5.
        width_ = 1200;
        height_ = 900;
    }
    // An ofstream does not create folders; without this the settings would silently go nowhere.
    fs::create_directories(dir_ + "/home/.config/glib-2.0/settings");
    std::ofstream settings(dir_ + "/home/.config/glib-2.0/settings/keyfile");
    if (!gnomeBindings) {
        settings << "[org/gnome/desktop/wm/keybindings]\n";
        // The type prefix is required by GVariant's text form, because a bare empty list does not
        // say what its elements are.
        for (const char* binding : kWorkspaceBindings)
            settings << binding << "=@as []\n";
    }
    // mutter offers fractional scales on Wayland only with this feature switched on.
    if (fractional)
        settings << "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n";
    // Closing flushes the file, so the settings are complete on disk before mutter starts and
    // reads them.
    settings.close();

    environment_ = home_.Environment();
    // Makes GSettings read the key file written above instead of the desktop's dconf database. The
    // environment is kept as a member because Screenshot and SetScale run their tools in it too.
    environment_.emplace_back("GSETTINGS_BACKEND", "keyfile");
    // Inherited values would tie the programs to the desktop the tests are started from;
    // PIPEWIRE_REMOTE, for one, names a different PipeWire to connect to.
    const std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE",
                                            "XDG_CURRENT_DESKTOP", "PIPEWIRE_REMOTE"};
    auto start = [&](std::vector<std::string> argv, const std::string& log) {
        e2e::SpawnOptions o;
        o.argv = std::move(argv);
        o.setEnv = environment_;
        o.unsetEnv = unset;
        o.outputPath = logDir_ + "/" + log;
        return e2e::ChildProcess(o);
    };
    pipewire_ = start({"pipewire"}, "pipewire.log");
    struct stat st{};
    // The wait ends when the socket appears or when PipeWire dies, so whether it still runs is
    // asked again afterwards.
    if (!e2e::WaitUntil(5s, [&] { return stat((runtimeDir_ + "/pipewire-0").c_str(), &st) == 0 || !pipewire_.Running(); }) ||
        !pipewire_.Running())
        throw std::runtime_error("PipeWire did not come up: " + e2e::ReadFileText(logDir_ + "/pipewire.log"));
    // PipeWire leaves the linking of streams to a session manager; without one, the reader in
    // Screenshot would not be connected to mutter's stream.
    wireplumber_ = start({"wireplumber"}, "wireplumber.log");
    // The virtual monitor is the output that the rest of the code addresses by the connector name
    // Meta-0.
    mutter_ = start({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                     std::to_string(width_) + "x" + std::to_string(height_),
                     "--wayland-display", kSocket},
                    "mutter.log");
    client_ = std::make_unique<BusClient>(home_.BusAddress());
    std::string why;
    // Ready means three things, tested in turn: the Wayland socket exists, and the screen cast and
    // remote desktop services both answer. A mutter that has exited ends the wait early and is
    // told apart below.
    const bool up = e2e::WaitUntil(20s, [&] {
        if (!mutter_.Running())
            return true;
        return stat((runtimeDir_ + "/" + kSocket).c_str(), &st) == 0 &&
               client_->Call(kScreenCast, "/org/gnome/Mutter/ScreenCast", "org.freedesktop.DBus.Peer", "Ping", nullptr,
                             &why, 1s) &&
               client_->Call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", "org.freedesktop.DBus.Peer", "Ping",
                             nullptr, &why, 1s);
    }, 50ms);
    if (!up || !mutter_.Running())
        throw std::runtime_error("mutter did not come up: " +
                                 (mutter_.Running() ? "no socket or D-Bus after 20 s (" + why + ")"
                                                    : e2e::DescribeWaitStatus(*mutter_.ExitStatus())) +
                                 "\n" + Log());

    // Keys and the pointer: a remote desktop session, with a screen cast of the monitor
    // of its own, on whose stream the pointer's places are given.
    remoteDesktop_ = ObjectPathOf(
        client_->Call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", nullptr, &why));
    Message id = remoteDesktop_.empty()
                     ? nullptr
                     : client_->Call(kRemoteDesktop, remoteDesktop_.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                     [](DBusMessageIter& args) {
                                         const char* iface = "org.gnome.Mutter.RemoteDesktop.Session";
                                         const char* name = "SessionId";
                                         dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &iface);
                                         dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
                                     }, &why);
    std::string sessionId;
    if (id) {
        DBusMessageIter args, variant;
        dbus_message_iter_init(id.get(), &args);
        // Properties.Get wraps its answer in a variant, so the string lies one level down.
        dbus_message_iter_recurse(&args, &variant);
        const char* text = nullptr;
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING)
            dbus_message_iter_get_basic(&variant, &text);
        // The text belongs to the reply, so it is copied. A value that is not a string leaves the
        // pointer null and the id empty.
        sessionId = text ? text : "";
    }
    const std::string linked =
        sessionId.empty() ? ""
                          : ObjectPathOf(client_->Call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                                                       "CreateSession", [&](DBusMessageIter& args) {
                                                           AppendDict(args, [&](DBusMessageIter& dict) {
                                                               // This option ties the cast to the remote desktop
                                                               // session, which is what lets pointer positions
                                                               // refer to its stream.
                                                               AppendString(dict, "remote-desktop-session-id",
                                                                            sessionId.c_str());
                                                           });
                                                       }, &why));
    pointerStream_ =
        linked.empty() ? "" : ObjectPathOf(client_->Call(kScreenCast, linked.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                                                         "RecordMonitor", [](DBusMessageIter& args) {
                                                             const char* connector = "Meta-0";
                                                             dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &connector);
                                                             AppendDict(args, nullptr);
                                                         }, &why));
    // Starting the remote desktop session starts the linked cast along with it, so that cast gets
    // no Start call of its own.
    if (pointerStream_.empty() ||
        !client_->Call(kRemoteDesktop, remoteDesktop_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start",
                       nullptr, &why))
        throw std::runtime_error("mutter's remote desktop session did not start: " + why);
    // The seat gains its keyboard with the first key event, of which a client sees only
    // the release: a Shift tap comes first.
    const std::uint32_t shift = EvdevCode("Shift_L");
    // A code of 0 from EvdevCode also ends up here, because Key refuses it.
    if (!Key(shift, true) || !Key(shift, false))
        throw std::runtime_error("mutter took no key from its remote desktop session");

    // Separate from the pointer's cast, so that SetScale can replace this one alone.
    StartCast();
}

// Pixels: a screen cast of the monitor, and its PipeWire node. mutter ends a cast when
// its monitor is configured anew.
void MutterSession::StartCast()
{
    std::string why;
    // On the first call there is no cast yet. On later ones the result is ignored, since mutter
    // may have ended the old cast already.
    if (!cast_.empty())
        client_->Call(kScreenCast, cast_.c_str(), "org.gnome.Mutter.ScreenCast.Session", "Stop", nullptr, &why);
    const std::string cast = ObjectPathOf(client_->Call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                                                        "CreateSession",
                                                        [](DBusMessageIter& args) { AppendDict(args, nullptr); }, &why));
    const std::string stream =
        cast.empty() ? "" : ObjectPathOf(client_->Call(kScreenCast, cast.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                                                       "RecordMonitor", [](DBusMessageIter& args) {
                                                           const char* connector = "Meta-0";
                                                           dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &connector);
                                                           AppendDict(args, nullptr);
                                                       }, &why));
    if (stream.empty())
        throw std::runtime_error("mutter's screen cast did not start: " + why);
    // Subscribed before Start, because the signal may come as soon as the cast starts and would
    // otherwise be missed. The path limits the match to this stream.
    client_->Listen("type='signal',interface='org.gnome.Mutter.ScreenCast.Stream',path='" + stream + "'");
    if (!client_->Call(kScreenCast, cast.c_str(), "org.gnome.Mutter.ScreenCast.Session", "Start", nullptr, &why))
        throw std::runtime_error("mutter's screen cast did not start: " + why);
    const Message added = client_->WaitForSignal("PipeWireStreamAdded", 10s);
    dbus_uint32_t node = 0;
    // The signal's argument is the PipeWire node id by which Screenshot finds the stream.
    if (!added || !dbus_message_get_args(added.get(), nullptr, DBUS_TYPE_UINT32, &node, DBUS_TYPE_INVALID))
        throw std::runtime_error("mutter's screen cast gave no PipeWire stream\n" + Log());
    // Both members change only once everything has succeeded; an exception above leaves the former
    // values.
    node_ = node;
    cast_ = cast;
}

// Stops in the reverse of the starting order, so a program does not lose the service it uses while
// it still runs. The bus belongs to home_ and outlasts them all.
MutterSession::~MutterSession()
{
    client_.reset();
    mutter_.Stop();
    wireplumber_.Stop();
    pipewire_.Stop();
}

std::vector<std::pair<std::string, std::string>> MutterSession::ClientEnvironment() const
{
    return {{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", kSocket}};
}

std::string MutterSession::Log() const { return e2e::ReadFileText(logDir_ + "/mutter.log"); }

// Lets a GStreamer pipeline write the raw pixels to a file and learns their size from its log,
// since the file has no header. The result is in the stream's pixels.
std::optional<model::Picture> MutterSession::Screenshot()
{
    // One frame as packed RGB, at whatever size the stream has (gst-launch -v names it).
    const std::string path = logDir_ + "/shot-" + std::to_string(++shots_ % 2) + ".rgb";
    e2e::SpawnOptions o;
    // The pipeline ends by itself after one buffer, and videoconvert turns whatever format mutter
    // sends into RGB.
    o.argv = {"gst-launch-1.0", "-v", "pipewiresrc", "path=" + std::to_string(node_), "num-buffers=1", "!",
              "videoconvert", "!", "video/x-raw,format=RGB", "!", "filesink", "location=" + path};
    o.setEnv = environment_;
    o.outputPath = logDir_ + "/gst.log";
    e2e::ChildProcess gst(o);
    const std::optional<int> status = gst.WaitFor(10s);
    if (!status || *status != 0)
        return std::nullopt;
    const std::string log = e2e::ReadFileText(logDir_ + "/gst.log");
    // The caps may be printed more than once; the last mention of the sink's is used, and the
    // sizes are looked for from there on.
    const std::size_t caps = log.rfind("GstFileSink:filesink0.GstPad:sink: caps");
    const std::size_t w = log.find("width=(int)", caps), h = log.find("height=(int)", caps);
    if (caps == std::string::npos || w == std::string::npos || h == std::string::npos)
        return std::nullopt;
    // 11 and 12 are the lengths of "width=(int)" and "height=(int)"; atoi stops at the first
    // character after the digits.
    const int width = std::atoi(log.c_str() + w + 11), height = std::atoi(log.c_str() + h + 12);
    const std::string bytes = e2e::ReadFileText(path);
    // Rounds three bytes a pixel up to a multiple of 4. A width of 1200 gives 3600 as it is; 801
    // gives 2403, rounded to 2404.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;  // rows of whole words
    // The size has to match exactly, which catches both a truncated file and a wrong guess about
    // the padding.
    if (width <= 0 || height <= 0 || bytes.size() != stride * static_cast<std::size_t>(height))
        return std::nullopt;
    model::Picture p(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            // The casts to unsigned char matter where char is signed: a byte of 0xFF would
            // otherwise widen to a negative number and spill into the other channels. Bytes 12 34
            // 56 become 0x123456.
            p.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<model::Rgb>(static_cast<unsigned char>(bytes[at])) << 16 |
                static_cast<model::Rgb>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                static_cast<unsigned char>(bytes[at + 2]);
        }
    return p;
}

// Works by calling gdbus twice and cutting what it needs out of the printed text. Success includes
// a new screen cast, so Screenshot can be used straight after.
bool MutterSession::SetScale(const std::string& scale, std::string* why)
{
    // The current state gives the serial and the monitor's mode; the new configuration
    // is the one monitor at that mode and the scale, for as long as mutter runs.
    auto gdbus = [&](const std::vector<std::string>& call, std::string& out) {
        e2e::SpawnOptions o;
        o.argv = {"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                  "/org/gnome/Mutter/DisplayConfig", "--method"};
        o.argv.insert(o.argv.end(), call.begin(), call.end());
        o.setEnv = environment_;
        o.outputPath = logDir_ + "/gdbus.log";
        e2e::ChildProcess p(o);
        const std::optional<int> status = p.WaitFor(10s);
        // Read on failure as well, because the log then holds gdbus's error text for the caller's
        // message.
        out = e2e::ReadFileText(logDir_ + "/gdbus.log");
        return status && *status == 0;
    };
    std::string state;
    if (!gdbus({"org.gnome.Mutter.DisplayConfig.GetCurrentState"}, state)) {
        *why = "GetCurrentState failed: " + state;
        return false;
    }
    // "(uint32 SERIAL, [(('Meta-0', ...), [('MODE', ..."
    const std::size_t serialAt = state.find("uint32 ");
    const std::size_t monitors = state.find("[((");
    // Searched from the monitor list onwards, so that the match is the first monitor's first mode.
    const std::size_t modeAt = monitors == std::string::npos ? monitors : state.find("[('", monitors);
    if (serialAt == std::string::npos || modeAt == std::string::npos) {
        *why = "no serial or mode in " + state;
        return false;
    }
    // Skips the 7 characters of "uint32 " and reads digits up to the comma, so "uint32 5, [(("
    // gives 5.
    const std::string serial = std::to_string(std::stoul(state.substr(serialAt + 7)));
    const std::string mode = state.substr(modeAt + 3, state.find('\'', modeAt + 3) - modeAt - 3);
    std::string reply;
    // The 1 asks for a temporary configuration. The one logical monitor lies at 0, 0 with the
    // given scale, no transform, and is the primary one; the typed empty dictionaries stand for no
    // further properties.
    if (!gdbus({"org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial, "1",
                "[(0, 0, " + scale + ", 0, true, [('Meta-0', '" + mode + "', @a{sv} {})])]", "@a{sv} {}"},
               reply)) {
        *why = "ApplyMonitorsConfig failed with the mode " + mode + ": " + reply;
        return false;
    }
    try {
        // Applying the configuration ended the old cast, so its node is of no more use. A failure
        // here is reported through why like the others, not thrown.
        StartCast();
    } catch (const std::runtime_error& e) {
        *why = e.what();
        return false;
    }
    return true;
}

// The start is given in the coordinates of the pointer's stream, and dx and dy are the whole
// distance. The calls wait for mutter's answer, so the events go out in order.
bool MutterSession::Drag(int fromX, int fromY, int dx, int dy)
{
    std::string why;
    auto moveTo = [&](double x, double y) {
        return client_->Call(kRemoteDesktop, remoteDesktop_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                             "NotifyPointerMotionAbsolute", [&](DBusMessageIter& args) {
                                 const char* stream = pointerStream_.c_str();
                                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &stream);
                                 dbus_message_iter_append_basic(&args, DBUS_TYPE_DOUBLE, &x);
                                 dbus_message_iter_append_basic(&args, DBUS_TYPE_DOUBLE, &y);
                             }, &why) != nullptr;
    };
    auto button = [&](bool pressed) {
        return client_->Call(kRemoteDesktop, remoteDesktop_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                             "NotifyPointerButton", [&](DBusMessageIter& args) {
                                 const dbus_int32_t left = 272;  // BTN_LEFT
                                 // libdbus reads a four-byte dbus_bool_t through the pointer, so a
                                 // C++ bool must not be passed directly.
                                 const dbus_bool_t p = pressed;
                                 dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &left);
                                 dbus_message_iter_append_basic(&args, DBUS_TYPE_BOOLEAN, &p);
                             }, &why) != nullptr;
    };
    // In steps, as a hand moves, each given time to arrive.
    bool ok = moveTo(fromX, fromY);
    std::this_thread::sleep_for(100ms);
    ok = ok && button(true);
    std::this_thread::sleep_for(100ms);
    for (int step = 1; ok && step <= 10; ++step) {
        // Dividing by 10.0 keeps fractions of a pixel. From 100 with a dx of 50 the steps go to
        // 105, 110 and so on up to exactly 150.
        ok = moveTo(fromX + dx * step / 10.0, fromY + dy * step / 10.0);
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(100ms);
    // The call stands before the test, so the button is released even when a step failed;
    // otherwise it would stay pressed for what follows.
    ok = button(false) && ok;
    // The pointer out of the way of the pictures.
    return moveTo(width_ - 1, height_ - 1) && ok;
}

// Takes evdev codes as EvdevCode gives them. Its 0 for an unknown keysym is refused without a
// call, so the failure reaches the caller as false.
bool MutterSession::Key(std::uint32_t code, bool pressed)
{
    std::string why;
    return code != 0 &&
           client_->Call(kRemoteDesktop, remoteDesktop_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                         "NotifyKeyboardKeycode", [&](DBusMessageIter& args) {
                             const dbus_uint32_t c = code;
                             const dbus_bool_t p = pressed;
                             dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &c);
                             dbus_message_iter_append_basic(&args, DBUS_TYPE_BOOLEAN, &p);
                         }, &why) != nullptr;
}

// The codes come in the table's order, whatever order the caller combined the bits in.
std::vector<std::uint32_t> MutterSession::ModifierCodes(unsigned mods) const
{
    std::vector<std::uint32_t> codes;
    for (const ModifierKey& m : kModifierKeys)
        if (mods & m.bit)
            codes.push_back(EvdevCode(m.keysym));
    return codes;
}

// Stops at the first key that fails; the keys before it have been typed by then.
bool MutterSession::Type(const std::vector<std::pair<std::string, unsigned>>& keys)
{
    for (const auto& [keysym, mods] : keys)
        if (!Hold(keysym, mods, 0ms))
            return false;
    return true;
}

// Blocks the calling thread for the holding time. Ctrl+Shift+a presses 29, 42, 30 and releases 30,
// 42, 29.
bool MutterSession::Hold(const std::string& keysym, unsigned mods, std::chrono::milliseconds held)
{
    const std::uint32_t code = EvdevCode(keysym);
    const std::vector<std::uint32_t> modifiers = ModifierCodes(mods);
    bool ok = code != 0;
    // After a failure no further key is pressed.
    for (std::uint32_t m : modifiers)
        ok = ok && Key(m, true);
    ok = ok && Key(code, true);
    if (held.count() > 0)
        std::this_thread::sleep_for(held);
    // Releases are sent even after a failed press, so that no key or modifier stays down and
    // changes the meaning of later input.
    ok = Key(code, false) && ok;
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        ok = Key(*m, false) && ok;
    return ok;
}

}  // namespace wl
