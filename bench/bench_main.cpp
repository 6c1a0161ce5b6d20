// SPDX-License-Identifier: MIT
// The benchmark's entry. It starts a private Xvfb, runs the built program and the
// benchmark's two floor programs there as separate processes, measures them phase by
// phase in the same run, and prints one table of medians beside their floors.
// Start reading at main(), then RunSuite().
#include "measure.h"
#include "request_count.h"

#include "field/tile_moves.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

struct Options {
    std::string Program, FloorClient, FloorMover, FloorBuffered, FloorWin32, WineExe, Logs = "build/bench/logs";
    std::vector<std::string> Wrapper;  // words put before the program's path, e.g. a profiler
    bool ProgramFlat = false;          // the program draws flat tiles and no ghosts (to run a floor against itself)
    int Launches = 30;
    int Presses = 1000;
    int BurstPresses = 10000;
    int BurstRuns = 3;
    int CountedPresses = 100;
    double IdleSeconds = 5;
};

// Where the windows sit during the key phases: the large client fills the lower
// right of the screen, the others stand beside it without overlapping.
constexpr Rect kLargeClient{600, 400, 3000, 2000};
constexpr int kScreenW = 3600, kScreenH = 2400;
constexpr Rect kProbe{40, 900, 40, 40};

struct IdleRow {
    IdleCost Program, Floor, Large;
};

struct SuiteResult {
    std::string Title;
    bool Ran = false;
    std::string Failure;
    std::vector<double> StartProgram, StartFloor;
    std::vector<double> RssStartProgramKb, RssStartFloorKb;
    long RssProgramKb = -1, RssMoverKb = -1;              // after start, the instances that take keys
    long RssProgramBurstKb = -1, RssMoverBurstKb = -1;    // after the bursts
    LatencyLog Program, Floor, Large, Buffered;
    std::string BufferedName;    // the floor that composes the program's picture off-screen
    double BufferedLimit = 0;    // the program's median against it may reach this; 0: only shown
    std::vector<double> ProbeUs, GrabPartUs, GrabWholeUs;
    BurstLog BurstProgram, BurstFloor;
    IdleRow IdleAfterStart, IdleAfterKeys;
    RequestCounts ReqProgram, ReqFloor, ReqLarge;
    bool RecordAvailable = false;
    LatencyLog Split;  // the floor drawing in two steps: the torn-frame check must see it
    std::uint32_t Shade = 0;  // the shadow colour of the program's bevel, as seen
    int BurstPresses = 0;
    double IdleSeconds = 0;
    BinarySize SizeProgram, SizeFloorClient, SizeFloorMover;
};

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int sig)
{
    KillTrackedChildren();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Polls until the client area no longer shows the subject's start picture.
void WaitGone(Connection& x, const Subject& s)
{
    const FieldModel start = s.Start();
    const int rowY = start.Main().Top + kTileSide / 2;
    const Rect row{s.Client.x, s.Client.y + rowY, s.Client.w, 1};
    for (int i = 0; i < 5000; ++i) {
        const Grab g = x.Read(row);
        if (g.Ok() && !Shows(start, s.Style, {0, rowY, s.Client.w, 1}, g.Pixels(0), s.Client.w))
            return;
        SleepUs(1000);
    }
}

// Says where the screen differs from the picture, and keeps what it showed.
std::string Mismatch(Connection& x, const Subject& s, const FieldModel& scene, const std::string& ppm)
{
    if (s.Client.Empty())
        return "its window is gone";
    const Grab g = x.Read(s.Client);
    if (!g.Ok())
        return "its area cannot be read";
    long differ = 0;
    std::string first;
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << s.Client.w << " " << s.Client.h << "\n255\n";
    for (int y = 0; y < s.Client.h; ++y)
        for (int x0 = 0; x0 < s.Client.w; ++x0) {
            const std::uint32_t seen = g.Pixels(0)[y * s.Client.w + x0] & 0xFFFFFF;
            out.put(static_cast<char>(seen >> 16)).put(static_cast<char>(seen >> 8)).put(static_cast<char>(seen));
            if (PixelMatches(scene.Expected(s.Style, x0, y), seen))
                continue;
            if (differ++ == 0) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "first difference at (%d, %d): #%06X where #%06X belongs", x0, y, seen,
                              scene.Expected(s.Style, x0, y) & 0xFFFFFF);
                first = buf;
            }
        }
    return std::to_string(differ) + " pixels differ, " + first + " (picture in " + ppm + ")";
}

