// SPDX-License-Identifier: MIT
// The benchmark's phases, in the order RunSuite runs them: start-up, the key
// subjects' start, idle cost, key-to-pixel latency, bursts, idle again, X requests,
// and the check that a torn frame would be seen.
#include "suite.h"

#include "field/tile_moves.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace bench {
namespace {

constexpr Rect kLargeClient{600, 400, 3000, 2000};
constexpr Rect kProbe{40, 900, 40, 40};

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

// What every phase after start-up works with.
struct Phase {
    const Options& o;
    const std::string& display;
    pid_t server;
    Connection& x;
    const ArrowKeys& keys;
    SuiteResult& r;
};

// The instances that take keys, all on screen at once.
struct KeySubjects {
    Subject program, mover, large, buffered;
};

// Starts the key subjects: a second instance of the program resized to the large
// client, the program, the floor mover and the buffered floor if there is one.
KeySubjects StartKeySubjects(const Phase& p, const Subject& programTemplate, const Subject& buffered,
                             double firstTimeoutUs)
{
    KeySubjects s{programTemplate, MakeSubject("floor_mover", {p.o.FloorMover, "192", "500"}), programTemplate, buffered};
    s.mover.Style = TileLook::Flat();
    s.large.Name += "-3000x2000";
    Launch(p.x, s.large, p.display, p.o, firstTimeoutUs, true);
    p.x.Configure(s.large.Window, kLargeClient);
    s.large.Client = p.x.Geometry(s.large.Window);
    s.large.Pos = {(242 - kTileSide) / 2, (242 - kTileSide) / 2};  // a resize moves no tile
    if (WaitForScene(p.x, s.large.Client, s.large.Style, s.large.Now(), 10e6) < 0)
        throw std::runtime_error(s.large.Name + ": the resized window never showed its field and tile");
    Launch(p.x, s.program, p.display, p.o, firstTimeoutUs, true);
    Launch(p.x, s.mover, p.display, p.o, 10e6, false);
    p.r.BufferedName = buffered.Name;
    if (!s.buffered.Argv.empty())
        Launch(p.x, s.buffered, p.display, p.o, firstTimeoutUs, true);
    return s;
}

IdleRow MeasureIdlePhase(const Phase& p, const KeySubjects& s, const char* when)
{
    std::fprintf(stderr, "[%s] idle %.0f s %s\n", p.r.Title.c_str(), p.o.IdleSeconds, when);
    const auto idle = MeasureIdle({s.program.Pid, s.mover.Pid, s.large.Pid}, p.o.IdleSeconds);
    return {idle[0], idle[1], idle[2]};
}

// The benchmark's own window: XTEST to KeyPress, then the cost of one read.
void ProbeTurn(const Phase& p, Probe& probe, const Subject& program, int n)
{
    p.x.Focus(probe.Window());
    SleepUs(1500);
    for (int i = 0; i < n; ++i) {
        const double us = probe.Press(p.x, p.keys.Of(field::kKeyRight));
        if (us >= 0)
            p.r.ProbeUs.push_back(us);
        SleepUs(300 + (i * 37) % 400);
    }
    MeasureGrabs(p.x, program, p.r);
}

// Every subject takes its presses one at a time in turn, so that a burst of load
// elsewhere falls on every subject alike; the order of the turns rotates every round.
void MeasureLatency(const Phase& p, KeySubjects& s, Probe& probe, const std::vector<std::uint16_t>& edges,
                    const std::vector<std::uint16_t>& inner)
{
    std::fprintf(stderr, "[%s] key-to-pixel latency: %d presses each, interleaved\n", p.r.Title.c_str(), p.o.Presses);
    const int block = 1;
    for (int done = 0, round = 0; done < p.o.Presses; done += block, ++round) {
        const int n = std::min(block, p.o.Presses - done);
        for (int k = 0; k < 5; ++k) {
            switch ((k + round) % 5) {
            case 0: TimedBlock(p.x, p.server, s.program, p.keys, edges, done, n, p.r.Program, true, p.o.Logs); break;
            case 1: TimedBlock(p.x, p.server, s.mover, p.keys, edges, done, n, p.r.Floor, true, p.o.Logs); break;
            case 2: TimedBlock(p.x, p.server, s.large, p.keys, inner, done, n, p.r.Large, false, p.o.Logs); break;
            case 3: ProbeTurn(p, probe, s.program, n); break;
            case 4:
                if (s.buffered.Window)
                    TimedBlock(p.x, p.server, s.buffered, p.keys, edges, done, n, p.r.Buffered, true, p.o.Logs);
                break;
            }
        }
    }
    if (s.large.InStep && !ShowsNow(p.x, s.large))
        ++p.r.Large.WrongAfter;
}

// Every press's time, in order, for whoever wants the whole distribution.
void WriteLatencyLogs(const Phase& p, const KeySubjects& s)
{
    const std::pair<const Subject*, const LatencyLog*> logs[] = {
        {&s.program, &p.r.Program}, {&s.mover, &p.r.Floor}, {&s.large, &p.r.Large}, {&s.buffered, &p.r.Buffered}};
    for (const auto& [subject, log] : logs) {
        std::ofstream csv(p.o.Logs + "/latency-" + subject->Name + ".csv");
        csv << "press,us\n";
        for (std::size_t i = 0; i < log->Us.size(); ++i)
            csv << i + 1 << "," << log->Us[i] << "\n";
    }
}

void MeasureBursts(const Phase& p, KeySubjects& s)
{
    std::fprintf(stderr, "[%s] burst: %d x %d presses each\n", p.r.Title.c_str(), p.o.BurstRuns, p.o.BurstPresses);
    for (int i = 0; i < p.o.BurstRuns; ++i)
        for (Subject* subject : {&s.program, &s.mover}) {
            GiveFocus(p.x, *subject);
            SleepUs(20000);
            Burst(p.x, *subject, p.keys, p.o.BurstPresses, subject == &s.program ? p.r.BurstProgram : p.r.BurstFloor);
        }
    p.r.RssProgramBurstKb = PeakRssKb(s.program.Pid);
    p.r.RssMoverBurstKb = PeakRssKb(s.mover.Pid);
}

void MeasureRequests(const Phase& p, KeySubjects& s, const std::vector<std::uint16_t>& edges,
                     const std::vector<std::uint16_t>& inner)
{
    std::fprintf(stderr, "[%s] X requests: %d presses each, recorded\n", p.r.Title.c_str(), p.o.CountedPresses);
    RequestCounter counter(p.display);
    p.r.RecordAvailable = counter.Available();
    if (!p.r.RecordAvailable)
        return;
    p.r.ReqProgram = CountRequests(counter, p.x, s.program, p.keys, edges, p.o.CountedPresses);
    p.r.ReqFloor = CountRequests(counter, p.x, s.mover, p.keys, edges, p.o.CountedPresses);
    p.r.ReqLarge = CountRequests(counter, p.x, s.large, p.keys, inner, p.o.CountedPresses);
}

// A floor that draws each move in two steps must show torn reads: the check is checked.
void CheckTornDetection(const Phase& p, const std::vector<std::uint16_t>& edges)
{
    std::fprintf(stderr, "[%s] torn-frame check against a floor that draws in two steps\n", p.r.Title.c_str());
    Subject split = MakeSubject("floor_mover-split", {p.o.FloorMover, "192", "500", "--split"});
    split.Style = TileLook::Flat();
    Launch(p.x, split, p.display, p.o, 10e6, false);
    p.x.Focus(split.Window);
    SleepUs(20000);
    for (int i = 0; i < 100 && split.InStep; ++i) {
        TimedPress(p.x, split, p.keys, edges[static_cast<std::size_t>(i)], p.r.Split, false,
                   p.o.Logs + "/torn-" + split.Name + ".ppm");
        SleepUs(500);
    }
    Stop(split);
}

}  // namespace

