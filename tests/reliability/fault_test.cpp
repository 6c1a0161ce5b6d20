// SPDX-License-Identifier: MIT
// Faults a user can meet, each made to happen on a real X server: no display or a
// display that refuses the program, the server going away under it, the window
// manager leaving and another one coming, a close in the middle of a burst of keys,
// a broken layout carried in the executable, and arguments and environment that the
// program must ignore. Start reading at the table of each test.
#include "../e2e/program_session.h"
#include "silent_peer.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <random>
#include <thread>

#ifndef OSTREVAN_BROKEN_LAYOUT_DIR
#error "OSTREVAN_BROKEN_LAYOUT_DIR must name the folder of the programs built with broken layouts"
#endif

namespace e2e {
namespace {

// Writes an authority file with one cookie for any display: a server started with
// it refuses every client that does not present the cookie.
void WriteAuthority(const std::string& path)
{
    // The entry is built by hand in the Xauthority format: a two-byte family, then address,
    // display number, protocol name and data as counted strings. Binary mode keeps the bytes as
    // written.
    std::ofstream f(path, std::ios::binary);
    // Puts a 16-bit length, high byte first, before the string: the 18 letters of the protocol
    // name are preceded by the bytes 0 and 18.
    auto counted = [&](const std::string& s) {
        f.put(static_cast<char>(s.size() >> 8));
        f.put(static_cast<char>(s.size() & 0xFF));
        f << s;
    };
    f.put(static_cast<char>(0xFF));  // FamilyWild
    f.put(static_cast<char>(0xFF));
    counted("");
    counted("");
    counted("MIT-MAGIC-COOKIE-1");
    std::string cookie;
    // Each draw gives one byte, 16 in all. The cookie goes nowhere but into the file, so a client
    // not pointed at that file cannot present it.
    std::random_device rd;
    for (int i = 0; i < 16; ++i)
        cookie += static_cast<char>(rd() & 0xFF);
    counted(cookie);
}

// Xvfb that lets in only the holders of the cookie in authority.
struct GuardedServer {
    ChildProcess process;
    std::string display;