// Starts a subject, finds its window and waits for its start picture. With learn,
// the tile seen on screen fixes the bevel's corner colours for the rest of the run.
void Launch(Connection& x, Subject& s, const std::string& display, const Options& o, double timeoutUs, bool learn)
{
    const std::vector<xcb_window_t> before = x.TopLevels();
    Spawn(s, display, o.Logs);
    if (!FindWindow(x, s, before, timeoutUs))
        throw std::runtime_error(s.Name + ": no window appeared (see " + o.Logs + "/" + s.Name + ".log)");
    FieldModel start = s.Start();
    if (WaitForScene(x, s.Client, s.Style, start, timeoutUs) < 0) {
        // A window may be mapped first and sized after: look again once.
        s.Client = x.Geometry(s.Window);
        start = s.Start();
        if (WaitForScene(x, s.Client, s.Style, start, 5e6) < 0)
            throw std::runtime_error(s.Name + ": the start picture never showed in its " + std::to_string(s.Client.w) +
                                     "x" + std::to_string(s.Client.h) + " client area; " +
                                     Mismatch(x, s, start, o.Logs + "/" + s.Name + "-start.ppm"));
    }
    s.Pos = start.Main();
    s.InStep = true;
    if (learn) {
        const Rect tile = Offset({s.Pos.Left, s.Pos.Top, kTileSide, kTileSide}, s.Client.x, s.Client.y);
        const Grab g = x.Read(tile);
        if (!g.Ok() || !s.Style.Learn(g.Pixels(0), kTileSide, kTileSide))
            throw std::runtime_error(s.Name + ": its tile is not a bevelled teal tile");
    }
}

void MeasureStartUp(Connection& x, const std::string& display, const Options& o, Subject program, Subject floor,
                    double firstTimeoutUs, SuiteResult& r)
{
    // One launch of each, untimed, finds where the window lands and warms the caches.
    for (Subject* s : {&program, &floor}) {
        Launch(x, *s, display, o, firstTimeoutUs, true);
        if (s == &program)
            r.Shade = s->Style.Shade();
        Stop(*s);
        WaitGone(x, *s);
    }
    for (int i = 0; i < o.Launches; ++i) {
        Subject* order[2] = {&program, &floor};
        if (i % 2)
            std::swap(order[0], order[1]);
        for (Subject* s : order) {
            const double t0 = Spawn(*s, display, o.Logs);
            const double t = WaitForScene(x, s->Client, s->Style, s->Start(), 30e6);
            if (t < 0)
                throw std::runtime_error(s->Name + ": the start picture did not show within 30 s");
            (s == &program ? r.StartProgram : r.StartFloor).push_back((t - t0) / 1000.0);
            SleepUs(50000);
            FindWindow(x, *s, {}, 1e6);
            (s == &program ? r.RssStartProgramKb : r.RssStartFloorKb).push_back(static_cast<double>(PeakRssKb(s->Pid)));
            Stop(*s);
            WaitGone(x, *s);
        }
    }
}

void MeasureGrabs(Connection& x, const Subject& s, SuiteResult& r)
{
    const Rect part = Offset({s.Pos.Left, s.Pos.Top, kTileSide + 5, kTileSide}, s.Client.x, s.Client.y);
    for (int i = 0; i < 10; ++i) {
        double t = NowUs();
        x.Read(Intersect(part, s.Client));
        r.GrabPartUs.push_back(NowUs() - t);
        t = NowUs();
        x.Read(s.Client);
        r.GrabWholeUs.push_back(NowUs() - t);
    }
}

// One block of timed presses on one subject, with what the subject spent on them.
void TimedBlock(Connection& x, pid_t server, Subject& s, const ArrowKeys& keys, const std::vector<std::uint16_t>& route,
                int from, int n, LatencyLog& log, bool checkWhole, const std::string& logs)
{
    GiveFocus(x, s);
    const ProcCounters before = ReadCounters(s.Pid);
    const ProcCounters serverBefore = ReadCounters(server);
    const long presses = log.Presses;
    for (int i = 0; i < n; ++i) {
        TimedPress(x, s, keys, route[static_cast<std::size_t>(from + i)], log, checkWhole, logs + "/torn-" + s.Name + ".ppm");
        SleepUs(300 + (i * 37) % 400);
    }
    const ProcCounters after = ReadCounters(s.Pid);
    const ProcCounters serverAfter = ReadCounters(server);
    if (before.Valid && after.Valid) {
        log.ServerRunNs += serverAfter.RunNs - serverBefore.RunNs;
        log.RunNs += after.RunNs - before.RunNs;
        log.WakeUps += after.Switches - before.Switches;
        log.BlockPresses += log.Presses - presses;
    }
}

