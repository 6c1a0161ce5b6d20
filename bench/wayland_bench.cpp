// SPDX-License-Identifier: MIT
// The Wayland benchmark: a private sway on wlroots' headless backend, the program and
// the Wayland floor client (wayland_floor) as its clients, and one probe that types
// and reads pixels in-process (wayland_probe). It measures start-up to the first whole
// correct picture, key to pixels, bursts and idle cost, each beside the floor in the
// same run, and prints one table. Start reading at main(), then Run().
#include "wayland_probe.h"

#include "procstat.h"
#include "sway_session.h"
#include "x_session.h"  // WaitUntil

#include "field/tile_moves.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using model::FieldModel;

// Defaults that Parse overwrites from the command line. The program and floor paths have no
// default, and Parse throws when either is left empty.
struct Options {
    std::string program, floor, logs = "build/bench/logs";
    int launches = 20;
    int presses = 400;
    int burst = 2000;
    double idleSeconds = 5;
    int refresh = 1000;  // the headless output's frames a second
};

// One client under measurement. appId is what sway is asked for when finding, focusing or moving
// the window, so it must match what the client announces. The client rectangle goes stale when the
// window opens elsewhere or is moved: Learn, Place and Bursts refresh it, and WaitFor and Shows
// grab whatever it says.
struct Subject {
    const char* name;
    std::string path;
    std::string appId;
    wl::Rect client;  // where its client area shows, learnt from the first launch
};

