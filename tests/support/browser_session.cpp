// SPDX-License-Identifier: MIT
#include "browser_session.h"

#include "modifiers.h"

#include <X11/keysym.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace web {

// Drives one browser through a child process, by one-line text commands over a socket pair. The
// constructor starts the driver and waits for its greeting; after that each action builds a
// command line and hands it to Command, which sends it and blocks for one answer line. Pictures do
// not travel over the socket: the driver writes them to a file in the scratch folder and answers
// with the size, and ReadPicture loads the file. WaitForPicture sits on top and compares fresh
// grabs with the model's rendering until they agree or time runs out.
BrowserKey BrowserKeyOf(const model::Key& key, bool shift)
{
    struct Row {
        unsigned long sym;
        const char* code;
        const char* key;
        int vk;
    };
    // Rows are found by keysym alone, so one physical key can have two rows: XK_KP_4 and
    // XK_KP_Left share the code Numpad4 but differ in .key and virtual-key code.
    static const Row rows[] = {
        {XK_Left, "ArrowLeft", "ArrowLeft", 37},       {XK_Up, "ArrowUp", "ArrowUp", 38},
        {XK_Right, "ArrowRight", "ArrowRight", 39},    {XK_Down, "ArrowDown", "ArrowDown", 40},
        {XK_KP_Left, "Numpad4", "ArrowLeft", 37},      {XK_KP_Up, "Numpad8", "ArrowUp", 38},
        {XK_KP_Right, "Numpad6", "ArrowRight", 39},    {XK_KP_Down, "Numpad2", "ArrowDown", 40},
        {XK_KP_4, "Numpad4", "4", 100},                {XK_KP_6, "Numpad6", "6", 102},
        {XK_Tab, "Tab", "Tab", 9},                     {XK_Escape, "Escape", "Escape", 27},
        {XK_space, "Space", "Space", 32},              {XK_End, "End", "End", 35},
        {XK_Home, "Home", "Home", 36},                 {XK_5, "Digit5", "5", '5'},
        {XK_a, "KeyA", "a", 'A'},                      {XK_q, "KeyQ", "q", 'Q'},
        {XK_F5, "F5", "F5", 116},                      {XK_Control_L, "ControlLeft", "Control", 17},
        {XK_Shift_L, "ShiftLeft", "Shift", 16},        {XK_Alt_L, "AltLeft", "Alt", 18},
        {XK_Num_Lock, "NumLock", "NumLock", 144},      {XK_Caps_Lock, "CapsLock", "CapsLock", 20},
    };
    for (const Row& r : rows) {
        if (r.sym != key.sym)
            continue;
        BrowserKey k{r.code, r.key, r.vk};
        // The keypad's 6 with Shift and NumLock on means the right arrow, as the
        // keyboard's layout makes of it.
        if (key.sym == XK_KP_6 && key.code == model::kRight.code)
            k = {"Numpad6", "ArrowRight", 39};
        // The size test keeps named keys such as "Tab" out, and the range test leaves "5" as it
        // is. Only .key changes: "a" becomes "A" while the code stays KeyA.
        if (shift && k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z')
            k.key[0] = static_cast<char>(k.key[0] - 'a' + 'A');
        return k;
    }
    throw std::runtime_error(std::string("the browser tests have no event for the key ") + key.name);
}

BrowserSession::BrowserSession(const Places& places, const std::string& folder, int scale, const std::string& browser,
                               const std::string& window)
{
    int pair[2];
    // Close-on-exec keeps both ends from leaking into programs started later; the child gets its
    // end as descriptor 3 through passFd. A stream socket keeps no message boundaries, which is
    // why Command splits on newlines.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair failed");
    link_ = pair[0];
    e2e::SpawnOptions o;
    o.argv = {"node", places.driver, "--serve", folder, "--scale", std::to_string(scale),
              "--browser", browser, "--window", window};
    o.setEnv = {{"NODE_PATH", places.nodeModules}};
    // With no errorPath set, stderr lands in this file too, so Log() shows both.
    o.outputPath = dir_.Path() + "/driver.log";
    o.passFd = pair[1];
    driver_ = e2e::ChildProcess(o);
    // The child has its own copy by now. Were this one left open, read() in Command would see no
    // end of file when the driver dies, and a crash would look like a timeout.
    close(pair[1]);
    // An empty line sends nothing and only waits for the greeting.
    std::string ready = Command("", std::chrono::seconds(60));
    // Drops the first word of the greeting: after "ok a b", Command gives "a b" and this keeps
    // "b". Without a space, npos + 1 wraps to 0 and the whole text is kept.
    version_ = ready.substr(ready.find(' ') + 1);
}

BrowserSession::~BrowserSession()
{
    if (link_ >= 0) {
        try {
            // A throw must not leave the destructor, and a driver that has already ended makes
            // this command fail, so the error is swallowed and the teardown goes on.
            Command("quit", std::chrono::seconds(10));
        } catch (const std::exception&) {
        }
        close(link_);
    }
    // Stop signals the process group only if the driver has not ended by itself in time.
    if (!driver_.WaitFor(std::chrono::seconds(5)))
        driver_.Stop();
}

std::string BrowserSession::Command(const std::string& line, std::chrono::seconds timeout)
{
    if (!line.empty()) {
        const std::string out = line + "\n";
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would kill the
        // whole test process.
        if (send(link_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            throw std::runtime_error("the browser driver has gone: " + Log());
    }
    // One deadline covers all the reads of an answer, so an answer trickling in piecemeal cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t newline;
    while ((newline = buffered_.find('\n')) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{link_, POLLIN, 0};
        // The time left is tested first because poll takes a negative timeout as "wait forever".
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("no answer from the browser to '" + line + "' in " +
                                     std::to_string(timeout.count()) + " s; " + Log());
        char buf[4096];
        const ssize_t n = read(link_, buf, sizeof buf);
        if (n <= 0)
            throw std::runtime_error("the browser driver ended while '" + line + "' was pending: " + Log());
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
    const std::string answer = buffered_.substr(0, newline);
    // Bytes after the newline stay in the buffer for the next call.
    buffered_.erase(0, newline + 1);
    if (answer.rfind("ok", 0) != 0)
        throw std::runtime_error("'" + line + "': " + answer);
    // "ok 800 600" gives "800 600"; a bare "ok" gives "".
    return answer.size() > 3 ? answer.substr(3) : "";
}

void BrowserSession::Press(const model::Key& key, int count, unsigned mods, bool repeat)
{
    const std::pair<unsigned, const char*> names[] = {{e2e::kCtrl, "Ctrl"},           {e2e::kShift, "Shift"},
                                                      {e2e::kAlt, "Alt"},             {e2e::kRightCtrl, "RightCtrl"},
                                                      {e2e::kRightShift, "RightShift"}, {e2e::kRightAlt, "RightAlt"}};
    std::string held;
    for (const auto& [bit, name] : names)
        if (mods & bit)
            held += (held.empty() ? "" : "+") + std::string(name);
    const BrowserKey k = BrowserKeyOf(key, (mods & (e2e::kShift | e2e::kRightShift)) != 0);
    // The fields are separated by spaces, so "-" holds the place of an empty modifier list.
    // XK_Left three times with Ctrl and Shift becomes "press ArrowLeft ArrowLeft 37 3 Ctrl+Shift".
    Command("press " + k.code + " " + k.key + " " + std::to_string(k.vk) + " " + std::to_string(count) + " " +
            (held.empty() ? "-" : held) + (repeat ? " repeat" : ""));
}

void BrowserSession::Drag(int dx, int dy) { Command("drag " + std::to_string(dx) + " " + std::to_string(dy)); }

model::Picture BrowserSession::Grab()
{
    // The name alternates between grab0.raw and grab1.raw, so the previous grab's file survives
    // one more grab.
    const std::string file = dir_.Path() + "/grab" + std::to_string(grabs_++ % 2) + ".raw";
    return ReadPicture("grab " + file, file);
}

model::Picture BrowserSession::Shot(const std::string& id, int margin)
{
    const std::string file = dir_.Path() + "/shot.raw";
    return ReadPicture("shot " + id + " " + std::to_string(margin) + " " + file, file);
}

// Runs a command that writes a picture to file and answers with its size.
model::Picture BrowserSession::ReadPicture(const std::string& command, const std::string& file)
{
    const std::string size = Command(command);
    // stoi stops at the space, so "800 600" gives 800, and the text after the space gives 600.
    const int width = std::stoi(size), height = std::stoi(size.substr(size.find(' ') + 1));
    model::Picture p(width, height, 0);
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size() * 4));
    // A read that ends early sets the stream's fail bit, as does a file that could not be opened.
    if (!in)
        throw std::runtime_error("the picture " + file + " is shorter than " + size);
    return p;
}

std::string BrowserSession::Log() const
{
    std::string log = e2e::ReadFileText(dir_.Path() + "/driver.log");
    if (log.size() > 2000)
        log = "..." + log.substr(log.size() - 2000);
    return log.empty() ? "the driver wrote nothing" : "the driver wrote: " + log;
}

std::string WaitForPicture(BrowserSession& browser, const model::FieldModel& model, std::chrono::milliseconds timeout)
{
    // Rendered once, since the model cannot change during the wait.
    const model::Picture want = model.Render();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const model::Picture got = browser.Grab();
        const std::string differ = model::DescribeDifference(got, want);
        if (differ.empty())
            return "";
        // The clock is checked after the comparison, so even a zero timeout makes one full
        // attempt.
        if (std::chrono::steady_clock::now() > deadline)
            return differ + "\n  the model: " + model.Describe();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace web