RequestCounts CountRequests(RequestCounter& counter, Connection& x, Subject& s, const ArrowKeys& keys,
                            const std::vector<std::uint16_t>& route, int presses)
{
    GiveFocus(x, s);
    SleepUs(20000);
    std::vector<std::uint32_t> clients = x.ClientsOf(s.Pid);
    if (clients.empty())
        clients.push_back(s.Window);
    counter.Start(clients);
    LatencyLog scratch;
    for (int i = 0; i < presses && s.InStep; ++i) {
        TimedPress(x, s, keys, route[static_cast<std::size_t>(i) % route.size()], scratch, false, "");
        SleepUs(500);
        counter.Drain();
    }
    SleepUs(20000);
    return counter.Stop();
}

// Measures the program against the floors. buffered is the floor drawing the program's
// own picture off-screen (none when its Argv is empty).
void RunSuite(const Options& o, const Subject& programTemplate, Subject buffered, double firstTimeoutUs, SuiteResult& r)
{
    r.BurstPresses = o.BurstPresses;
    r.IdleSeconds = o.IdleSeconds;
    XServer server(kScreenW, kScreenH, o.Logs + "/xvfb.log");
    const std::string display = server.Name();
    Connection x(display);
    x.AutoRepeat(false);
    const ArrowKeys keys(x);

    Subject program = programTemplate;
    Subject floorClient = MakeSubject("floor_client", {o.FloorClient});
    Subject mover = MakeSubject("floor_mover", {o.FloorMover, "192", "500"});
    mover.Style = TileLook::Flat();
    Subject large = programTemplate;
    large.Name += "-3000x2000";

    std::fprintf(stderr, "[%s] start-up: %d launches each\n", r.Title.c_str(), o.Launches);
    MeasureStartUp(x, display, o, program, floorClient, firstTimeoutUs, r);

    std::fprintf(stderr, "[%s] key phases: starting the subjects\n", r.Title.c_str());
    Launch(x, large, display, o, firstTimeoutUs, true);
    x.Configure(large.Window, kLargeClient);
    large.Client = x.Geometry(large.Window);
    large.Pos = {(242 - kTileSide) / 2, (242 - kTileSide) / 2};  // a resize moves no tile
    if (WaitForScene(x, large.Client, large.Style, large.Now(), 10e6) < 0)
        throw std::runtime_error(large.Name + ": the resized window never showed its field and tile");
    Launch(x, program, display, o, firstTimeoutUs, true);
    Launch(x, mover, display, o, 10e6, false);
    r.BufferedName = buffered.Name;
    if (!buffered.Argv.empty())
        Launch(x, buffered, display, o, firstTimeoutUs, true);
    Probe probe(display, kProbe);
    SleepUs(200000);
    r.RssProgramKb = PeakRssKb(program.Pid);
    r.RssMoverKb = PeakRssKb(mover.Pid);

    std::fprintf(stderr, "[%s] idle %.0f s after start\n", r.Title.c_str(), o.IdleSeconds);
    const auto idle1 = MeasureIdle({program.Pid, mover.Pid, large.Pid}, o.IdleSeconds);
    r.IdleAfterStart = {idle1[0], idle1[1], idle1[2]};

    std::fprintf(stderr, "[%s] key-to-pixel latency: %d presses each, interleaved\n", r.Title.c_str(), o.Presses);
    const std::vector<std::uint16_t> edges = EdgeRoute(o.Presses);
    const std::vector<std::uint16_t> inner = InnerRoute(o.Presses);
    const int block = 1;  // one press each in turn: a burst of load elsewhere falls on every subject alike
    for (int done = 0, round = 0; done < o.Presses; done += block, ++round) {
        const int n = std::min(block, o.Presses - done);
        // Five kinds of turn, in an order that rotates every round.
        for (int k = 0; k < 5; ++k) {
            switch ((k + round) % 5) {
            case 0:
                TimedBlock(x, server.Pid(), program, keys, edges, done, n, r.Program, true, o.Logs);
                break;
            case 1:
                TimedBlock(x, server.Pid(), mover, keys, edges, done, n, r.Floor, true, o.Logs);
                break;
            case 2:
                TimedBlock(x, server.Pid(), large, keys, inner, done, n, r.Large, false, o.Logs);
                break;
            case 4:
                if (buffered.Window)
                    TimedBlock(x, server.Pid(), buffered, keys, edges, done, n, r.Buffered, true, o.Logs);
                break;
            case 3:
                x.Focus(probe.Window());
                SleepUs(1500);
                for (int i = 0; i < n; ++i) {
                    const double us = probe.Press(x, keys.Of(field::kKeyRight));
                    if (us >= 0)
                        r.ProbeUs.push_back(us);
                    SleepUs(300 + (i * 37) % 400);
                }
                MeasureGrabs(x, program, r);
                break;
            }
        }
    }
    if (large.InStep && !ShowsNow(x, large))
        ++r.Large.WrongAfter;
    // Every press's time, in order, for whoever wants the whole distribution.
    for (const auto& [name, log] : {std::pair<std::string, const LatencyLog*>{program.Name, &r.Program}, {mover.Name, &r.Floor},
                                    {large.Name, &r.Large}, {buffered.Name, &r.Buffered}}) {
        std::ofstream csv(o.Logs + "/latency-" + name + ".csv");
        csv << "press,us\n";
        for (std::size_t i = 0; i < log->Us.size(); ++i)
            csv << i + 1 << "," << log->Us[i] << "\n";
    }

    std::fprintf(stderr, "[%s] burst: %d x %d presses each\n", r.Title.c_str(), o.BurstRuns, o.BurstPresses);
    for (int i = 0; i < o.BurstRuns; ++i)
        for (Subject* s : {&program, &mover}) {
            GiveFocus(x, *s);
            SleepUs(20000);
            Burst(x, *s, keys, o.BurstPresses, s == &program ? r.BurstProgram : r.BurstFloor);
        }
    r.RssProgramBurstKb = PeakRssKb(program.Pid);
    r.RssMoverBurstKb = PeakRssKb(mover.Pid);

    std::fprintf(stderr, "[%s] idle %.0f s after the keys\n", r.Title.c_str(), o.IdleSeconds);
    const auto idle2 = MeasureIdle({program.Pid, mover.Pid, large.Pid}, o.IdleSeconds);
    r.IdleAfterKeys = {idle2[0], idle2[1], idle2[2]};

    std::fprintf(stderr, "[%s] X requests: %d presses each, recorded\n", r.Title.c_str(), o.CountedPresses);
    RequestCounter counter(display);
    r.RecordAvailable = counter.Available();
    if (r.RecordAvailable) {
        r.ReqProgram = CountRequests(counter, x, program, keys, edges, o.CountedPresses);
        r.ReqFloor = CountRequests(counter, x, mover, keys, edges, o.CountedPresses);
        r.ReqLarge = CountRequests(counter, x, large, keys, inner, o.CountedPresses);
    }
    for (Subject* s : {&program, &mover, &large, &buffered})
        Stop(*s);

    std::fprintf(stderr, "[%s] torn-frame check against a floor that draws in two steps\n", r.Title.c_str());
    Subject split = MakeSubject("floor_mover-split", {o.FloorMover, "192", "500", "--split"});
    split.Style = TileLook::Flat();
    Launch(x, split, display, o, 10e6, false);
    x.Focus(split.Window);
    SleepUs(20000);
    for (int i = 0; i < 100 && split.InStep; ++i) {
        TimedPress(x, split, keys, edges[static_cast<std::size_t>(i)], r.Split, false, o.Logs + "/torn-" + split.Name + ".ppm");
        SleepUs(500);
    }
    Stop(split);
    r.Ran = true;
}