// evdev key codes of the arrows.
std::uint32_t EvdevOf(std::uint16_t key)
{
    switch (key) {
    case field::kKeyLeft: return 105;
    case field::kKeyUp: return 103;
    case field::kKeyRight: return 106;
    // The down arrow has no case of its own and lands here, as would a key that is not an arrow.
    // Callers pass just the four arrows.
    default: return 108;
    }
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An even
// count averages the middle two: {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> v)
{
    // No samples, for example when no burst run reached its final picture, gives 0 and not an
    // index past the end.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Nearest-rank percentile: the result is one of the samples, with no interpolation between two.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Adding 0.999999 before the cut rounds a fraction up but leaves a whole rank alone. With 20
    // samples p99 gives 19.8, so rank 20; with 400 it gives 396.
    const std::size_t rank = static_cast<std::size_t>(p / 100 * static_cast<double>(v.size()) + 0.999999);
    // Ranks count from 1 and indices from 0. The clamp keeps the rank within 1 and the sample
    // count, so p = 0 reads the smallest sample.
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Holds references to the options, the sway session and the probe, so all three must outlive it.
// Run fixes the order of the phases; the other methods rely on the client rectangles that earlier
// phases left in the subjects.
class Bench {
public:
    Bench(const Options& o, wl::SwaySession& sway, WaylandProbe& probe) : o_(o), sway_(sway), probe_(probe) {}

    int Run();

private:
    // Starts a subject against the private sway. With a tracePath, libwayland's protocol trace is
    // switched on and standard error goes to that file, apart from the ordinary log, so that
    // ReadTrace can parse it.
    e2e::ChildProcess Launch(const Subject& s, const std::string& tracePath = "")
    {
        e2e::SpawnOptions so;
        so.argv = {s.path};
        // The program is run without arguments; the floor is handed the app id it should use as
        // its one argument.
        if (s.appId != "org.ostrevan.Ostrevan")
            so.argv.push_back(s.appId);
        so.setEnv = sway_.ClientEnvironment();
        so.unsetEnv = wl::SwaySession::ClientUnsetEnvironment();
        so.outputPath = o_.logs + "/wayland-" + s.name + ".log";
        if (!tracePath.empty()) {
            so.setEnv.emplace_back("WAYLAND_DEBUG", "client");
            so.errorPath = tracePath;
        }
        return e2e::ChildProcess(so);
    }

    // Grabs the client area until it shows the picture; the time of the grab that did.
    std::optional<Clock::time_point> WaitFor(const Subject& s, const FieldModel& model, std::chrono::milliseconds timeout,
                                             int* grabs = nullptr)
    {
        // Rendered once, before the first grab, so that the loop costs one grab and one comparison
        // a turn.
        const model::Picture want = model.Render();
        const auto deadline = Clock::now() + timeout;
        // The deadline is tested before a grab, not after it, so a grab begun in time still counts
        // if it ends a little late.
        while (Clock::now() < deadline) {
            const std::optional<Capture> c = probe_.Grab(s.client.x, s.client.y, s.client.width, s.client.height);
            if (grabs)
                ++*grabs;
            // The whole client area must match pixel for pixel, so a half-drawn picture does not
            // end the wait. The sizes are compared too, since 2x6 and 3x4 pixels have equal counts
            // but are different pictures.
            if (c && c->width == want.width && c->height == want.height && c->pixels == want.pixels)
                return Clock::now();
        }
        return std::nullopt;
    }

    // The check of WaitFor made with a single grab and no waiting. The start-up methods use it
    // negated, to see that an old picture has gone.
    bool Shows(const Subject& s, const FieldModel& model)
    {
        const model::Picture want = model.Render();
        const std::optional<Capture> c = probe_.Grab(s.client.x, s.client.y, s.client.width, s.client.height);
        return c && c->width == want.width && c->height == want.height && c->pixels == want.pixels;
    }

    // The keys typed by the probe go to whichever window has the focus. An accepted command is
    // therefore not enough: this polls for up to 2 s until sway reports the view as focused, and
    // returns false if it does not.
    bool Focus(const Subject& s)
    {
        if (!sway_.Command("[app_id=\"" + s.appId + "\"] focus"))
            return false;
        return e2e::WaitUntil(2s, [&] {
            const std::optional<wl::View> v = sway_.FindView(s.appId);
            return v && v->focused;
        });
    }

    void Learn(Subject& s);
    double StartUp(const Subject& s);
    struct Phases {
        std::vector<double> connectedMs, committedMs, pictureMs;
    };
    void TracedStartUp(const Subject& s, Phases& phases);
    void Idle(const std::vector<pid_t>& pids, std::vector<ProcCounters>& cost);
    void Keys(std::vector<Subject*> subjects, std::vector<std::vector<double>>& times, std::vector<int>& lost);
    void Bursts(Subject& s, std::vector<double>& rates, int& exact);

    const Options& o_;
    wl::SwaySession& sway_;
    WaylandProbe& probe_;
};

// One untimed launch finds where the window shows.
void Bench::Learn(Subject& s)
{
    // The rectangle learnt here serves the start-up phases, where a subject is launched by itself
    // and a grab can begin before its window exists.
    e2e::ChildProcess p = Launch(s);
    const std::optional<wl::View> v = sway_.WaitForView(s.appId, p, 10s);
    if (!v)
        throw std::runtime_error(std::string(s.name) + ": no window on sway");
    s.client = v->client;
    if (!WaitFor(s, FieldModel{}, 10s))
        throw std::runtime_error(std::string(s.name) + ": the first launch did not show the start picture within 10 s");
}

// From just before the spawn to the grab that first shows the whole start picture, in ms.
double Bench::StartUp(const Subject& s)
{
    // The last launch's window gone from the screen first.
    e2e::WaitUntil(3s, [&] { return !sway_.FindView(s.appId) && !Shows(s, FieldModel{}); });
    // The clock starts before Launch, so the cost of creating the process is part of the figure,
    // for the program and the floor alike.
    const auto t0 = Clock::now();
    e2e::ChildProcess p = Launch(s);
    const std::optional<Clock::time_point> t1 = WaitFor(s, FieldModel{}, 10s);
    if (!t1)
        throw std::runtime_error(std::string(s.name) + ": the start picture did not show within 10 s");
    return Us(*t1 - t0) / 1000;
}

namespace {

// The wall clock in microseconds, cut to the 32 bits libwayland's trace prints.
std::uint32_t TraceClockUs()
{
    // The trace is stamped with the wall clock, so the steady clock used elsewhere could not be
    // compared with it.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The sum is made in 64 bits and then cut. The 32-bit value wraps about every 71.6 minutes, so
    // two readings may be subtracted as unsigned numbers but not compared by size.
    return static_cast<std::uint32_t>(ts.tv_sec * 1000000LL + ts.tv_nsec / 1000);
}

// From a WAYLAND_DEBUG trace, the times (in the trace's clock, microseconds) of the
// first request, made as soon as the client is connected, and of the first commit of
// a surface with a buffer attached: the window shown.
bool ReadTrace(const std::string& path, std::uint32_t& connected, std::uint32_t& committed)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    bool haveFirst = false, attached = false, haveCommit = false;
    // Stops at the first commit that carries a buffer; the rest of the trace is not read.
    while (!haveCommit && std::fgets(line, sizeof line, f)) {
        unsigned ms = 0, us = 0;
        // The arrow marks a request sent by the client. Events from the server and the client's
        // own messages on standard error lack it or the time stamp, and are skipped.
        if (std::sscanf(line, "[%u.%u]", &ms, &us) != 2 || !std::strstr(line, "]  -> "))
            continue;
        // The stamp reads milliseconds, a point, then three digits of microseconds: [1234.056]
        // gives 1234 * 1000 + 56 = 1234056.
        const std::uint32_t t = ms * 1000u + us;
        if (!haveFirst) {
            connected = t;
            haveFirst = true;
        }
        // A shell surface is first committed without a buffer, to ask for its configuration. That
        // commit shows nothing, so commits are ignored until a real buffer has been attached.
        if (std::strstr(line, ".attach(wl_buffer@"))
            attached = true;
        else if (attached && std::strstr(line, "wl_surface@") && std::strstr(line, ".commit()")) {
            committed = t;
            haveCommit = true;
        }
    }
    std::fclose(f);
    // False means no buffer was committed. The connected time may have been set all the same, so
    // callers must look at the result before using either value.
    return haveCommit;
}

}  // namespace

// A launch with libwayland's trace on: when the client connected, when it first
// committed a buffer, and when the whole start picture showed, in ms from the spawn.
// The trace slows the client a little; these launches are not the start-up figure.
void Bench::TracedStartUp(const Subject& s, Phases& phases)
{
    // If the last window were still up, the first grab would find the old start picture and end
    // the timing before the new client had drawn.
    e2e::WaitUntil(3s, [&] { return !sway_.FindView(s.appId) && !Shows(s, FieldModel{}); });
    const std::string trace = o_.logs + "/wayland-" + s.name + "-trace.log";
    const auto t0 = Clock::now();
    // Both clocks are read back to back before the spawn: t0 is the zero for the picture, w0 the
    // zero for the two times taken from the trace.
    const std::uint32_t w0 = TraceClockUs();
    e2e::ChildProcess p = Launch(s, trace);
    const std::optional<Clock::time_point> t1 = WaitFor(s, FieldModel{}, 10s);
    // The client is stopped before its trace is read, so that the file is no longer being written.
    p.Stop();
    std::uint32_t connected = 0, committed = 0;
    // A launch lacking the picture or the commit adds nothing at all, which keeps the three
    // vectors the same length.
    if (!t1 || !ReadTrace(trace, connected, committed))
        return;
    // The unsigned subtraction holds across a wrap of the clock: from 4294967000 to 704 is 1000
    // microseconds, so 1 ms.
    phases.connectedMs.push_back(static_cast<std::uint32_t>(connected - w0) / 1000.0);
    phases.committedMs.push_back(static_cast<std::uint32_t>(committed - w0) / 1000.0);
    phases.pictureMs.push_back(Us(*t1 - t0) / 1000);
}

// CPU time and wake-ups of each process over the idle time.
void Bench::Idle(const std::vector<pid_t>& pids, std::vector<ProcCounters>& cost)
{
    // The counters run from the start of a process, so a first reading is kept and subtracted from
    // a second. Entry i of cost belongs to pids[i].
    std::vector<ProcCounters> before;
    for (pid_t pid : pids)
        before.push_back(ReadCounters(pid));
    // The probe types and grabs nothing meanwhile, so the bench itself gives the clients no work.
    std::this_thread::sleep_for(std::chrono::duration<double>(o_.idleSeconds));
    cost.clear();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        ProcCounters after = ReadCounters(pids[i]);
        after.cpuTicks -= before[i].cpuTicks;
        after.runNs -= before[i].runNs;
        after.switches -= before[i].switches;
        // A difference is good only if both readings were.
        after.valid = after.valid && before[i].valid;
        cost.push_back(after);
    }
}

