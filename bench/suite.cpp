// SPDX-License-Identifier: MIT
// The benchmark's phases, in the order RunSuite runs them: start-up, the key
// subjects' start, idle cost, key-to-pixel latency, bursts, idle again, X requests,
// and the check that a torn frame would be seen.
#include "suite.h"

#include "field/tile_moves.h"

#include <algorithm>
#include <cstdio>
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
    const Rect row{s.client.x, s.client.y + rowY, s.client.w, 1};
    for (int i = 0; i < 5000; ++i) {
        const Grab g = x.Read(row);
        if (g.Ok() && !Shows(start, s.style, {0, rowY, s.client.w, 1}, g.Pixels(0), s.client.w))
            return;
        SleepUs(1000);
    }
}

// Says where the screen differs from the picture, and keeps what it showed.
std::string Mismatch(Connection& x, const Subject& s, const FieldModel& scene, const std::string& ppm)
{
    if (s.client.Empty())
        return "its window is gone";
    const Grab g = x.Read(s.client);
    if (!g.Ok())
        return "its area cannot be read";
    long differ = 0;
    std::string first;
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << s.client.w << " " << s.client.h << "\n255\n";
    for (int y = 0; y < s.client.h; ++y)
        for (int x0 = 0; x0 < s.client.w; ++x0) {
            const std::uint32_t seen = g.Pixels(0)[y * s.client.w + x0] & 0xFFFFFF;
            out.put(static_cast<char>(seen >> 16)).put(static_cast<char>(seen >> 8)).put(static_cast<char>(seen));
            if (PixelMatches(scene.Expected(s.style, x0, y), seen))
                continue;
            if (differ++ == 0) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "first difference at (%d, %d): #%06X where #%06X belongs", x0, y, seen,
                              scene.Expected(s.style, x0, y) & 0xFFFFFF);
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
    Spawn(s, display, o.logs);
    if (!FindWindow(x, s, before, timeoutUs))
        throw std::runtime_error(s.name + ": no window appeared (see " + o.logs + "/" + s.name + ".log)");
    FieldModel start = s.Start();
    if (WaitForScene(x, s.client, s.style, start, timeoutUs) < 0) {
        // A window may be mapped first and sized after: look again once.
        s.client = x.Geometry(s.window);
        start = s.Start();
        if (WaitForScene(x, s.client, s.style, start, 5e6) < 0)
            throw std::runtime_error(s.name + ": the start picture never showed in its " + std::to_string(s.client.w) +
                                     "x" + std::to_string(s.client.h) + " client area; " +
                                     Mismatch(x, s, start, o.logs + "/" + s.name + "-start.ppm"));
    }
    s.pos = start.Main();
    s.inStep = true;
    if (learn) {
        const Rect tile = Offset({s.pos.Left, s.pos.Top, kTileSide, kTileSide}, s.client.x, s.client.y);
        const Grab g = x.Read(tile);
        if (!g.Ok() || !s.style.Learn(g.Pixels(0), kTileSide, kTileSide))
            throw std::runtime_error(s.name + ": its tile is not a bevelled teal tile");
    }
}

// The bytes of a traced writev's buffers, as strace -xx prints them.
std::vector<unsigned char> TracedBytes(const std::string& line)
{
    std::vector<unsigned char> bytes;
    for (std::size_t at = line.find("iov_base=\""); at != std::string::npos; at = line.find("iov_base=\"", at)) {
        at += 10;
        while (at + 3 < line.size() && line[at] == '\\' && line[at + 1] == 'x') {
            bytes.push_back(static_cast<unsigned char>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
            at += 4;
        }
    }
    return bytes;
}

// Whether a run of X requests holds one that draws: a fill, a copy or an image.
bool Draws(const std::vector<unsigned char>& b)
{
    for (std::size_t at = 0; at + 4 <= b.size();) {
        const unsigned op = b[at];
        if (op == 62 || op == 70 || op == 72)
            return true;
        std::size_t length = 4u * (b[at + 2] | b[at + 3] << 8);
        if (length == 0 && at + 8 <= b.size())  // BIG-REQUESTS' long form
            length = 4u * (b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<std::size_t>(b[at + 7]) << 24);
        if (length == 0)
            return false;
        at += length;
    }
    return false;
}

// The round trips before the first picture, counted where the client makes them: run
// under strace, the waits for input alone on its connection (Xlib waiting for a reply
// or an event) before the first write that carries a drawing request. -1 without strace.
double CountStartWaits(Connection& x, Subject s, const std::string& display, const Options& o)
{
    const std::string trace = o.logs + "/" + s.name + "-start.strace";
    std::remove(trace.c_str());
    s.argv.insert(s.argv.begin(), {"strace", "-qq", "-e", "trace=poll,writev", "-s", "1000000", "-xx", "-o", trace});
    s.name += "-strace";
    try {
        Spawn(s, display, o.logs);
    } catch (const std::runtime_error&) {
        return -1;
    }
    const double shown = WaitForScene(x, s.client, s.style, s.Start(), 30e6);
    FindWindow(x, s, {}, 1e6);
    Stop(s);
    WaitGone(x, s);
    std::ifstream in(trace);
    if (shown < 0 || !in)
        return -1;
    int waits = 0;
    bool setup = true;  // the first write is the connection's set-up, not a request
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("poll(", 0) == 0 && line.find("events=POLLIN}") != std::string::npos) {
            ++waits;
        } else if (line.rfind("writev(", 0) == 0) {
            if (!setup && Draws(TracedBytes(line)))
                return waits;
            setup = false;
        }
    }
    return -1;
}