// ---- the table ----

std::string Fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Ms(double v) { return Fixed(v, 2) + " ms"; }
std::string Us(double v) { return Fixed(v, 0) + " us"; }
std::string Mb(double kb) { return kb < 0 ? "-" : Fixed(kb / 1024.0, 2) + " MB"; }

struct Table {
    bool Judge = true;
    int Misses = 0;
    std::ostringstream out;

    void Head(const std::string& title)
    {
        out << "\n" << title << "\n";
        Row("figure", "program", "floor", "ratio", "target", "");
        out << std::string(112, '-') << "\n";
    }
    void Row(const std::string& what, const std::string& prog, const std::string& floor, const std::string& ratio,
             const std::string& target, const std::string& verdict)
    {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%-44s %-16s %-16s %-8s %-14s %s\n", what.c_str(), prog.c_str(), floor.c_str(),
                      ratio.c_str(), target.c_str(), verdict.c_str());
        out << buf;
    }
    // A figure held to a target: PASS or MISS, or only reported for a build not held to them.
    std::string Verdict(bool pass)
    {
        if (!Judge)
            return pass ? "(pass)" : "(miss)";
        if (!pass)
            ++Misses;
        return pass ? "PASS" : "MISS";
    }
    void Ratio(const std::string& what, double prog, double floor, const std::function<std::string(double)>& fmt,
               double limit)
    {
        const double q = prog / floor;
        Row(what, fmt(prog), fmt(floor), Fixed(q, 2) + "x", "<= " + Fixed(limit, limit * 10 == std::round(limit * 10) ? 1 : 2) + "x",
            Verdict(std::isfinite(q) && q <= limit));
    }
};