// The route: a run of 50 presses each way in turn, so that the tile crosses every edge
// and, going up after left, stands in four pieces at the corner. Subjects take turns
// in blocks of 20 presses, the focus handed over between blocks.
void Bench::Keys(std::vector<Subject*> subjects, std::vector<std::vector<double>>& times, std::vector<int>& lost)
{
    // Fifty presses an entry: presses 0 to 49 go right, 50 to 99 down, 100 to 149 left, 150 to 199
    // up, and 200 starts again. The count runs on across blocks, so the third block, 40 to 59,
    // turns halfway.
    const std::uint16_t order[] = {field::kKeyRight, field::kKeyDown, field::kKeyLeft, field::kKeyUp};
    // One model a subject, advanced by the same keys, says what its screen must show. The clients
    // must therefore stand at the start picture when this phase begins. The caller gives times and
    // lost one slot a subject.
    std::vector<FieldModel> models(subjects.size());
    std::vector<int> done(subjects.size(), 0);
    for (int block = 0; block * 20 < o_.presses; ++block) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            Subject& s = *subjects[i];
            if (!Focus(s))
                throw std::runtime_error(std::string(s.name) + ": sway did not give it the focus");
            // The second condition cuts the last block short: 50 presses make blocks of 20, 20 and
            // 10.
            for (int n = 0; n < 20 && done[i] < o_.presses; ++n, ++done[i]) {
                const std::uint16_t key = order[(done[i] / 50) % 4];
                // The model moves before the clock starts, so its step is not in the measured
                // time.
                models[i].KeyDown(key, {});
                const auto t0 = Clock::now();
                probe_.Key(EvdevOf(key), true);
                probe_.Key(EvdevOf(key), false);
                probe_.Flush();
                const std::optional<Clock::time_point> t1 = WaitFor(s, models[i], 2s);
                if (t1) {
                    times[i].push_back(Us(*t1 - t0));
                } else {
                    // A lost press leaves no sample in times, so the median and p99 speak of the
                    // presses that showed; the table has a row of its own for the others.
                    ++lost[i];
                    // Go on from what the screen may yet show: its next picture comes from the model.
                    WaitFor(s, models[i], 2s);
                }
            }
        }
    }
}