void MeasureStartUp(Connection& x, const std::string& display, const Options& o, Subject program, Subject floor,
                    double firstTimeoutUs, SuiteResult& r)
{
    // One launch of each, untimed, finds where the window lands and warms the caches.
    for (Subject* s : {&program, &floor}) {
        Launch(x, *s, display, o, firstTimeoutUs, true);
        if (s == &program)
            r.shade = s->style.Shade();
        Stop(*s);
        WaitGone(x, *s);
    }
    for (int i = 0; i < o.launches; ++i) {
        Subject* order[2] = {&program, &floor};
        if (i % 2)
            std::swap(order[0], order[1]);
        for (Subject* s : order) {
            const double t0 = Spawn(*s, display, o.logs);
            const double t = WaitForScene(x, s->client, s->style, s->Start(), 30e6);
            if (t < 0)
                throw std::runtime_error(s->name + ": the start picture did not show within 30 s");
            (s == &program ? r.startProgram : r.startFloor).push_back((t - t0) / 1000.0);
            SleepUs(50000);
            FindWindow(x, *s, {}, 1e6);
            (s == &program ? r.rssStartProgramKb : r.rssStartFloorKb).push_back(static_cast<double>(PeakRssKb(s->pid)));
            const ResidentSplit split = SplitResident(s->pid);
            (s == &program ? r.ownStartProgramKb : r.ownStartFloorKb).push_back(static_cast<double>(split.ownKb));
            (s == &program ? r.librariesStartProgramKb : r.librariesStartFloorKb)
                .push_back(static_cast<double>(split.librariesKb));
            Stop(*s);
            WaitGone(x, *s);
        }
    }
    for (int i = 0; i < 3; ++i) {
        r.phasesProgram.roundTrips.push_back(CountStartWaits(x, program, display, o));
        r.phasesFloor.roundTrips.push_back(CountStartWaits(x, floor, display, o));
    }
    // More launches, untimed by the table's start-up figure, with the server recording
    // each start: when the client connected and asked for its map, and the replies it
    // waited for before it drew.
    StartRecorder recorder(display);
    if (!recorder.Available())
        return;
    for (int i = 0; i < std::max(2, o.launches / 3); ++i) {
        Subject* order[2] = {&program, &floor};
        if (i % 2)
            std::swap(order[0], order[1]);
        for (Subject* s : order) {
            recorder.Arm();
            const double t0 = Spawn(*s, display, o.logs);
            const double t = WaitForScene(x, s->client, s->style, s->Start(), 30e6, [&] { recorder.Drain(); });
            const StartTrace trace = recorder.Stop();
            SuiteResult::StartPhases& ph = s == &program ? r.phasesProgram : r.phasesFloor;
            if (t >= 0 && trace.connectedUs >= 0 && trace.mappedUs >= 0) {
                ph.connectedMs.push_back((trace.connectedUs - t0) / 1000.0);
                ph.mappedMs.push_back((trace.mappedUs - t0) / 1000.0);
                ph.pictureMs.push_back((t - t0) / 1000.0);
            }
            Stop(*s);
            WaitGone(x, *s);
        }
    }
}

void MeasureGrabs(Connection& x, const Subject& s, SuiteResult& r)
{
    const Rect part = Offset({s.pos.Left, s.pos.Top, kTileSide + 5, kTileSide}, s.client.x, s.client.y);
    for (int i = 0; i < 10; ++i) {
        double t = NowUs();
        x.Read(Intersect(part, s.client));
        r.grabPartUs.push_back(NowUs() - t);
        t = NowUs();
        x.Read(s.client);
        r.grabWholeUs.push_back(NowUs() - t);
    }
}