std::string Opcodes(const std::map<std::string, long>& m, long presses)
{
    std::vector<std::pair<long, std::string>> v;
    for (const auto& [name, n] : m)
        v.push_back({n, name});
    std::sort(v.rbegin(), v.rend());
    std::string s;
    for (const auto& [n, name] : v) {
        if (!s.empty())
            s += ", ";
        s += name + " " + Fixed(static_cast<double>(n) / std::max(1L, presses), 2);
    }
    return s.empty() ? "none" : s;
}

void Print(const SuiteResult& r, bool judge, std::ostream& out, int& misses)
{
    Table t;
    t.Judge = judge;
    t.Head(r.Title);
    if (!r.Ran) {
        t.out << "not run: " << r.Failure << "\n";
        out << t.out.str();
        if (judge)
            ++misses;
        return;
    }
    const auto& P = r.Program;
    const auto& F = r.Floor;
    t.Ratio("start-up, exec to tile on screen, median", Median(r.StartProgram), Median(r.StartFloor), Ms, 1.5);
    t.Row("  launches", std::to_string(r.StartProgram.size()), std::to_string(r.StartFloor.size()), "", "", "");
    char shade[16];
    std::snprintf(shade, sizeof shade, "#%06X", r.Shade);
    t.Row("  bevel shadow colour seen", shade, "#808080", "", "", "");
    t.Ratio("key to pixels, median", Median(P.Us), Median(F.Us), Us, 1.1);
    t.Ratio("key to pixels, p99", Percentile(P.Us, 99), Percentile(F.Us, 99), Us, 1.3);
    t.Row("key to pixels, presses away from the edges, median", Us(Median(P.PlainUs)), Us(Median(F.PlainUs)),
          Fixed(Median(P.PlainUs) / Median(F.PlainUs), 2) + "x", "", "");
    t.Row("key to pixels, first press", Us(P.FirstUs), Us(F.FirstUs), "", "", "");
    if (!r.Buffered.Us.empty())
        t.Row("  " + r.BufferedName + " (composed off-screen): median, torn", "", Us(Median(r.Buffered.Us)) + ", " +
              std::to_string(r.Buffered.TornGrabs), Fixed(Median(r.Buffered.Us) / Median(F.Us), 2) + "x", "", "");
    if (r.BufferedLimit > 0)
        t.Ratio("key to pixels against " + r.BufferedName + ", median", Median(P.Us), Median(r.Buffered.Us), Us,
                r.BufferedLimit);
    t.Row("key to pixels, minimum", Us(Percentile(P.Us, 0)), Us(Percentile(F.Us, 0)), "", "", "");

    t.Row("  presses (with a ghost / the corner ghost)",
          std::to_string(P.Presses) + " (" + std::to_string(P.WithGhost) + "/" + std::to_string(P.WithCorner) + ")",
          std::to_string(F.Presses), "", "", "");
    const auto perPress = [](const LatencyLog& l, double v) { return l.BlockPresses ? v / static_cast<double>(l.BlockPresses) : NAN; };
    t.Row("CPU time of the subject per press (and release)", Us(perPress(P, P.RunNs / 1e3)), Us(perPress(F, F.RunNs / 1e3)),
          Fixed(perPress(P, P.RunNs) / perPress(F, F.RunNs), 2) + "x", "", "");
    t.Row("X server CPU time per press (reads included)", Us(perPress(P, P.ServerRunNs / 1e3)), Us(perPress(F, F.ServerRunNs / 1e3)),
          Fixed(perPress(P, P.ServerRunNs) / perPress(F, F.ServerRunNs), 2) + "x", "", "");
    t.Row("wake-ups of the subject per press (and release)", Fixed(perPress(P, static_cast<double>(P.WakeUps)), 2),
          Fixed(perPress(F, static_cast<double>(F.WakeUps)), 2), "", "", "");
    t.Row("XTEST to KeyPress (own window), median", "", Us(Median(r.ProbeUs)), "", "", "");
    t.Row("one GetImage round trip, 62x57 / 242x242", "", Us(Median(r.GrabPartUs)) + " / " + Us(Median(r.GrabWholeUs)), "", "", "");
    t.Row("torn grabs (presses)", std::to_string(P.TornGrabs) + " (" + std::to_string(P.TornPresses) + ")",
          std::to_string(F.TornGrabs) + " (" + std::to_string(F.TornPresses) + ")", "", "= 0", t.Verdict(P.TornGrabs == 0));
    t.Row("settled frames not as the rules give", std::to_string(P.WrongAfter), std::to_string(F.WrongAfter), "", "= 0",
          t.Verdict(P.WrongAfter == 0));
    t.Row("presses never shown", std::to_string(P.Lost), std::to_string(F.Lost), "", "= 0", t.Verdict(P.Lost == 0));
    t.Row("  check: torn grabs of a floor drawing in two steps", "", std::to_string(r.Split.TornGrabs) + " in " +
          std::to_string(r.Split.Presses) + " presses", "", "> 0", t.Verdict(r.Split.TornGrabs > 0));

    const auto burstLine = [](const BurstLog& b) {
        return Fixed(Median(b.PressesPerSecond) * 2, 0);
    };
    t.Row("burst of " + std::to_string(r.BurstPresses) + " presses: key events/s, median", burstLine(r.BurstProgram),
          burstLine(r.BurstFloor), Fixed(Median(r.BurstProgram.PressesPerSecond) / Median(r.BurstFloor.PressesPerSecond), 2) + "x",
          "", "");
    const auto exact = [](const BurstLog& b) {
        return std::to_string(b.Exact) + "/" + std::to_string(b.Runs) + " exact";
    };
    t.Row("burst: final picture exactly right", exact(r.BurstProgram), exact(r.BurstFloor), "", "no press lost",
          t.Verdict(r.BurstProgram.Runs > 0 && r.BurstProgram.Exact == r.BurstProgram.Runs));

    const auto& G = r.Large;
    t.Row("key to pixels, client 3000x2000, median", Us(Median(G.PlainUs)), Us(Median(P.PlainUs)) + " (242)",
          Fixed(Median(G.PlainUs) / Median(P.PlainUs), 2) + "x", "<= 1.2x", t.Verdict(Median(G.PlainUs) / Median(P.PlainUs) <= 1.2));
    t.Row("key to pixels, client 3000x2000, p99", Us(Percentile(G.PlainUs, 99)), Us(Percentile(P.PlainUs, 99)) + " (242)",
          Fixed(Percentile(G.PlainUs, 99) / Percentile(P.PlainUs, 99), 2) + "x", "", "");
    t.Row("  3000x2000: presses, torn, never shown", std::to_string(G.Presses) + ", " + std::to_string(G.TornGrabs) + ", " +
          std::to_string(G.Lost), "", "", "", "");

    t.Ratio("peak RSS after start (floor: floor_client)", Median(r.RssStartProgramKb), Median(r.RssStartFloorKb), Mb, 1.5);
    t.Ratio("peak RSS after the bursts", static_cast<double>(r.RssProgramBurstKb), Median(r.RssStartFloorKb), Mb, 1.5);
    t.Row("  peak RSS after bursts, floor_mover", "", Mb(static_cast<double>(r.RssMoverBurstKb)), "", "", "");
    for (const auto& [label, row] : {std::pair<std::string, const IdleRow*>{"after start", &r.IdleAfterStart},
                                     {"after the keys", &r.IdleAfterKeys}}) {
        const auto cpu = [](const IdleCost& c) {
            return c.Valid ? Fixed(c.CpuMs, 0) + " ms (" + Fixed(c.RunNs / 1e3, 0) + " us)" : "-";
        };
        const std::string idle = "idle " + Fixed(r.IdleSeconds, r.IdleSeconds == std::floor(r.IdleSeconds) ? 0 : 1) + " s ";
        t.Row(idle + label + ": CPU time (on-CPU)", cpu(row->Program), cpu(row->Floor), "", "= 0",
              t.Verdict(row->Program.Valid && row->Program.RunNs == 0 && row->Program.CpuMs == 0));
        t.Row(idle + label + ": wake-ups", std::to_string(row->Program.WakeUps), std::to_string(row->Floor.WakeUps),
              "", "= 0", t.Verdict(row->Program.Valid && row->Program.WakeUps == 0));
        t.Row("  the same, 3000x2000 instance", cpu(row->Large) + ", " + std::to_string(row->Large.WakeUps), "", "", "", "");
    }
    if (r.RecordAvailable) {
        const auto per = [](long n, long presses) { return Fixed(static_cast<double>(n) / std::max(1L, presses), 2); };
        const auto& A = r.ReqProgram;
        const auto& B = r.ReqFloor;
        t.Row("  X connections of the process recorded", std::to_string(A.Connections), std::to_string(B.Connections), "", "", "");
        t.Row("X requests per key press (after the press)", per(A.RequestsAfterPress, A.Presses), per(B.RequestsAfterPress, B.Presses), "", "", "");
        t.Row("X requests per key release", per(A.RequestsAfterRelease, A.Releases), per(B.RequestsAfterRelease, B.Releases), "", "", "");
        t.Row("X round trips (replies) per key press", per(A.Replies, A.Presses), per(B.Replies, B.Presses), "", "= 0",
              t.Verdict(A.Presses > 0 && A.Replies == 0));
        t.Row("  3000x2000: requests, round trips per press", per(r.ReqLarge.RequestsAfterPress, r.ReqLarge.Presses) + ", " +
              per(r.ReqLarge.Replies, r.ReqLarge.Presses), "", "", "", "");
        t.out << "  program's requests per press: " << Opcodes(A.Requests, A.Presses) << "\n";
        if (!A.RepliedRequests.empty())
            t.out << "  program's round trips per press: " << Opcodes(A.RepliedRequests, A.Presses) << "\n";
        t.out << "  floor_mover's requests per press: " << Opcodes(B.Requests, B.Presses) << "\n";
    } else {
        t.Row("X requests per key press", "no RECORD", "", "", "", "");
    }
    const auto size = [](const BinarySize& b) {
        return b.File < 0 ? std::string("-") : Fixed(b.File / 1024.0, 0) + " KiB" + (b.Loaded >= 0 ? " (" + Fixed(b.Loaded / 1024.0, 0) + " loaded)" : "");
    };
    t.Row("binary size (floor: floor_client)", size(r.SizeProgram), size(r.SizeFloorClient), "", "", "");
    out << t.out.str();
    misses += t.Misses;
}