// Presses sent back to back without waiting: left and right in turn, then one down,
// so that only the last state is the final picture; timed until it shows, exactly.
void Bench::Bursts(Subject& s, std::vector<double>& rates, int& exact)
{
    // Both runs launch a fresh client, which starts from the same state as the new FieldModel it
    // is compared with. The number of runs is repeated in Run, in the "/2 exact" text and in the
    // test for a missed target.
    for (int run = 0; run < 2; ++run) {
        e2e::WaitUntil(3s, [&] { return !sway_.FindView(s.appId); });
        e2e::ChildProcess p = Launch(s);
        const std::optional<wl::View> v = sway_.WaitForView(s.appId, p, 10s);
        // The new window need not open where Place had put the last one, so the rectangle is
        // learnt again before any grab.
        if (v)
            s.client = v->client;
        if (!v || !WaitFor(s, FieldModel{}, 10s))
            throw std::runtime_error(std::string(s.name) + ": no start picture for the burst");
        FieldModel want;
        const auto t0 = Clock::now();
        for (int i = 0; i < o_.burst; ++i) {
            const std::uint16_t key = i % 2 ? field::kKeyLeft : field::kKeyRight;
            want.KeyDown(key, {});
            probe_.Key(EvdevOf(key), true);
            probe_.Key(EvdevOf(key), false);
            // Flushes after every 64th press, so that keys reach sway during the loop. Of 2000
            // presses, 1984 go out this way and the last 16 with the flush after the down key.
            if (i % 64 == 63)
                probe_.Flush();
        }
        want.KeyDown(field::kKeyDown, {});
        probe_.Key(EvdevOf(field::kKeyDown), true);
        probe_.Key(EvdevOf(field::kKeyDown), false);
        probe_.Flush();
        const std::optional<Clock::time_point> t1 = WaitFor(s, want, 20s);
        if (t1) {
            ++exact;
            // A press is two events, down and up, and the closing down key adds one press: a burst
            // of 2000 makes 4002 events, which in half a second is 8004 a second.
            rates.push_back(2.0 * (o_.burst + 1) / std::chrono::duration<double>(*t1 - t0).count());
        }
    }
}

