// SPDX-License-Identifier: MIT
#include "weston_session.h"

#include "sway_session.h"  // OnPath, ReadPpm
#include "x_session.h"  // WaitUntil

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace wl {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Used three ways that must agree: weston's --socket, the file the constructor waits for in the
// runtime directory, and the clients' WAYLAND_DISPLAY.
constexpr const char* kSocket = "ostrevan-weston";

// Runs a tool that talks to weston and waits for it; true if it ended with status 0.
bool RunClient(const WestonSession& weston, std::vector<std::string> argv, const std::string& output)
{
    e2e::SpawnOptions o;
    o.argv = std::move(argv);
    o.setEnv = weston.ClientEnvironment();
    // WAYLAND_SOCKET would take precedence over WAYLAND_DISPLAY and lead the tool to another
    // connection.
    o.unsetEnv = {"DISPLAY", "WAYLAND_SOCKET"};
    o.outputPath = output;
    e2e::ChildProcess tool(o);
    const std::optional<int> status = tool.WaitFor(10s);
    // No status within the 10 seconds counts as failure, like a non-zero one.
    return status && *status == 0;
}

}  // namespace

std::string WestonUnavailableReason()
{
    // The first program missing is the one named. Views needs weston-debug; Screenshot needs
    // weston-screenshooter and convert.
    for (const char* program : {"weston", "weston-screenshooter", "weston-debug", "convert"})
        if (!OnPath(program))
            return std::string(program) + " is not installed (Debian: weston, imagemagick)";
    return "";
}

WestonSession::WestonSession(const std::string& logDir, const std::string& xDisplay) : logDir_(logDir)
{
    // The XDG rules want a runtime directory that only its owner can enter.
    chmod(runtimeDir_.Path().c_str(), 0700);
    e2e::SpawnOptions o;
    // Without pixman the headless backend draws nothing; without --debug there are no
    // screenshots and no scene graph. No idle timeout, so the output never blanks.
    o.argv = {"weston", xDisplay.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
              std::string("--socket=") + kSocket, "--width=1024", "--height=768", "--use-pixman", "--debug",
              "--idle-time=0"};
    o.setEnv = {{"XDG_RUNTIME_DIR", runtimeDir_.Path()}};
    o.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
    // An empty xDisplay means the headless backend, which gets no DISPLAY at all; otherwise weston
    // opens as a window on that X server.
    if (xDisplay.empty())
        o.unsetEnv.push_back("DISPLAY");
    else
        o.setEnv.emplace_back("DISPLAY", xDisplay);
    o.outputPath = logDir_ + "/weston.log";
    weston_ = e2e::ChildProcess(o);
    // The wait also ends when weston dies, so that a failed start is noticed at once. Being up
    // therefore does not prove it is running, which is why that is asked again below.
    const bool up = e2e::WaitUntil(10s, [&] {
        return fs::exists(runtimeDir_.Path() + "/" + kSocket) || !weston_.Running();
    });
    // The shell's panel is the sign that weston has finished starting.
    const bool shell = up && weston_.Running() && e2e::WaitUntil(10s, [&] {
        for (const WestonView& v : Views())
            if (v.role == "(null)" && v.width > 0)
                return true;
        return !weston_.Running();
    });
    if (!shell || !weston_.Running())
        throw std::runtime_error("weston did not come up\n" + Log());
}

WestonSession::~WestonSession()
{
    // This runs before any member is destroyed, so the runtime directory still stands while weston
    // is stopped.
    weston_.Stop();
}

std::vector<std::pair<std::string, std::string>> WestonSession::ClientEnvironment() const
{
    return {{"XDG_RUNTIME_DIR", runtimeDir_.Path()}, {"WAYLAND_DISPLAY", kSocket}};
}

std::string WestonSession::Log() const { return e2e::ReadFileText(logDir_ + "/weston.log"); }

std::vector<WestonView> WestonSession::Views()
{
    const std::string path = logDir_ + "/scene-graph.txt";
    std::vector<WestonView> views;
    // A failed dump looks the same as no views. Callers poll, so they simply try again.
    if (!RunClient(*this, {"weston-debug", "scene-graph"}, path))
        return views;
    // "View 0 (role xdg_toplevel, PID 12, surface ID 9, top-level window 'T' of ID, 0x...):"
    // then, a line later, "position: (x0, y0) -> (x1, y1)".
    static const std::regex view(R"(View \d+ \(role ([^,]+), PID (\d+)(?:.*top-level window '(.*)' of ([^,]*),)?)");
    static const std::regex position(R"(position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))");
    std::istringstream lines(e2e::ReadFileText(path));
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, view)) {
            // The values go in as role, title, app id, PID, which is not the order of the groups.
            views.push_back({m[1], m[3], m[4], std::stoi(m[2])});
        } else if (!views.empty() && std::regex_search(line, m, position)) {
            WestonView& v = views.back();
            v.x = std::stoi(m[1]);
            v.y = std::stoi(m[2]);
            v.width = std::stoi(m[3]) - v.x;
            v.height = std::stoi(m[4]) - v.y;
        }
    }
    return views;
}

std::optional<WestonView> WestonSession::WaitForToplevel(const std::string& appId, e2e::ChildProcess& client,
                                                         std::chrono::milliseconds timeout)
{
    std::optional<WestonView> found;
    e2e::WaitUntil(timeout, [&] {
        // Each look runs weston-debug afresh. A toplevel without a width yet does not count, and
        // of several matches the last one wins.
        for (const WestonView& v : Views())
            if (v.role == "xdg_toplevel" && v.appId == appId && v.width > 0)
                found = v;
        return found || !client.Running();
    }, 50ms);
    // A client that has ended yields nothing, even if its window was seen just before.
    return client.Running() ? found : std::nullopt;
}

std::optional<model::Picture> WestonSession::Screenshot()
{
    // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
    const std::string dir = logDir_ + "/shot-" + std::to_string(++shots_);
    // Each shot has a folder of its own, so the PNG found there is this shot's and its
    // time-stamped name need not be known.
    fs::create_directories(dir);
    // The folder is passed as $0 rather than pasted into the script, so spaces in it do no harm.
    // With exec the tool replaces the shell, and the wait and the status are the tool's own.
    if (!RunClient(*this, {"/bin/sh", "-c", "cd \"$0\" && exec weston-screenshooter", dir}, logDir_ + "/shooter.log"))
        return std::nullopt;
    std::string png;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png")
            png = entry.path().string();
    if (png.empty())
        return std::nullopt;
    const std::string ppm = dir + "/shot.ppm";
    // PPM has no alpha channel and ReadPpm knows only PPM, so the PNG is converted. No compositor
    // is involved; RunClient serves for its time limit and status check.
    if (!RunClient(*this, {"convert", png, "-alpha", "off", "ppm:" + ppm}, logDir_ + "/convert.log"))
        return std::nullopt;
    return ReadPpm(ppm);
}

// Copies the rectangle pixel by pixel without clipping, so it must lie wholly inside the picture.
model::Picture Crop(const model::Picture& picture, int x, int y, int width, int height)
{
    model::Picture out(width, height, 0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            out.At(col, row) = picture.At(x + col, y + row);
    return out;
}

}  // namespace wl