std::string Describe()
{
    utsname u{};
    uname(&u);
    std::ifstream load("/proc/loadavg");
    std::string l1;
    load >> l1;
    const std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return std::string(when) + ", " + u.sysname + " " + u.release + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
           " CPUs online, load " + l1 + ", Xvfb " + std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24, no window manager";
}

int Main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--program") o.Program = v;
        else if (k == "--floor-client") o.FloorClient = v;
        else if (k == "--floor-mover") o.FloorMover = v;
        else if (k == "--floor-buffered") o.FloorBuffered = v;
        else if (k == "--floor-win32") o.FloorWin32 = v;
        else if (k == "--wine-exe") o.WineExe = v;
        else if (k == "--program-flat") o.ProgramFlat = v == "1";
        else if (k == "--wrap") {
            std::istringstream words(v);
            for (std::string w; words >> w;)
                o.Wrapper.push_back(w);
        }
        else if (k == "--logs") o.Logs = v;
        else if (k == "--launches") o.Launches = std::stoi(v);
        else if (k == "--presses") o.Presses = std::stoi(v);
        else if (k == "--burst") o.BurstPresses = std::stoi(v);
        else if (k == "--idle") o.IdleSeconds = std::stod(v);
        else throw std::runtime_error("unknown option " + k);
    }
    if (o.Program.empty() || o.FloorClient.empty() || o.FloorMover.empty())
        throw std::runtime_error("usage: ostrevan_bench --program P --floor-client F --floor-mover M [--floor-buffered B]\n"
                                 "  [--wine-exe E] [--floor-win32 W] [--logs DIR]\n"
                                 "  [--launches N] [--presses N] [--burst N] [--idle SECONDS] [--wrap 'PROFILER ARGS']");
    mkdir(o.Logs.c_str(), 0755);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, OnSignal);

    const BinarySize floorClientSize = SizeOf(o.FloorClient);
    const BinarySize floorMoverSize = SizeOf(o.FloorMover);

    SuiteResult native;
    native.Title = "Linux build: " + o.Program;
    native.SizeProgram = SizeOf(o.Program);
    native.SizeFloorClient = floorClientSize;
    native.SizeFloorMover = floorMoverSize;
    try {
        std::vector<std::string> argv = o.Wrapper;
        argv.push_back(o.Program);
        Subject program = MakeSubject("ostrevan", argv);
        if (o.ProgramFlat)
            program.Style = TileLook::Flat();
        Subject buffered = MakeSubject("floor_buffered", {o.FloorBuffered, "192", "800"});
        if (o.FloorBuffered.empty())
            buffered.Argv.clear();
        RunSuite(o, program, buffered, o.Wrapper.empty() ? 10e6 : 120e6, native);
    } catch (const std::exception& e) {
        native.Failure = e.what();
    }

    SuiteResult wine;
    wine.Title = "Windows build under Wine (reported, not held to the targets): " + o.WineExe;
    wine.SizeProgram = SizeOf(o.WineExe);
    wine.SizeFloorClient = floorClientSize;
    wine.SizeFloorMover = floorMoverSize;
    bool wineSkipped = false;
    if (o.WineExe.empty() || access(o.WineExe.c_str(), R_OK) != 0) {
        wineSkipped = true;
        wine.Failure = "skipped: no Windows build at " + (o.WineExe.empty() ? std::string("(none given)") : o.WineExe);
    } else if (system("command -v wine >/dev/null 2>&1") != 0) {
        wineSkipped = true;
        wine.Failure = "skipped: wine is not installed";
    } else {
        const char* prefix = std::getenv("WINEPREFIX");
        Subject w = MakeSubject("ostrevan.exe", {"wine", o.WineExe},
                  {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=d",
                   "WINEPREFIX=" + (prefix ? std::string(prefix) : (std::filesystem::absolute(o.Logs).parent_path() / "wineprefix").string())});
        // One wine server for the whole run, so that no launch pays for starting it,
        // and every process of this private prefix ended afterwards.
        w.FocusSettleUs = 30000;  // wine passes the focus on through its server
        w.ClickToFocus = true;
        const std::string winePrefix = w.Env.back().substr(11);
        const std::string env = "WINEPREFIX='" + winePrefix + "' WINEDEBUG=-all ";
        // A new prefix is made first, away from the display, so that no launch is its first.
        if (access((winePrefix + "/system.reg").c_str(), R_OK) != 0) {
            std::fprintf(stderr, "making the wine prefix %s\n", winePrefix.c_str());
            if (system(("env -u DISPLAY WINEDLLOVERRIDES='mscoree,mshtml=d' " + env + "wineboot -i >/dev/null 2>&1 && " + env +
                        "wineserver -w").c_str()) != 0)
                std::fprintf(stderr, "wineboot failed\n");
        }
        if (system((env + "wineserver -p").c_str()) != 0)
            std::fprintf(stderr, "wineserver -p failed; launches will start their own\n");
        try {
            // The Win32 floor runs under the same wine, and the program is held to it.
            Subject floor = w;
            floor.Name = "floor_win32.exe";
            floor.Argv = {"wine", o.FloorWin32, "192", "800"};
            if (o.FloorWin32.empty() || access(o.FloorWin32.c_str(), R_OK) != 0)
                floor.Argv.clear();
            else
                wine.BufferedLimit = 1.05;
            RunSuite(o, w, floor, 180e6, wine);
        } catch (const std::exception& e) {
            wine.Failure = e.what();
        }
        if (system((env + "wineserver -k").c_str()) != 0)
            std::fprintf(stderr, "wineserver -k failed\n");
    }

    int misses = 0;
    std::ostringstream out;
    out << "Ostrevan benchmark: " << Describe() << "\n";
    out << "Medians over this run; each floor measured in the same run. Targets are ratios to the floor.\n";
    Print(native, true, out, misses);
    int ignored = 0;
    Print(wine, false, out, ignored);
    if (wineSkipped)
        out << "";
    out << "\n" << (misses == 0 ? "all targets met" : std::to_string(misses) + " target(s) missed") << "\n";
    std::fputs(out.str().c_str(), stdout);
    std::ofstream(o.Logs + "/last-run.txt") << out.str();
    return misses == 0 ? 0 : 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    try {
        return bench::Main(argc, argv);
    } catch (const std::exception& e) {
        bench::KillTrackedChildren();
        std::fprintf(stderr, "ostrevan_bench: %s\n", e.what());
        return 1;
    }
}