// One block of timed presses on one subject, with what the subject spent on them.
void TimedBlock(Connection& x, pid_t server, Subject& s, const ArrowKeys& keys, const std::vector<std::uint16_t>& route,
                int from, int n, LatencyLog& log, bool checkWhole, const std::string& logs)
{
    GiveFocus(x, s);
    const ProcCounters before = ReadCounters(s.pid);
    const ProcCounters serverBefore = ReadCounters(server);
    const long presses = log.presses;
    for (int i = 0; i < n; ++i) {
        TimedPress(x, s, keys, route[static_cast<std::size_t>(from + i)], log, checkWhole, logs + "/torn-" + s.name + ".ppm");
        SleepUs(300 + (i * 37) % 400);
    }
    const ProcCounters after = ReadCounters(s.pid);
    const ProcCounters serverAfter = ReadCounters(server);
    if (before.valid && after.valid) {
        log.serverRunNs += serverAfter.runNs - serverBefore.runNs;
        log.runNs += after.runNs - before.runNs;
        log.wakeUps += after.switches - before.switches;
        log.blockPresses += log.presses - presses;
    }
}

RequestCounts CountRequests(RequestCounter& counter, Connection& x, Subject& s, const ArrowKeys& keys,
                            const std::vector<std::uint16_t>& route, int presses)
{
    GiveFocus(x, s);
    SleepUs(20000);
    std::vector<std::uint32_t> clients = x.ClientsOf(s.pid);
    if (clients.empty())
        clients.push_back(s.window);
    counter.Start(clients);
    LatencyLog scratch;
    for (int i = 0; i < presses && s.inStep; ++i) {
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
    KeySubjects s{programTemplate, MakeSubject("floor_mover", {p.o.floorMover, "192", "500"}), programTemplate, buffered};
    s.mover.style = TileLook::Flat();
    s.large.name += "-3000x2000";
    Launch(p.x, s.large, p.display, p.o, firstTimeoutUs, true);
    p.x.Configure(s.large.window, kLargeClient);
    s.large.client = p.x.Geometry(s.large.window);
    s.large.pos = {(242 - kTileSide) / 2, (242 - kTileSide) / 2};  // a resize moves no tile
    if (WaitForScene(p.x, s.large.client, s.large.style, s.large.Now(), 10e6) < 0)
        throw std::runtime_error(s.large.name + ": the resized window never showed its field and tile");
    Launch(p.x, s.program, p.display, p.o, firstTimeoutUs, true);
    Launch(p.x, s.mover, p.display, p.o, 10e6, false);
    p.r.bufferedName = buffered.name;
    if (!s.buffered.argv.empty())
        Launch(p.x, s.buffered, p.display, p.o, firstTimeoutUs, true);
    return s;
}

IdleRow MeasureIdlePhase(const Phase& p, const KeySubjects& s, const char* when)
{
    std::fprintf(stderr, "[%s] idle %.0f s %s\n", p.r.title.c_str(), p.o.idleSeconds, when);
    const auto idle = MeasureIdle({s.program.pid, s.mover.pid, s.large.pid}, p.o.idleSeconds);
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
            p.r.probeUs.push_back(us);
        SleepUs(300 + (i * 37) % 400);
    }
    MeasureGrabs(p.x, program, p.r);
}

// Every subject takes its presses one at a time in turn, so that a burst of load
// elsewhere falls on every subject alike; the order of the turns rotates every round.
void MeasureLatency(const Phase& p, KeySubjects& s, Probe& probe, const std::vector<std::uint16_t>& edges,
                    const std::vector<std::uint16_t>& inner)
{
    std::fprintf(stderr, "[%s] key-to-pixel latency: %d presses each, interleaved\n", p.r.title.c_str(), p.o.presses);
    const int block = 1;
    for (int done = 0, round = 0; done < p.o.presses; done += block, ++round) {
        const int n = std::min(block, p.o.presses - done);
        for (int k = 0; k < 5; ++k) {
            switch ((k + round) % 5) {
            case 0: TimedBlock(p.x, p.server, s.program, p.keys, edges, done, n, p.r.program, true, p.o.logs); break;
            case 1: TimedBlock(p.x, p.server, s.mover, p.keys, edges, done, n, p.r.floor, true, p.o.logs); break;
            case 2: TimedBlock(p.x, p.server, s.large, p.keys, inner, done, n, p.r.large, false, p.o.logs); break;
            case 3: ProbeTurn(p, probe, s.program, n); break;
            case 4:
                if (s.buffered.window)
                    TimedBlock(p.x, p.server, s.buffered, p.keys, edges, done, n, p.r.buffered, true, p.o.logs);
                break;
            }
        }
    }
    if (s.large.inStep && !ShowsNow(p.x, s.large))
        ++p.r.large.wrongAfter;
}

