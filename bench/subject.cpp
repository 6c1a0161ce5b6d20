// SPDX-License-Identifier: MIT
#include "subject.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Runs a measured program as a child process on the benchmark's X server and reads the screen to
// tell what it shows. Spawn sets the process ids, FindWindow the window, its rectangle and its
// owner, and the picture checks compare grabbed pixels with a FieldModel of that size. Stop clears
// the ids and the window but keeps the rectangle, so a later launch can be timed against the place
// already found.
extern char** environ;

namespace bench {

FieldModel Subject::Start() const
{
    // An odd spare pixel goes right or below: 101 spare pixels leave 50 before the tile and 51
    // after.
    return FieldModel(client.w, client.h, {(client.w - kTileSide) / 2, (client.h - kTileSide) / 2});
}

Subject MakeSubject(std::string name, std::vector<std::string> argv, std::vector<std::string> env)
{
    Subject s;
    s.name = std::move(name);
    s.argv = std::move(argv);
    s.env = std::move(env);
    return s;
}

double Spawn(Subject& s, const std::string& display, const std::string& logDir)
{
    // The program reaches the benchmark's X server only: a Wayland session's
    // compositor, which it would otherwise prefer, is left out.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "WAYLAND_SOCKET=", 15) != 0)
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    env.insert(env.end(), s.env.begin(), s.env.end());
    std::vector<char*> envp, argv;
    // The pointers borrow the strings' storage, so env must not grow between this loop and the
    // spawn.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = s.argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string log = logDir + "/" + s.name + ".log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of descriptor 1, so that errors land in the same log; appending keeps
    // the output of earlier launches.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const double t0 = NowUs();
    const int rc = posix_spawnp(&s.spawned, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::runtime_error("cannot start " + s.argv[0] + ": " + std::strerror(rc));
    TrackChild(s.spawned);
    // Stands in as the window's owner until FindWindow learns a different one.
    s.pid = s.spawned;
    return t0;
}

void Stop(Subject& s)
{
    // A subject never started, or already stopped, holds -1, which kill would take as every
    // process it may signal.
    if (s.spawned <= 0)
        return;
    if (s.pid > 0 && s.pid != s.spawned)
        kill(s.pid, SIGTERM);
    kill(s.spawned, SIGTERM);
    // Allows about two seconds of 1 ms polls, then kills outright and blocks until the child is
    // reaped.
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(s.spawned, nullptr, WNOHANG) == s.spawned)
            break;
        if (i == 1999) {
            kill(s.spawned, SIGKILL);
            waitpid(s.spawned, nullptr, 0);
        }
        SleepUs(1000);
    }
    ForgetChild(s.spawned);
    s.spawned = s.pid = -1;
    s.window = 0;
}

double WaitForScene(Connection& x, Rect client, const TileLook& look, const FieldModel& scene, double timeoutUs,
                    const std::function<void()>& betweenReads)
{
    const double start = NowUs();
    // The clamp keeps the row inside a client area too short to reach the tile's middle.
    const int rowY = std::clamp(scene.Main().Top + kTileSide / 2, 0, client.h - 1);
    const Rect row{client.x, client.y + rowY, client.w, 1};
    const Rect rowInClient{0, rowY, client.w, 1};
    while (NowUs() - start < timeoutUs) {
        if (betweenReads)
            betweenReads();
        Grab g = x.Read(row);
        if (!g.Ok() || !Shows(scene, look, rowInClient, g.Pixels(0), client.w))
            continue;
        Grab whole = x.Read(client);
        // Taken before the comparison, so checking the pixels adds nothing to the time returned.
        const double t = NowUs();
        if (whole.Ok() && Shows(scene, look, {0, 0, client.w, client.h}, whole.Pixels(0), client.w))
            return t;
    }
    return -1;
}

bool FindWindow(Connection& x, Subject& s, const std::vector<xcb_window_t>& before, double timeoutUs)
{
    const double start = NowUs();
    while (NowUs() - start < timeoutUs) {
        xcb_window_t best = 0;
        Rect bestRect;
        for (xcb_window_t w : x.TopLevels()) {
            if (std::find(before.begin(), before.end(), w) != before.end())
                continue;
            const Rect r = x.Geometry(w);
            if (r.w * r.h > bestRect.w * bestRect.h) {
                best = w;
                bestRect = r;
            }
        }
        // Windows smaller than a tile are passed over and the search goes on until the timeout.
        if (best && bestRect.w >= kTileSide && bestRect.h >= kTileSide) {
            s.window = best;
            s.client = bestRect;
            const pid_t owner = x.ClientPid(best);
            if (owner > 0)
                s.pid = owner;
            return true;
        }
        SleepUs(2000);
    }
    return false;
}

void GiveFocus(Connection& x, const Subject& s)
{
    x.Focus(s.window);
    // Clicks just inside the bottom right corner: a client at 600, 400 of 3000x2000 is clicked at
    // 3597, 2397.
    if (s.clickToFocus)
        x.Click(s.client.x + s.client.w - 3, s.client.y + s.client.h - 3);
    SleepUs(s.focusSettleUs);
}

// Reads once without retrying, so a failed grab also gives false.
bool ShowsNow(Connection& x, const Subject& s)
{
    Grab g = x.Read(s.client);
    return g.Ok() && Shows(s.Now(), s.style, {0, 0, s.client.w, s.client.h}, g.Pixels(0), s.client.w);
}

}  // namespace bench
