// SPDX-License-Identifier: MIT
// The program against what a launcher, a compositor or the system may hand it that no
// ordinary session does: a WAYLAND_SOCKET that is no socket, a compositor that never
// answers, a Wayland library that lacks a function, a keymap whose claimed size is
// beyond its file and a close before the first configure (sent by the tests' own tiny
// compositor, tiny_compositor.h). Each must end in one clear line on stderr, or none at
// all, and never in a signal or a wait without end.
#include "program_on_sway.h"  // OSTREVAN_SKIP_WITHOUT
#include "tiny_compositor.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "silent_peer.h"
#include "x_session.h"  // WaitUntil

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

namespace wl {
namespace {

using namespace std::chrono_literals;

e2e::ChildProcess StartProgram(const std::string& dir, std::vector<std::pair<std::string, std::string>> env,
                               std::vector<std::string> unset, int passFd = -1)
{
    e2e::SpawnOptions o;
    o.argv = {"/bin/sh", "-c", std::string("exec ") + std::getenv("OSTREVAN_E2E_COMMAND")};
    o.setEnv = std::move(env);
    o.unsetEnv = std::move(unset);
    o.outputPath = dir + "/program.out";
    o.errorPath = dir + "/program.err";
    o.passFd = passFd;
    return e2e::ChildProcess(o);
}

// A socket pair whose far end goes to the program and whose near end the test holds
// and never writes to: a peer that took the connection and does not answer.
struct SilentPeer {
    int near = -1, far = -1;
    SilentPeer()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~SilentPeer()
    {
        if (near >= 0)
            close(near);
        if (far >= 0)
            close(far);
    }
};

// The program's stderr once it has ended, which it must have done within the time
// given, with status 1 and one line.
std::string OneLineAndStatusOne(e2e::ChildProcess& program, const std::string& dir, std::chrono::seconds within)
{
    const std::optional<int> status = program.WaitFor(within);
    const std::string err = e2e::ReadFileText(dir + "/program.err");
    if (!status) {
        ADD_FAILURE() << "the program did not end within " << within.count() << " s: " << err;
        return err;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "the program " << e2e::DescribeWaitStatus(*status);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    return err;
}

// What a launcher may put in WAYLAND_SOCKET: the line names the variable and its value
// and says what is wrong with the value, and neither a display name that was never
// tried nor "Success". A number too large for a file descriptor is not cut down to
// one (4294967299 would be 3, which the test holds open as a socket), and a file
// descriptor that is open but no socket is no connection.
TEST(ProgramGivenABadWaylandSocket, SaysWhatIsWrongWithTheValueOnOneLine)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    struct Case {
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"99", "file descriptor 99 is not open"},
        {"abc", "that is no file descriptor number"},
        {"3x", "that is no file descriptor number"},
        {"-3", "that is no file descriptor number"},
        {"", "it is empty, where a file descriptor number belongs"},
        {"4294967299", "that number is too large for a file descriptor"},
        {"0", "file descriptor 0 is not a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("WAYLAND_SOCKET=\"") + c.value + "\"");
        const e2e::ScratchDir dir;
        SilentPeer peer;
        e2e::ChildProcess program =
            StartProgram(dir.Path(), {{"WAYLAND_SOCKET", c.value}}, {"WAYLAND_DISPLAY", "DISPLAY"}, peer.far);
        const std::string err = OneLineAndStatusOne(program, dir.Path(), 10s);
        EXPECT_NE(err.find(std::string("WAYLAND_SOCKET=\"") + c.value + "\": " + c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << "the X server was not tried: " << err;
        for (const char* wrong : {"wayland-0", "wayland-1", "Success", "WAYLAND_DISPLAY is not set", "lost the connection",
                                  "error:"})
            EXPECT_EQ(err.find(wrong), std::string::npos) << "says \"" << wrong << "\": " << err;
    }
}

// An empty WAYLAND_DISPLAY names no compositor, and the line says it is empty rather
// than unset.
TEST(ProgramGivenAnEmptyWaylandDisplay, SaysItIsEmpty)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir dir;
    e2e::ChildProcess program = StartProgram(dir.Path(), {{"WAYLAND_DISPLAY", ""}}, {"WAYLAND_SOCKET", "DISPLAY"});
    const std::string err = OneLineAndStatusOne(program, dir.Path(), 10s);
    EXPECT_NE(err.find("WAYLAND_DISPLAY is empty and WAYLAND_SOCKET is not set; "), std::string::npos) << err;
    EXPECT_EQ(err.find("neither"), std::string::npos) << err;
}

// A compositor that accepts the connection and never says a word, reached by name or
// handed over in WAYLAND_SOCKET: the program gives up after its bound with one line
// that names it, having tried the X server too; if the X server is as silent, the one
// line names both.
TEST(ProgramGivenASilentCompositor, GivesUpWithOneLineNamingIt)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const std::string silent = " accepted the connection but did not answer in 5 s";
    const struct {
        const char* name;
        bool byName;
        bool silentX;
    } cases[] = {
        {"by WAYLAND_DISPLAY, no DISPLAY", true, false},
        {"by WAYLAND_SOCKET, no DISPLAY", false, false},
        {"by WAYLAND_DISPLAY, a silent X server", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::ScratchDir dir;
        const e2e::SilentListener compositor(dir.Path() + "/wayland-9");
        SilentPeer peer;
        std::optional<e2e::SilentXDisplay> x;
        if (c.silentX)
            x.emplace();
        std::vector<std::pair<std::string, std::string>> env = {{"XDG_RUNTIME_DIR", dir.Path()}};
        std::vector<std::string> unset;
        env.emplace_back(c.byName ? "WAYLAND_DISPLAY" : "WAYLAND_SOCKET", c.byName ? "wayland-9" : "3");
        unset.push_back(c.byName ? "WAYLAND_SOCKET" : "WAYLAND_DISPLAY");
        if (x)
            env.emplace_back("DISPLAY", x->Name());
        else
            unset.push_back("DISPLAY");
        e2e::ChildProcess program = StartProgram(dir.Path(), env, unset, c.byName ? -1 : peer.far);
        const std::string err = OneLineAndStatusOne(program, dir.Path(), x ? 20s : 15s);
        const std::string wayland = std::string("the Wayland compositor ") + (c.byName ? "'wayland-9'" : "on WAYLAND_SOCKET=3") + silent;
        EXPECT_NE(err.find(wayland), std::string::npos) << err;
        const std::string xLine = x ? "the X server '" + x->Name() + "'" + silent : "DISPLAY is not set";
        EXPECT_NE(err.find(xLine), std::string::npos) << "the X server was not tried: " << err;
    }
}

// A libwayland-client.so.0 that loads but lacks one function the program calls, found
// first on the library path: the Wayland backend is refused with the library and the
// function named, and the X server is tried, all on one line.
TEST(ProgramGivenAWaylandLibraryLackingAFunction, RefusesItAndTriesTheXServer)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir dir;
    e2e::ChildProcess program = StartProgram(dir.Path(),
                                             {{"LD_LIBRARY_PATH", OSTREVAN_LACKING_ONE_DIR},
                                              {"WAYLAND_DISPLAY", "wayland-9"},
                                              {"XDG_RUNTIME_DIR", dir.Path()}},
                                             {"WAYLAND_SOCKET", "DISPLAY"});
    const std::string err = OneLineAndStatusOne(program, dir.Path(), 10s);
    EXPECT_NE(err.find("cannot load libwayland-client.so.0: it has no wl_proxy_marshal_flags"), std::string::npos) << err;
    EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << "the X server was not tried: " << err;
}