    // Returns only when Xvfb has reported its display number, so display can be used at once;
    // otherwise it throws with the server's log.
    GuardedServer(const std::string& authority, const std::string& log)
    {
        int fds[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile; the write end
        // reaches Xvfb through passFd alone.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        SpawnOptions o;
        // With -displayfd Xvfb picks a free display itself and writes its number to descriptor 3,
        // so tests running side by side do not fight over one. With -noreset it does not start
        // afresh when its last client leaves.
        o.argv = {"Xvfb", "-displayfd", "3", "-auth", authority, "-nolisten", "tcp", "-noreset"};
        o.outputPath = log;
        o.passFd = fds[1];
        process = ChildProcess(o);
        // Xvfb has its own copy. Were this one left open, the read end would not come to end of
        // file when the server goes.
        close(fds[1]);
        std::string text;
        WaitUntil(15s, [&] {
            // A poll that does not wait comes before the read, so the read cannot block and the 15
            // s limit holds.
            pollfd p{fds[0], POLLIN, 0};
            char buf[32];
            if (poll(&p, 1, 0) > 0) {
                const ssize_t n = read(fds[0], buf, sizeof buf);
                // The number may arrive in pieces; they are gathered until the newline shows that
                // it is complete.
                if (n > 0)
                    text.append(buf, static_cast<std::size_t>(n));
            }
            // Also stops when Xvfb has exited, so a failed start is reported at once and not after
            // 15 s.
            return text.find('\n') != std::string::npos || !process.Running();
        });
        close(fds[0]);
        // A timeout and an early exit both end up here, as neither leaves a newline in the text.
        if (text.find('\n') == std::string::npos)
            throw std::runtime_error("Xvfb with an authority file did not start: " + ReadFileText(log));
        // The text "7" and a newline gives the display ":7".
        display = ":" + text.substr(0, text.find('\n'));
    }
};

// ---- No display, or one that will not have the program.

enum class Refusal { kNoDisplayVariable, kNoServer, kNotADisplayName, kServerRefuses };

struct RefusalCase {
    const char* name;
    Refusal refusal;
};
// GoogleTest finds this overload by the type's namespace and prints the case's name where it would
// otherwise dump the bytes of the struct. The other case types below have one for the same reason.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedDisplay : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedDisplay, OneLineOnStderrAndAFailingExit)
{
    const std::string command = ProgramCommand();
    ASSERT_FALSE(command.empty()) << "OSTREVAN_E2E_COMMAND names no program to test";
    ScratchDir dir;
    // Declared outside the switch so that the server lives until the program has been judged, and
    // after dir so that it is destroyed before the folder holding its files.
    std::unique_ptr<GuardedServer> guarded;
    SpawnOptions o;
    // The shell splits a command of several words, and exec then puts the program in the shell's
    // place, so the status waited for is the program's own.
    o.argv = {"/bin/sh", "-c", "exec " + command};
    o.outputPath = dir.Path() + "/out";
    o.errorPath = dir.Path() + "/err";
    switch (GetParam().refusal) {
    case Refusal::kNoDisplayVariable:
        o.unsetEnv = {"DISPLAY"};
        break;
    case Refusal::kNoServer:
        o.setEnv = {{"DISPLAY", DisplayWithNoServer()}};
        break;
    case Refusal::kNotADisplayName:
        o.setEnv = {{"DISPLAY", "this is no display"}};
        break;
    case Refusal::kServerRefuses: {
        WriteAuthority(dir.Path() + "/server-authority");
        // The authority file has to be written before this, since the server is given its path at
        // start.
        guarded = std::make_unique<GuardedServer>(dir.Path() + "/server-authority", dir.Path() + "/xvfb.log");
        // Creates an empty file. Naming it in XAUTHORITY keeps Xlib from falling back to the
        // authority file of whoever runs the tests.
        std::ofstream(dir.Path() + "/no-authority").close();
        o.setEnv = {{"DISPLAY", guarded->display}, {"XAUTHORITY", dir.Path() + "/no-authority"}};
        break;
    }
    }
    // The steady clock is not moved when the system time is set, so the measured span stays true.
    const auto start = std::chrono::steady_clock::now();
    // Lives outside the block, which ends the child's object before the output files are read.
    std::optional<int> status;
    {
        ChildProcess program(o);
        status = program.WaitFor(10s);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: the program gave up after %.3f s\n", GetParam().name, seconds);
    RecordProperty("seconds_to_exit", std::to_string(seconds));
    // Has to come before status is dereferenced: after a timeout it is empty.
    ASSERT_TRUE(status) << "the program still runs after 10 s";
    ExpectCleanFailure(*status, GetParam().name);
    ExpectOneLine(ReadFileText(dir.Path() + "/err"), GetParam().name);
    EXPECT_EQ(ReadFileText(dir.Path() + "/out"), "");
}

// The lambda turns each case's name into part of the test's name, where GoogleTest takes only
// letters, digits and underscores; hence names without spaces.
INSTANTIATE_TEST_SUITE_P(Program, RefusedDisplay,
                         ::testing::Values(RefusalCase{"NoDisplayVariable", Refusal::kNoDisplayVariable},
                                           RefusalCase{"NoServerOnTheDisplay", Refusal::kNoServer},
                                           RefusalCase{"NotADisplayName", Refusal::kNotADisplayName},
                                           RefusalCase{"ServerRefusesTheClient", Refusal::kServerRefuses}),
                         [](const auto& info) { return info.param.name; });

// ---- A server that takes the connection and never answers.

TEST(SilentServer, OneLineNamingTheDisplayAfterFiveSecondsAndExitOne)
{
    const std::string command = ProgramCommand();
    ASSERT_FALSE(command.empty()) << "OSTREVAN_E2E_COMMAND names no program to test";
    ScratchDir dir;
    // Declared before the program's block, so the silent display is there for as long as the
    // program may wait on it.
    const e2e::SilentXDisplay silent;
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", "exec " + command};
    o.outputPath = dir.Path() + "/out";
    o.errorPath = dir.Path() + "/err";
    o.setEnv = {{"DISPLAY", silent.Name()}};
    // Keeps the program from being led by these variables to the Wayland session of the desktop
    // the test runs on.
    o.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
    const auto start = std::chrono::steady_clock::now();
    std::optional<int> status;
    {
        ChildProcess program(o);
        // Longer than the 8 s allowed below, so a program that is merely slow fails with its time
        // shown and not as one that hangs.
        status = program.WaitFor(15s);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("the program gave up on the silent server after %.3f s\n", seconds);
    ASSERT_TRUE(status) << "the program still waits after 15 s";
    // The exit code has a meaning only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "the program " << DescribeWaitStatus(*status);
    // The program's own limit is 5 s: half a second less is allowed for inexact timing, and three
    // seconds more for starting up on a busy machine.
    EXPECT_GE(seconds, 4.5) << "the program did not wait for the server";
    EXPECT_LE(seconds, 8.0);
    const std::string err = ReadFileText(dir.Path() + "/err");
    ExpectOneLine(err, "a silent server");
    // Compares the whole line, newline included, with the display's name filled in as the program
    // was given it.
    EXPECT_EQ(err, "ostrevan: the X server '" + silent.Name() + "' accepted the connection but did not answer in 5 s\n");
    EXPECT_EQ(ReadFileText(dir.Path() + "/out"), "");
}

// ---- The X server goes away while the program runs.

struct ServerLossCase {
    const char* name;
    int signal;
};
void PrintTo(const ServerLossCase& c, std::ostream* os) { *os << c.name; }

// ProgramSession is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ServerLoss : public ProgramSession, public ::testing::WithParamInterface<ServerLossCase> {};

TEST_P(ServerLoss, OneClearLineAndAFailingExitWithoutCore)
{
    // An ASSERT inside a helper only leaves the helper. This wrapper makes the test stop as well,
    // before it uses a server that did not start.
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    // Type sends the key and moves the model along with it, so the model holds the picture the
    // screen has to reach.
    for (int i = 0; i < 20; ++i)
        Type(model, kLeft, kCtrl);
    // Waits until the presses have been drawn, so the server is lost to a running, settled program
    // and not to one still starting.
    ASSERT_TRUE(WaitForPicture(model, "before the server goes"));

    // The test's own connection goes first: Xlib would end the test too.
    x_.reset();
    const auto start = std::chrono::steady_clock::now();
    kill(server_->Process().Pid(), GetParam().signal);
    const std::optional<int> status = program_.WaitFor(15s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: the program ended %.3f s after the signal\n", GetParam().name, seconds);
    ASSERT_TRUE(status) << "the program hangs with its server gone" << ProgramOutput();
    ExpectCleanFailure(*status, GetParam().name);
    ExpectOneLine(ProgramStderr(), GetParam().name);
    EXPECT_NE(ProgramStderr().find("X server"), std::string::npos) << "the line does not say what was lost";
    EXPECT_TRUE(GroupGone(program_.Pid())) << "something the program started is still running";
}

// SIGTERM lets the server shut down by its own code; SIGKILL cannot be caught, so the kernel
// closes its connections.
INSTANTIATE_TEST_SUITE_P(Program, ServerLoss,
                         ::testing::Values(ServerLossCase{"ServerTerminated", SIGTERM},
                                           ServerLossCase{"ServerKilled", SIGKILL}),
                         [](const auto& info) { return info.param.name; });

// ---- The window manager exits and another one takes over.

struct ManagerChangeCase {
    const char* name;
    int signal;  // how the first manager goes
};
void PrintTo(const ManagerChangeCase& c, std::ostream* os) { *os << c.name; }

class ManagerChange : public ProgramSession, public ::testing::WithParamInterface<ManagerChangeCase> {
protected:
    // A few moves that cross an edge, checked on the screen.
    void MoveAndCheck(FieldModel& model, const std::string& where)
    {
        auto client = x_->RectOnScreen(window_);
        ASSERT_TRUE(client) << where << ": the window is gone";
        // A manager may have given the window another size, and where the tile wraps depends on
        // the size, so the model takes the real one first.
        model.Resize(client->width, client->height);
        // The model is not reset between calls: each stage goes on from where the tile stood, so a
        // place lost when the manager changed would show as a wrong picture.
        for (const Key& key : {kRight, kDown})
            for (int i = 0; i < 9; ++i)
                Type(model, key, kShift);
        ASSERT_TRUE(WaitForPicture(model, where));
    }
};

TEST_P(ManagerChange, KeysStillMoveTheTileAndCloseStillExitsZero)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    FieldModel model;
    ASSERT_NO_FATAL_FAILURE(MoveAndCheck(model, "under the first manager"));

    kill(wm_->Process().Pid(), GetParam().signal);
    // Waits for the real end of the manager, so that the check below cannot pass on a state from
    // before it left.
    ASSERT_TRUE(wm_->Process().WaitFor(10s)) << "openbox did not go";
    // Drops the ended manager before StartWindowManager starts the next one.
    wm_.reset();
    // A window whose top level is itself has no frame around it. When a manager's connection ends,
    // the X server moves the windows in its save-set back to the root, even after SIGKILL.
    ASSERT_TRUE(WaitUntil(5s, [&] { return x_->TopLevel(window_) == window_ && x_->IsShowing(window_); }))
        << "the window did not come back to the root, shown";
    // No manager is there to hand out the focus, so the test sets it; the keys that follow would
    // otherwise miss the window.
    ASSERT_TRUE(x_->Focus(window_, 5s)) << "the window cannot take the focus with no manager";
    ASSERT_NO_FATAL_FAILURE(MoveAndCheck(model, "with no manager"));

    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    // The opposite of the check above: a top level other than the window itself is the new
    // manager's frame.
    ASSERT_TRUE(WaitUntil(10s, [&] { return x_->TopLevel(window_) != window_ && x_->IsShowing(window_); }))
        << "the new manager did not frame the window";
    ASSERT_TRUE(x_->Focus(window_, 5s)) << "the new manager did not give the window the focus";
    ASSERT_NO_FATAL_FAILURE(MoveAndCheck(model, "under the new manager"));

    x_->RequestClose(window_);
    const std::optional<int> status = program_.WaitFor(10s);
    ASSERT_TRUE(status) << "the program still runs after the close" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program " << DescribeWaitStatus(*status)
                                                                  << ProgramOutput();
    // Neither change of manager may leave a message behind, though the exit code is good.
    EXPECT_EQ(ProgramStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Program, ManagerChange,
                         ::testing::Values(ManagerChangeCase{"ManagerExits", SIGTERM},
                                           ManagerChangeCase{"ManagerKilled", SIGKILL}),
                         [](const auto& info) { return info.param.name; });

// ---- A close request in the middle of a burst of keys.

struct CloseCase {
    const char* name;
    bool withWm;  // the manager's close (_NET_CLOSE_WINDOW), else WM_DELETE_WINDOW straight to the window
    bool held;     // the close comes while an arrow is held down and repeating
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringBurst : public ProgramSession, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringBurst, ExitsZeroAndLeavesNothingRunning)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(GetParam().withWm));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The window must be up and drawn first, or the keys and the close could come before the
    // program listens.
    ASSERT_TRUE(WaitForPicture(FieldModel{}, "at start"));
    // Goes round the four arrows, with the modifiers taken from the counter's low three bits and
    // cut down to Ctrl and Shift. Tap is used without a model, because where the tile ends up does
    // not matter here.
    for (int i = 0; i < 400; ++i)
        x_->Tap(kArrows[i % 4].sym, static_cast<unsigned>(i % 8) & (kCtrl | kShift));
    if (GetParam().held) {
        // Repeats start after 50 ms and come every 10 ms, so the 300 ms below leave about 25 of
        // them before the close is sent.
        x_->SetAutoRepeat(50ms, 10ms);
        x_->KeyDown(kRight.sym);
        std::this_thread::sleep_for(300ms);
    }
    if (GetParam().withWm)
        x_->RequestClose(window_);
    else
        x_->SendDeleteWindow(window_);
    // The key stays down for another 200 ms, so repeats go on past the close request, and is then
    // released so that it is not held during the taps below.
    if (GetParam().held) {
        std::this_thread::sleep_for(200ms);
        x_->KeyUp(kRight.sym);
    }
    // More keys after the close, when the window may already be going or gone; the program still
    // has to exit with 0.
    for (int i = 0; i < 400; ++i)
        x_->Tap(kArrows[i % 4].sym, kNoModifier);
    const std::optional<int> status = program_.WaitFor(10s);
    ASSERT_TRUE(status) << "the program still runs after the close" << ProgramOutput();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program " << DescribeWaitStatus(*status)
                                                                  << ProgramOutput();
    EXPECT_EQ(ProgramStderr(), "");
    EXPECT_TRUE(GroupGone(program_.Pid())) << "something the program started is still running";
    EXPECT_FALSE(x_->FindWindowNamed("Ostrevan")) << "the window outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Program, CloseDuringBurst,
                         ::testing::Values(CloseCase{"DeleteWindowBare", false, false},
                                           CloseCase{"ManagerCloseOpenbox", true, false},
                                           CloseCase{"DeleteWindowWhileAKeyRepeats", false, true}),
                         [](const auto& info) { return info.param.name; });

// ---- A broken layout in the executable.

struct BrokenLayoutCase {
    const char* name;  // the folder of the program built with that layout
    int line;
    const char* word;
};
void PrintTo(const BrokenLayoutCase& c, std::ostream* os) { *os << c.name; }

class BrokenLayout : public ProgramSession, public ::testing::WithParamInterface<BrokenLayoutCase> {};

TEST_P(BrokenLayout, RefusedNamingTheLineAndTheWord)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    // Each broken layout is built into its own executable, so the program is taken from the folder
    // of that name and not from ProgramCommand.
    const std::string program = std::string(OSTREVAN_BROKEN_LAYOUT_DIR) + "/" + GetParam().name + "/ostrevan";
    SpawnOptions o;
    o.argv = {program};
    o.setEnv = {{"DISPLAY", server_->DisplayName()}};
    // The program is started by hand here, so its output has to go to the files that ProgramStderr
    // and its fellows read.
    o.outputPath = dir_->Path() + "/program.out";
    o.errorPath = dir_->Path() + "/program.err";
    program_ = ChildProcess(o);
    const std::optional<int> status = program_.WaitFor(10s);
    ASSERT_TRUE(status) << "the program still runs with a broken layout";
    ExpectCleanFailure(*status, GetParam().name);
    const std::string err = ProgramStderr();
    ExpectOneLine(err, GetParam().name);
    const std::string where = "ostrevan: layout TFORM1, line " + std::to_string(GetParam().line) + ": ";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the line begins with the text.
    EXPECT_EQ(err.rfind(where, 0), 0u) << "the refusal does not name line " << GetParam().line << ":\n" << err;
    // The word is quoted as it stands. That of unterminated_caption has an opening quote of its
    // own, so two quotes in a row are expected there.
    const std::string word = std::string(" '") + GetParam().word + "'\n";
    // The length is compared first because the subtraction is unsigned and would wrap to a huge
    // position on a shorter text.
    EXPECT_TRUE(err.size() > word.size() && err.compare(err.size() - word.size(), word.size(), word) == 0)
        << "the refusal does not end with the word" << word << err;
    EXPECT_FALSE(x_->FindWindowNamed("Ostrevan")) << "a window was left on the screen";
}

INSTANTIATE_TEST_SUITE_P(Program, BrokenLayout,
                         ::testing::Values(BrokenLayoutCase{"unterminated_caption", 6, "'Ostrevan"},
                                           BrokenLayoutCase{"misspelt_property", 33, "Colour"},
                                           BrokenLayoutCase{"unknown_handler", 16, "FormKeyPress"}),
                         [](const auto& info) { return info.param.name; });

// ---- Environment the program has no use for. (Arguments it does not know it refuses:
// tests/command_line_test.sh.)

struct IgnoredInputCase {
    const char* name;
    Launch launch;
};
void PrintTo(const IgnoredInputCase& c, std::ostream* os) { *os << c.name; }

std::string LongValue()
{
    // Long, but under the 128 KiB Linux allows for one environment string; beyond that the program
    // could not be started at all.
    return std::string(60000, 'x');
}

std::vector<IgnoredInputCase> IgnoredInputs()
{
    // The plain case is the yardstick: it goes through the same checks, so a failure in the odd
    // case alone points to the environment.
    IgnoredInputCase plain{"NothingOdd", {}};
    IgnoredInputCase env{"OddEnvironment", {}};
    // Some of these have a visible counterpart in the test: RESOURCE_NAME must not change the
    // window's class, nor the two scale factors its size.
    env.launch.env = {{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", "C"}, {"HOME", "/nonexistent"},
                      {"XDG_CONFIG_HOME", "/nonexistent"}, {"XENVIRONMENT", "/nonexistent"}, {"XMODIFIERS", "@im=none"},
                      {"XLOCALEDIR", "/nonexistent"}, {"RESOURCE_NAME", "other"}, {"OSTREVAN", "1"},
                      {"OSTREVAN_STEP", "100"}, {"EMPTY", ""}, {"BINARY", "\x01\x02\xff"},
                      {"LONG", LongValue()}, {"GDK_SCALE", "2"}, {"QT_SCALE_FACTOR", "3"}, {"MALLOC_PERTURB_", "165"}};
    env.launch.unsetEnv = {"PATH", "XAUTHORITY", "SHELL", "USER"};
    return {plain, env};
}

class IgnoredInput : public ProgramSession, public ::testing::WithParamInterface<IgnoredInputCase> {};

// Same window, same start picture and same moves as with nothing odd.
TEST_P(IgnoredInput, ChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    // A copy, because the parameter is constant and was made before the session's folder, needed
    // for TMPDIR, existed.
    Launch launch = GetParam().launch;
    // Only the odd case has variables set, so the plain one keeps its usual temporary folder.
    if (!launch.env.empty()) {
        // A temporary folder with an odd name; it has to exist for a launcher such as valgrind.
        const std::string odd = dir_->Path() + "/tmp dir \xc3\xa9 'quoted'";
        std::filesystem::create_directory(odd);
        launch.env.emplace_back("TMPDIR", odd);
    }
    ASSERT_NO_FATAL_FAILURE(StartProgram(launch));
    FieldModel model;
    ASSERT_TRUE(WaitForPicture(model, "at start"));
    auto client = x_->RectOnScreen(window_);
    ASSERT_TRUE(client);
    // The place and size come from the layout. No manager runs, so nothing moves the window or
    // frames it, and the numbers can be compared exactly.
    EXPECT_EQ(client->x, 192);
    EXPECT_EQ(client->y, 107);
    EXPECT_EQ(client->width, 242);
    EXPECT_EQ(client->height, 242);
    auto wmClass = x_->WmClass(window_);
    ASSERT_TRUE(wmClass);
    EXPECT_EQ(wmClass->first, "ostrevan");
    EXPECT_EQ(wmClass->second, "Ostrevan");
    EXPECT_EQ(x_->StringProperty(window_, "_NET_WM_NAME"), "Ostrevan");

    // Each press moves the tile by 5, so 19 take it from 92 to 187. Its 57 pixels then reach 244,
    // two past the client's 242, and the rest shows at the left edge, from -55.
    for (int i = 0; i < 19; ++i)
        Type(model, kRight, kNoModifier);
    ASSERT_TRUE(WaitForPicture(model, "after 19 x Right"));
    for (int i = 0; i < 12; ++i)
        Type(model, kUp, kCtrl | kAlt);
    ASSERT_TRUE(WaitForPicture(model, "after 12 x Ctrl+Alt+Up"));

    // With no manager to pass on a close request, the message goes straight to the window.
    x_->SendDeleteWindow(window_);
    const std::optional<int> status = program_.WaitFor(10s);
    ASSERT_TRUE(status) << "the program still runs after the close";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program " << DescribeWaitStatus(*status);
    // A complaint about one of the odd variables would show here or on standard output, even if
    // the window behaved.
    EXPECT_EQ(ProgramStderr(), "");
    EXPECT_EQ(ProgramStdout(), "");
}

// IgnoredInputs runs when the tests are registered, before any server is up, so it may hold only
// values that need no session.
INSTANTIATE_TEST_SUITE_P(Program, IgnoredInput,
                         ::testing::ValuesIn(IgnoredInputs()), [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