// Puts the window's container at (x, y) and learns where its client area went.
void Place(wl::SwaySession& sway, Subject& s, int x, int y)
{
    // sway answers the command and moves the window in its own time, so the new place is polled
    // for rather than assumed.
    sway.Command("[app_id=\"" + s.appId + "\"] move position " + std::to_string(x) + " " + std::to_string(y));
    e2e::WaitUntil(2s, [&] {
        const std::optional<wl::View> v = sway.FindView(s.appId);
        // Stored at every poll, so when the wait ends the subject holds the rectangle that was
        // seen last.
        if (v)
            s.client = v->client;
        return v && v->outer.x == x;
    });
}

// The widths are minimums: a longer text is printed whole and pushes its row out of line. Bars and
// dashes make the output a Markdown table.
void PrintRow(std::FILE* out, const char* figure, const char* target, const std::string& program,
              const std::string& floor, const std::string& ratio)
{
    std::fprintf(out, "| %-34s | %-8s | %-16s | %-16s | %-10s |\n", figure, target, program.c_str(), floor.c_str(),
                 ratio.c_str());
}

std::string Fixed(double v, const char* unit, int decimals = 2)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, unit);
    return buf;
}

// Formats a / b and judges it. A target of 0 or less means the ratio is just shown. met is lowered
// on a miss and not raised again, so one flag can gather many rows; it may be null.
std::string Ratio(double a, double b, double target, bool* met)
{
    char buf[64];
    const double r = b > 0 ? a / b : 0;
    // Judged before rounding: 12.54 against 10 with a target of 1.25 prints "1.25x MISS".
    const bool ok = target <= 0 || r <= target;
    if (met && !ok)
        *met = false;
    std::snprintf(buf, sizeof buf, "%.2fx%s", r, ok ? "" : " MISS");
    return buf;
}