// A keymap event claiming more bytes than its file holds: reading the keymap would
// fault (SIGBUS) past the file's end. The program refuses it with its one line and
// runs on, waiting for its window's configure.
TEST(ProgramOnATinyCompositor, RefusesAKeymapLargerThanItsFile)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir dir;
    const std::string noPlugins = dir.Path() + "/no-frame-plugins";
    std::filesystem::create_directory(noPlugins);
    // A whole page with no NUL, so that nothing stops a read at the file's end.
    const long page = sysconf(_SC_PAGESIZE);
    TinyCompositor compositor({std::string(static_cast<std::size_t>(page), ' '), static_cast<std::uint32_t>(page * 16)});
    std::vector<std::pair<std::string, std::string>> env = compositor.ClientEnvironment();
    env.emplace_back("LIBDECOR_PLUGIN_DIR", noPlugins);
    e2e::ChildProcess program = StartProgram(dir.Path(), env, {"WAYLAND_SOCKET", "DISPLAY"});
    const std::string errPath = dir.Path() + "/program.err";
    const bool said = e2e::WaitUntil(10s, [&] {
        return e2e::ReadFileText(errPath).find("keymap") != std::string::npos || !program.Running();
    });
    ASSERT_GT(compositor.KeymapsSent(), 0) << "the program never took the seat's keyboard";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.Running()) << "the program " << e2e::DescribeWaitStatus(*program.ExitStatus()) << "\n"
                                   << e2e::ReadFileText(errPath);
    EXPECT_TRUE(said) << "nothing on stderr about the keymap: " << e2e::ReadFileText(errPath);
    const std::string err = e2e::ReadFileText(errPath);
    const std::size_t at = err.find("keymap");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = err.rfind('\n', at);
    const std::string line = err.substr(start == std::string::npos ? 0 : start + 1,
                                        err.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
    EXPECT_NE(line.find("cannot be read"), std::string::npos) << line;
    program.Stop();
}

// xkbcommon's default keymap as text, for a seat whose keyboard is unremarkable.
Keymap DefaultKeymap()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    // The file holds the text and its closing NUL, which the size counts.
    const std::string held = text ? std::string(text, std::strlen(text) + 1) : std::string();
    Keymap result{held, static_cast<std::uint32_t>(held.size())};
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return result;
}

// The compositor asks the window to close before it has configured it, as when the user
// closes a window that has not shown yet: the program ends at once, with status 0 and
// nothing said, rather than waiting for a configure that will not come.
TEST(ProgramOnATinyCompositor, EndsWhenClosedBeforeItsFirstConfigure)
{
    const char* command = std::getenv("OSTREVAN_E2E_COMMAND");
    ASSERT_TRUE(command && *command) << "OSTREVAN_E2E_COMMAND names no program to test";
    const e2e::ScratchDir dir;
    const Keymap keymap = DefaultKeymap();
    ASSERT_GT(keymap.size, 0u) << "xkbcommon made no keymap";
    TinyCompositor compositor(keymap, true);
    e2e::ChildProcess program = StartProgram(dir.Path(), compositor.ClientEnvironment(), {"WAYLAND_SOCKET", "DISPLAY"});
    const std::optional<int> status = program.WaitFor(10s);
    const std::string err = e2e::ReadFileText(dir.Path() + "/program.err");
    ASSERT_TRUE(status) << "the program still waits after the close: " << err;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program " << e2e::DescribeWaitStatus(*status);
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace wl