void RunSuite(const Options& o, const Subject& programTemplate, const Subject& buffered, double firstTimeoutUs,
              SuiteResult& r)
{
    r.BurstPresses = o.BurstPresses;
    r.IdleSeconds = o.IdleSeconds;
    XServer server(kScreenW, kScreenH, o.Logs + "/xvfb.log");
    const std::string display = server.Name();
    Connection x(display);
    x.AutoRepeat(false);
    const ArrowKeys keys(x);
    const Phase p{o, display, server.Pid(), x, keys, r};

    std::fprintf(stderr, "[%s] start-up: %d launches each\n", r.Title.c_str(), o.Launches);
    MeasureStartUp(x, display, o, programTemplate, MakeSubject("floor_client", {o.FloorClient}), firstTimeoutUs, r);

    std::fprintf(stderr, "[%s] key phases: starting the subjects\n", r.Title.c_str());
    KeySubjects s = StartKeySubjects(p, programTemplate, buffered, firstTimeoutUs);
    Probe probe(display, kProbe);
    SleepUs(200000);
    r.RssProgramKb = PeakRssKb(s.program.Pid);
    r.RssMoverKb = PeakRssKb(s.mover.Pid);
    r.IdleAfterStart = MeasureIdlePhase(p, s, "after start");

    const std::vector<std::uint16_t> edges = EdgeRoute(o.Presses);
    const std::vector<std::uint16_t> inner = InnerRoute(o.Presses);
    MeasureLatency(p, s, probe, edges, inner);
    WriteLatencyLogs(p, s);
    MeasureBursts(p, s);
    r.IdleAfterKeys = MeasureIdlePhase(p, s, "after the keys");
    MeasureRequests(p, s, edges, inner);
    for (Subject* subject : {&s.program, &s.mover, &s.large, &s.buffered})
        Stop(*subject);

    CheckTornDetection(p, edges);
    r.Ran = true;
}

}  // namespace bench