// Returns 0 when the targets are met and 2 when one is missed; a phase that cannot be measured
// throws. The output mode is set first, and the start-up launches come before Place and Bursts,
// which change the rectangles found by Learn.
int Bench::Run()
{
    // A grab waits for sway's next frame: at 1000 frames a second that wait is short
    // beside what is measured.
    if (!sway_.Command("output HEADLESS-1 mode --custom 1280x1024@" + std::to_string(o_.refresh) + "Hz"))
        throw std::runtime_error("sway refused the output mode");
    Subject program{"program", o_.program, "org.ostrevan.Ostrevan", {}};
    Subject floor{"floor", o_.floor, "org.ostrevan.Floor", {}};
    Learn(program);
    Learn(floor);
    std::vector<double> startProgram, startFloor;
    // Program and floor take turns, so that a slow drift of the machine weighs on both alike.
    for (int i = 0; i < o_.launches; ++i) {
        startProgram.push_back(StartUp(program));
        startFloor.push_back(StartUp(floor));
    }
    Phases phasesProgram, phasesFloor;
    // Half as many launches as the untraced ones, but at least two: 20 gives 10, and 3 gives 2.
    for (int i = 0; i < std::max(2, o_.launches / 2); ++i) {
        TracedStartUp(program, phasesProgram);
        TracedStartUp(floor, phasesFloor);
    }

    e2e::WaitUntil(3s, [&] { return !sway_.FindView(program.appId) && !sway_.FindView(floor.appId); });
    e2e::ChildProcess pp = Launch(program);
    if (!sway_.WaitForView(program.appId, pp, 10s))
        throw std::runtime_error("program: no window for the key phase");
    e2e::ChildProcess pf = Launch(floor);
    if (!sway_.WaitForView(floor.appId, pf, 10s))
        throw std::runtime_error("floor: no window for the key phase");
    // The left edges lie 600 pixels apart, so that both windows can stay up together through the
    // idle and key phases. A window wider than that would reach into the other's area.
    Place(sway_, program, 100, 100);
    Place(sway_, floor, 700, 100);
    if (!WaitFor(program, FieldModel{}, 5s) || !WaitFor(floor, FieldModel{}, 5s))
        throw std::runtime_error("no start picture after placing the windows");
    std::vector<ProcCounters> idleStart, idleKeys;
    // The program goes first here and in the Keys call, so index 0 is the program and 1 the floor
    // in the results below.
    Idle({pp.Pid(), pf.Pid()}, idleStart);
    std::vector<std::vector<double>> keys(2);
    std::vector<int> lost(2, 0);
    Keys({&program, &floor}, keys, lost);
    Idle({pp.Pid(), pf.Pid()}, idleKeys);
    // Memory is read from the live processes, so this must come before Stop.
    const long rssProgram = PeakRssKb(pp.Pid()), rssFloor = PeakRssKb(pf.Pid());
    const ResidentSplit splitProgram = SplitResident(pp.Pid()), splitFloor = SplitResident(pf.Pid());
    // Bursts waits for the subject's old window to vanish before launching its own, so these two
    // must end first.
    pp.Stop();
    pf.Stop();

    std::vector<double> rateProgram, rateFloor;
    int exactProgram = 0, exactFloor = 0;
    Bursts(program, rateProgram, exactProgram);
    Bursts(floor, rateFloor, exactFloor);

    bool met = true;
    const std::string path = o_.logs + "/wayland-last-run.txt";
    std::FILE* files[] = {stdout, std::fopen(path.c_str(), "w")};
    // The table is built once for the terminal and once for the file; a file that could not be
    // opened is skipped. met keeps its value between the two passes, which judge the same figures.
    for (std::FILE* out : files) {
        if (!out)
            continue;
        std::fprintf(out,
                     "Wayland: sway 1.7 headless (pixman, 1280x1024), the program and wayland_floor as its clients.\n"
                     "The probe is one client of sway: keys through a virtual keyboard of its own, pixels through\n"
                     "screencopy of the client area; each grab waits for sway's next frame. No process starts between\n"
                     "a key and its picture.\n\n");
        PrintRow(out, "figure", "target", "program", "floor", "ratio");
        PrintRow(out, "---", "---", "---", "---", "---");
        PrintRow(out, ("start-up, median of " + std::to_string(o_.launches)).c_str(), "<= 1.25x",
                 Fixed(Median(startProgram), "ms"), Fixed(Median(startFloor), "ms"),
                 Ratio(Median(startProgram), Median(startFloor), 1.25, &met));
        // The traced rows need at least one complete trace from both sides; otherwise they are
        // left out and the targets are unaffected.
        if (!phasesProgram.pictureMs.empty() && !phasesFloor.pictureMs.empty()) {
            const struct {
                const char* name;
                const std::vector<double>&p, &f;
            } phases[] = {
                {"  traced: spawn to connected", phasesProgram.connectedMs, phasesFloor.connectedMs},
                {"  traced: to the first buffer committed", phasesProgram.committedMs, phasesFloor.committedMs},
                {"  traced: to the whole start picture", phasesProgram.pictureMs, phasesFloor.pictureMs},
            };
            for (const auto& ph : phases)
                PrintRow(out, ph.name, "", Fixed(Median(ph.p), "ms"), Fixed(Median(ph.f), "ms"),
                         Ratio(Median(ph.p), Median(ph.f), 0, nullptr));
        }
        PrintRow(out, ("key to pixels, median of " + std::to_string(o_.presses)).c_str(), "<= 1.1x",
                 Fixed(Median(keys[0]), "us", 0), Fixed(Median(keys[1]), "us", 0),
                 Ratio(Median(keys[0]), Median(keys[1]), 1.1, &met));
        PrintRow(out, "key to pixels, p99", "", Fixed(Percentile(keys[0], 99), "us", 0),
                 Fixed(Percentile(keys[1], 99), "us", 0), Ratio(Percentile(keys[0], 99), Percentile(keys[1], 99), 0, nullptr));
        PrintRow(out, "presses not shown within 2 s", "0", std::to_string(lost[0]), std::to_string(lost[1]), "");
        // These two demands have no ratio to carry them, so they lower met directly. They apply to
        // the program; the floor's counts are shown for comparison.
        if (exactProgram != 2 || lost[0] != 0)
            met = false;
        PrintRow(out, ("burst of " + std::to_string(o_.burst) + " presses: final picture").c_str(), "exact",
                 std::to_string(exactProgram) + "/2 exact", std::to_string(exactFloor) + "/2 exact", "");
        PrintRow(out, "burst: key events/s, median", "", Fixed(Median(rateProgram), "/s", 0),
                 Fixed(Median(rateFloor), "/s", 0), "");
        PrintRow(out, "peak RSS after the keys", "<= 1.25x", Fixed(rssProgram / 1024.0, "MB"),
                 Fixed(rssFloor / 1024.0, "MB"), Ratio(rssProgram, rssFloor, 1.25, &met));
        PrintRow(out, "  resident then: own (binary, heap, stack)", "", Fixed(splitProgram.ownKb / 1024.0, "MB"),
                 Fixed(splitFloor.ownKb / 1024.0, "MB"), Ratio(splitProgram.ownKb, splitFloor.ownKb, 0, nullptr));
        PrintRow(out, "  resident then: shared libraries", "", Fixed(splitProgram.librariesKb / 1024.0, "MB"),
                 Fixed(splitFloor.librariesKb / 1024.0, "MB"),
                 Ratio(splitProgram.librariesKb, splitFloor.librariesKb, 0, nullptr));
        const struct {
            const char* name;
            std::vector<ProcCounters>& cost;
        } idles[] = {{"idle after start: CPU ms, wake-ups", idleStart}, {"idle after the keys: CPU ms, wake-ups", idleKeys}};
        for (const auto& idle : idles) {
            // Run time comes in nanoseconds: 1500000 prints as "1.50 ms,", followed by the number
            // of switches. A reading that failed shows as a question mark.
            auto text = [](const ProcCounters& c) {
                return c.valid ? Fixed(c.runNs / 1e6, "ms,", 2) + " " + std::to_string(c.switches) : std::string("?");
            };
            if (!idleStart[0].valid || idle.cost[0].runNs != 0 || idle.cost[0].switches != 0)
                met = false;
            PrintRow(out, idle.name, "0, 0", text(idle.cost[0]), text(idle.cost[1]), "");
        }
        // The verdict stands last because the rows above settle met while they are printed.
        std::fprintf(out, "\n%s\n", met ? "every target met" : "a target missed");
        if (out != stdout)
            std::fclose(out);
    }
    return met ? 0 : 2;
}