// Every press's time, in order, for whoever wants the whole distribution.
void WriteLatencyLogs(const Phase& p, const KeySubjects& s)
{
    const std::pair<const Subject*, const LatencyLog*> logs[] = {
        {&s.program, &p.r.program}, {&s.mover, &p.r.floor}, {&s.large, &p.r.large}, {&s.buffered, &p.r.buffered}};
    for (const auto& [subject, log] : logs) {
        std::ofstream csv(p.o.logs + "/latency-" + subject->name + ".csv");
        csv << "press,us\n";
        for (std::size_t i = 0; i < log->us.size(); ++i)
            csv << i + 1 << "," << log->us[i] << "\n";
    }
}

void MeasureBursts(const Phase& p, KeySubjects& s)
{
    std::fprintf(stderr, "[%s] burst: %d x %d presses each\n", p.r.title.c_str(), p.o.burstRuns, p.o.burstPresses);
    for (int i = 0; i < p.o.burstRuns; ++i)
        for (Subject* subject : {&s.program, &s.mover}) {
            GiveFocus(p.x, *subject);
            SleepUs(20000);
            Burst(p.x, *subject, p.keys, p.o.burstPresses, subject == &s.program ? p.r.burstProgram : p.r.burstFloor);
        }
    p.r.rssProgramBurstKb = PeakRssKb(s.program.pid);
    p.r.rssMoverBurstKb = PeakRssKb(s.mover.pid);
}

void MeasureRequests(const Phase& p, KeySubjects& s, const std::vector<std::uint16_t>& edges,
                     const std::vector<std::uint16_t>& inner)
{
    std::fprintf(stderr, "[%s] X requests: %d presses each, recorded\n", p.r.title.c_str(), p.o.countedPresses);
    RequestCounter counter(p.display);
    p.r.recordAvailable = counter.Available();
    if (!p.r.recordAvailable)
        return;
    p.r.reqProgram = CountRequests(counter, p.x, s.program, p.keys, edges, p.o.countedPresses);
    p.r.reqFloor = CountRequests(counter, p.x, s.mover, p.keys, edges, p.o.countedPresses);
    p.r.reqLarge = CountRequests(counter, p.x, s.large, p.keys, inner, p.o.countedPresses);
}

// A floor that draws each move in two steps must show torn reads: the check is checked.
void CheckTornDetection(const Phase& p, const std::vector<std::uint16_t>& edges)
{
    std::fprintf(stderr, "[%s] torn-frame check against a floor that draws in two steps\n", p.r.title.c_str());
    Subject split = MakeSubject("floor_mover-split", {p.o.floorMover, "192", "500", "--split"});
    split.style = TileLook::Flat();
    Launch(p.x, split, p.display, p.o, 10e6, false);
    p.x.Focus(split.window);
    SleepUs(20000);
    for (int i = 0; i < 100 && split.inStep; ++i) {
        TimedPress(p.x, split, p.keys, edges[static_cast<std::size_t>(i)], p.r.split, false,
                   p.o.logs + "/torn-" + split.name + ".ppm");
        SleepUs(500);
    }
    Stop(split);
}

}  // namespace

void RunSuite(const Options& o, const Subject& programTemplate, const Subject& buffered, double firstTimeoutUs,
              SuiteResult& r)
{
    r.burstPresses = o.burstPresses;
    r.idleSeconds = o.idleSeconds;
    XServer server(kScreenW, kScreenH, o.logs + "/xvfb.log");
    const std::string display = server.Name();
    Connection x(display);
    x.AutoRepeat(false);
    const ArrowKeys keys(x);
    const Phase p{o, display, server.Pid(), x, keys, r};

    std::fprintf(stderr, "[%s] start-up: %d launches each\n", r.title.c_str(), o.launches);
    MeasureStartUp(x, display, o, programTemplate, MakeSubject("floor_client", {o.floorClient}), firstTimeoutUs, r);

    std::fprintf(stderr, "[%s] key phases: starting the subjects\n", r.title.c_str());
    KeySubjects s = StartKeySubjects(p, programTemplate, buffered, firstTimeoutUs);
    Probe probe(display, kProbe);
    SleepUs(200000);
    r.rssProgramKb = PeakRssKb(s.program.pid);
    r.rssMoverKb = PeakRssKb(s.mover.pid);
    r.idleAfterStart = MeasureIdlePhase(p, s, "after start");

    const std::vector<std::uint16_t> edges = EdgeRoute(o.presses);
    const std::vector<std::uint16_t> inner = InnerRoute(o.presses);
    MeasureLatency(p, s, probe, edges, inner);
    WriteLatencyLogs(p, s);
    MeasureBursts(p, s);
    r.idleAfterKeys = MeasureIdlePhase(p, s, "after the keys");
    MeasureRequests(p, s, edges, inner);
    for (Subject* subject : {&s.program, &s.mover, &s.large, &s.buffered})
        Stop(*subject);

    CheckTornDetection(p, edges);
    r.ran = true;
}

}  // namespace bench