Options Parse(int argc, char** argv)
{
    Options o;
    // Arguments are read in pairs, a flag and its value. A value that is not a number makes stoi
    // or stod throw, which main reports like any other failure.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--program")
            o.program = value;
        else if (flag == "--floor")
            o.floor = value;
        else if (flag == "--logs")
            o.logs = value;
        else if (flag == "--launches")
            o.launches = std::stoi(value);
        else if (flag == "--presses")
            o.presses = std::stoi(value);
        else if (flag == "--burst")
            o.burst = std::stoi(value);
        else if (flag == "--refresh")
            o.refresh = std::stoi(value);
        else if (flag == "--idle")
            o.idleSeconds = std::stod(value);
        else
            throw std::runtime_error("unknown option " + flag);
    }
    if (o.program.empty() || o.floor.empty())
        throw std::runtime_error("usage: ostrevan_wayland_bench --program PATH --floor PATH [--logs DIR] [--launches N] "
                                 "[--presses N] [--burst N] [--idle SECONDS]");
    return o;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    try {
        const bench::Options o = bench::Parse(argc, argv);
        // Made before the session and the clients start, since both are given this directory for
        // their logs.
        std::filesystem::create_directories(o.logs);
        const std::string why = wl::SwayUnavailableReason();
        if (!why.empty())
            throw std::runtime_error(why);
        wl::SwaySession sway(o.logs);
        // The probe runs in this process and is constructed without arguments, so the session's
        // variables are put into the bench's own environment before it is made.
        for (const auto& [name, value] : sway.ClientEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        // Declared after the session, so it is destroyed first, while sway is still there.
        bench::WaylandProbe probe;
        return bench::Bench(o, sway, probe).Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ostrevan_wayland_bench: %s\n", e.what());
        // 1 means the run could not be completed, apart from the 2 that Run returns for a missed
        // target.
        return 1;
    }
}
