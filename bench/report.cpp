// SPDX-License-Identifier: MIT
// The table's rows, one function per section, and the printing of them.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

namespace bench {
namespace {

// The envelope: the most each figure may be, as a ratio to its floor in the same run.
constexpr double kStartUp = 1.25;       // exec to the whole start picture, against floor_client
// The two key limits apply only in runs that timed the off-screen floor; without its samples
// LatencyRows adds neither row.
constexpr double kKeyMedian = 1.1;      // against the floor that composes off-screen (floor_win32 under wine)
constexpr double kKeyP99 = 1.4;         // the same floor's p99
constexpr double kPeakResident = 1.25;  // VmHWM after start, against floor_client's
constexpr double kLargeClient = 1.2;    // the 3000x2000 client's median against the 242 one's
// The waits for the server before the first picture: at most as many as the program
// took when the envelope was set.
constexpr double kRoundTripsBeforePicture = 6;

// Turns a NaN into "-", so a figure that could not be worked out still fills its column. An
// infinite ratio is not caught here and prints as the C library spells it.
std::string Fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "-";
    char buf[64];
    // snprintf bounds the write to buf, so a huge value is cut short and cannot overrun it.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Ms(double v) { return Fixed(v, 2) + " ms"; }
std::string Us(double v) { return Fixed(v, 0) + " us"; }
// A negative size is the mark for an unreadable figure (PeakRssKb and ResidentSplit use -1), so it
// prints as "-". Otherwise 2560 kB gives "2.50 MB".
std::string Mb(double kb) { return kb < 0 ? "-" : Fixed(kb / 1024.0, 2) + " MB"; }
std::string Count(long n) { return std::to_string(n); }
std::string Times(double q) { return Fixed(q, 2) + "x"; }

// Builds a row of columns. Cells left out stay blank, and a pass left unset means the row only
// informs: Print gives it no verdict and it cannot count as a miss.
Row Line(const std::string& what, const std::string& prog = "", const std::string& floor = "",
         const std::string& ratio = "", const std::string& target = "", std::optional<bool> pass = std::nullopt)
{
    return Row{what, prog, floor, ratio, target, pass, false};
}

// The whole text goes into what, and the note flag makes Print write it as it is, outside the
// column widths.
Row Note(const std::string& text) { return Row{text, "", "", "", "", std::nullopt, true}; }

// A target of the Linux build alone: a Windows build's row only shows the figure.
Row LinuxTarget(const SuiteResult& r, Row row)
{
    // Only the verdict goes. The target's text stays in its column, so such a row can show a limit
    // with nothing after it, and it never adds to the misses.
    if (r.windowsBuild)
        row.pass.reset();
    return row;
}

// A figure held to a ratio to its floor.
Row RatioRow(const std::string& what, double prog, double floor, const std::function<std::string(double)>& fmt,
             double limit)
{
    // A floor of zero gives infinity or NaN here; the isfinite test below turns either into a
    // miss.
    const double q = prog / floor;
    // Shows the limit with only the decimals it needs: 1.4 times 10 is whole, so it prints as 1.4,
    // while 1.25 times 10 is 12.5 and prints as 1.25.
    const int decimals = limit * 10 == std::round(limit * 10) ? 1 : 2;
    // The unrounded ratio is compared, so 1.253 against a limit of 1.25 shows as "1.25x" and is
    // still a miss.
    return Line(what, fmt(prog), fmt(floor), Times(q), "<= " + Fixed(limit, decimals) + "x", std::isfinite(q) && q <= limit);
}

// Lists request names with their count per press, the most frequent first. With 200 presses, 400
// of one request and 200 of another read as 2.00 and then 1.00.
std::string Opcodes(const std::map<std::string, long>& m, long presses)
{
    // The count comes first in the pair so that the pairs sort by it; the name only settles ties.
    std::vector<std::pair<long, std::string>> v;
    for (const auto& [name, n] : m)
        v.push_back({n, name});
    // Sorting through reverse iterators leaves the vector in descending order, with equal counts
    // in reverse order of name.
    std::sort(v.rbegin(), v.rend());
    std::string s;
    for (const auto& [n, name] : v) {
        if (!s.empty())
            s += ", ";
        // Dividing by at least 1 avoids a division by zero; with no presses the raw counts are
        // shown.
        s += name + " " + Fixed(static_cast<double>(n) / std::max(1L, presses), 2);
    }
    return s.empty() ? "none" : s;
}

void StartUpRows(const SuiteResult& r, std::vector<Row>& rows)
{
    char shade[16];
    // The shade is padded to six hex digits, so a colour with a small red part keeps its leading
    // zeros.
    std::snprintf(shade, sizeof shade, "#%06X", r.shade);
    rows.push_back(
        LinuxTarget(r, RatioRow("start-up, exec to tile on screen, median", Median(r.startProgram), Median(r.startFloor), Ms, kStartUp)));
    rows.push_back(Line("  launches", Count(static_cast<long>(r.startProgram.size())), Count(static_cast<long>(r.startFloor.size()))));
    const auto& P = r.phasesProgram;
    const auto& F = r.phasesFloor;
    // The recorded phases need samples from both sides, since each row is a ratio. They stay empty
    // when the server offers no RECORD extension, and then the strace round-trip row, which sits
    // in the same block, is left out too.
    if (!P.pictureMs.empty() && !F.pictureMs.empty()) {
        const std::string n = Count(static_cast<long>(P.pictureMs.size()));
        rows.push_back(Line("  start recorded by the server (" + n + " launches each): medians"));
        // The tuples hold pointers to the sample vectors, so nothing is copied and one loop body
        // serves all three phases.
        for (const auto& [what, p, f] : {std::tuple{"    exec to connected", &P.connectedMs, &F.connectedMs},
                                         std::tuple{"    exec to the window's map request", &P.mappedMs, &F.mappedMs},
                                         std::tuple{"    exec to the whole start picture", &P.pictureMs, &F.pictureMs}})
            rows.push_back(Line(what, Ms(Median(*p)), Ms(Median(*f)), Times(Median(*p) / Median(*f))));
        const double trips = Median(P.roundTrips);
        rows.push_back(LinuxTarget(r, Line("    round trips before the first drawing request (strace)", Fixed(trips, 0),
                                           Fixed(Median(F.roundTrips), 0), "", "<= " + Fixed(kRoundTripsBeforePicture, 0),
                                           trips <= kRoundTripsBeforePicture)));
    }
    rows.push_back(Line("  bevel shadow colour seen", shade, "#808080"));
}

// Sets the program against two floors: r.floor, whose rows only inform, and the buffered floor,
// whose median and p99 rows carry the section's only targets.
void LatencyRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& P = r.program;
    const LatencyLog& F = r.floor;
    rows.push_back(Line("key to pixels, median", Us(Median(P.us)), Us(Median(F.us)), Times(Median(P.us) / Median(F.us))));
    rows.push_back(Line("key to pixels, p99", Us(Percentile(P.us, 99)), Us(Percentile(F.us, 99)),
                        Times(Percentile(P.us, 99) / Percentile(F.us, 99))));
    rows.push_back(Line("key to pixels, presses away from the edges, median", Us(Median(P.plainUs)), Us(Median(F.plainUs)),
                    Times(Median(P.plainUs) / Median(F.plainUs))));
    rows.push_back(Line("key to pixels, first press", Us(P.firstUs), Us(F.firstUs)));
    if (!r.buffered.us.empty())
        rows.push_back(Line("  " + r.bufferedName + " (composed off-screen): median, torn, never shown", "",
                        Us(Median(r.buffered.us)) + ", " + Count(r.buffered.tornGrabs) + ", " + Count(r.buffered.lost),
                        Times(Median(r.buffered.us) / Median(F.us))));
    // A run without the buffered floor has no samples to hold the program to, so both rows are
    // left out and neither can miss.
    if (!r.buffered.us.empty()) {
        rows.push_back(RatioRow("key to pixels against " + r.bufferedName + ", median", Median(P.us), Median(r.buffered.us),
                                Us, kKeyMedian));
        rows.push_back(LinuxTarget(r, RatioRow("key to pixels against " + r.bufferedName + ", p99", Percentile(P.us, 99),
                                               Percentile(r.buffered.us, 99), Us, kKeyP99)));
    }
    // The 0th percentile serves as the minimum.
    rows.push_back(Line("key to pixels, minimum", Us(Percentile(P.us, 0)), Us(Percentile(F.us, 0))));
    rows.push_back(Line("  presses (with a ghost / the corner ghost)",
                    Count(P.presses) + " (" + Count(P.withGhost) + "/" + Count(P.withCorner) + ")", Count(F.presses)));
    // Divides by blockPresses, not presses: TimedBlock adds to it only when the subject's counters
    // could be read before and after the block, so cost and presses cover the same blocks. With
    // none counted the result is NaN, which Fixed shows as "-".
    const auto perPress = [](const LatencyLog& l, double v) { return l.blockPresses ? v / static_cast<double>(l.blockPresses) : NAN; };
    // Nanoseconds over 1e3 give microseconds: 4,500,000 ns over 100 presses is 45 us. The ratio
    // takes the raw nanoseconds, as the unit cancels out.
    rows.push_back(Line("CPU time of the subject per press (and release)", Us(perPress(P, P.runNs / 1e3)),
                    Us(perPress(F, F.runNs / 1e3)), Times(perPress(P, P.runNs) / perPress(F, F.runNs))));
    rows.push_back(Line("X server CPU time per press (reads included)", Us(perPress(P, P.serverRunNs / 1e3)),
                    Us(perPress(F, F.serverRunNs / 1e3)), Times(perPress(P, P.serverRunNs) / perPress(F, F.serverRunNs))));
    rows.push_back(Line("wake-ups of the subject per press (and release)", Fixed(perPress(P, static_cast<double>(P.wakeUps)), 2),
                    Fixed(perPress(F, static_cast<double>(F.wakeUps)), 2)));
    // Measured on the benchmark's own window, so there is no program figure and the cell stays
    // blank.
    rows.push_back(Line("XTEST to KeyPress (own window), median", "", Us(Median(r.probeUs))));
    rows.push_back(Line("one GetImage round trip, 62x57 / 242x242", "", Us(Median(r.grabPartUs)) + " / " + Us(Median(r.grabWholeUs))));
}

// The first three verdicts look at the program alone; the floor's counts stand beside them for
// comparison and cannot cause a miss.
void CorrectnessRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& P = r.program;
    const LatencyLog& F = r.floor;
    rows.push_back(Line("torn grabs (presses)", Count(P.tornGrabs) + " (" + Count(P.tornPresses) + ")",
                    Count(F.tornGrabs) + " (" + Count(F.tornPresses) + ")", "", "= 0", P.tornGrabs == 0));
    rows.push_back(Line("settled frames not as the rules give", Count(P.wrongAfter), Count(F.wrongAfter), "", "= 0", P.wrongAfter == 0));
    rows.push_back(Line("presses never shown", Count(P.lost), Count(F.lost), "", "= 0", P.lost == 0));
    // Here the test runs the other way: a floor that draws in two steps has to produce torn grabs.
    // If it gave none, a zero in the torn row above would prove nothing.
    rows.push_back(Line("  check: torn grabs of a floor drawing in two steps", "",
                    Count(r.split.tornGrabs) + " in " + Count(r.split.presses) + " presses", "", "> 0", r.split.tornGrabs > 0));
}

void BurstRows(const SuiteResult& r, std::vector<Row>& rows)
{
    // Each press brings a release as well, so the rate is doubled: 500 presses/s are 1000 key
    // events/s. The ratio below can use presses, since the factor cancels out.
    const auto events = [](const BurstLog& b) { return Fixed(Median(b.pressesPerSecond) * 2, 0); };
    const auto exact = [](const BurstLog& b) { return Count(b.exact) + "/" + Count(b.runs) + " exact"; };
    rows.push_back(Line("burst of " + Count(r.burstPresses) + " presses: key events/s, median", events(r.burstProgram),
                    events(r.burstFloor), Times(Median(r.burstProgram.pressesPerSecond) / Median(r.burstFloor.pressesPerSecond))));
    // The runs > 0 test matters, because with no burst run 0 == 0 would pass.
    rows.push_back(Line("burst: final picture exactly right", exact(r.burstProgram), exact(r.burstFloor), "", "no press lost",
                    r.burstProgram.runs > 0 && r.burstProgram.exact == r.burstProgram.runs));
}

void SizeRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& G = r.large;
    const LatencyLog& P = r.program;
    // Both medians cover only presses away from the edges. The large client walks the inner route
    // and the 242 one the edge route, so comparing all presses would mix in the cost of ghosts.
    const double q = Median(G.plainUs) / Median(P.plainUs);
    // The floor column holds the program's own figure at 242, marked as such, not a floor
    // program's.
    rows.push_back(LinuxTarget(r, Line("key to pixels, client 3000x2000, median", Us(Median(G.plainUs)),
                                       Us(Median(P.plainUs)) + " (242)", Times(q), "<= " + Fixed(kLargeClient, 1) + "x",
                                       q <= kLargeClient)));
    rows.push_back(Line("key to pixels, client 3000x2000, p99", Us(Percentile(G.plainUs, 99)), Us(Percentile(P.plainUs, 99)) + " (242)",
                    Times(Percentile(G.plainUs, 99) / Percentile(P.plainUs, 99))));
    rows.push_back(Line("  3000x2000: presses, torn, never shown", Count(G.presses) + ", " + Count(G.tornGrabs) + ", " + Count(G.lost)));
}

void ResourceRows(const SuiteResult& r, std::vector<Row>& rows)
{
    // The start figures are medians over the timed launches, against floor_client. The rows after
    // the bursts are single readings of the long-running instances.
    rows.push_back(LinuxTarget(r, RatioRow("peak RSS after start (floor: floor_client)", Median(r.rssStartProgramKb),
                                           Median(r.rssStartFloorKb), Mb, kPeakResident)));
    rows.push_back(Line("  resident after start: own (binary, heap, stack)", Mb(Median(r.ownStartProgramKb)),
                        Mb(Median(r.ownStartFloorKb)), Times(Median(r.ownStartProgramKb) / Median(r.ownStartFloorKb))));
    rows.push_back(Line("  resident after start: shared libraries", Mb(Median(r.librariesStartProgramKb)),
                        Mb(Median(r.librariesStartFloorKb)),
                        Times(Median(r.librariesStartProgramKb) / Median(r.librariesStartFloorKb))));
    rows.push_back(Line("peak RSS after the bursts (against floor_client after start)", Mb(static_cast<double>(r.rssProgramBurstKb)),
                        Mb(Median(r.rssStartFloorKb)), Times(static_cast<double>(r.rssProgramBurstKb) / Median(r.rssStartFloorKb))));
    rows.push_back(Line("  peak RSS after bursts, floor_mover", "", Mb(static_cast<double>(r.rssMoverBurstKb))));
    // Shows both clocks, since the milliseconds are too coarse for a short wake: 3400 ns on a CPU
    // with no tick counted reads "0 ms (3 us)". Counters that could not be read give "-".
    const auto cpu = [](const IdleCost& c) { return c.valid ? Fixed(c.cpuMs, 0) + " ms (" + Fixed(c.runNs / 1e3, 0) + " us)" : "-"; };
    // Whole seconds print without a decimal, so 10 gives "idle 10 s" and 2.5 gives "idle 2.5 s".
    const std::string idle = "idle " + Fixed(r.idleSeconds, r.idleSeconds == std::floor(r.idleSeconds) ? 0 : 1) + " s ";
    // The first element spells out the pair type so that the list's type can be deduced; the
    // second can then be plain braces.
    for (const auto& [label, row] : {std::pair<std::string, const IdleRow*>{"after start", &r.idleAfterStart},
                                     {"after the keys", &r.idleAfterKeys}}) {
        // The target is exactly zero on both clocks, and valid must hold too, so that counters
        // that were never read cannot pass as an idle program.
        rows.push_back(Line(idle + label + ": CPU time (on-CPU)", cpu(row->program), cpu(row->floor), "", "= 0",
                        row->program.valid && row->program.runNs == 0 && row->program.cpuMs == 0));
        rows.push_back(Line(idle + label + ": wake-ups", Count(row->program.wakeUps), Count(row->floor.wakeUps), "", "= 0",
                        row->program.valid && row->program.wakeUps == 0));
        rows.push_back(Line("  the same, 3000x2000 instance", cpu(row->large) + ", " + Count(row->large.wakeUps)));
    }
}

void RequestRows(const SuiteResult& r, std::vector<Row>& rows)
{
    // Without RECORD the counts would all be zero and look like a measurement, so one row says so
    // and the section ends.
    if (!r.recordAvailable) {
        rows.push_back(Line("X requests per key press", "no RECORD"));
        return;
    }
    const auto per = [](long n, long presses) { return Fixed(static_cast<double>(n) / std::max(1L, presses), 2); };
    const RequestCounts& A = r.reqProgram;
    const RequestCounts& B = r.reqFloor;
    const RequestCounts& L = r.reqLarge;
    rows.push_back(Line("  X connections of the process recorded", Count(A.connections), Count(B.connections)));
    rows.push_back(Line("X requests per key press (after the press)", per(A.requestsAfterPress, A.presses), per(B.requestsAfterPress, B.presses)));
    rows.push_back(Line("X requests per key release", per(A.requestsAfterRelease, A.releases), per(B.requestsAfterRelease, B.releases)));
    rows.push_back(Line("X round trips (replies) per key press", per(A.replies, A.presses), per(B.replies, B.presses)));
    rows.push_back(Line("  3000x2000: requests, round trips per press",
                    per(L.requestsAfterPress, L.presses) + ", " + per(L.replies, L.presses)));
    // Notes, because a list of request names can be far longer than a column.
    rows.push_back(Note("  program's requests per press: " + Opcodes(A.requests, A.presses)));
    if (!A.repliedRequests.empty())
        rows.push_back(Note("  program's round trips per press: " + Opcodes(A.repliedRequests, A.presses)));
    rows.push_back(Note("  floor_mover's requests per press: " + Opcodes(B.requests, B.presses)));
}

void BinaryRows(const SuiteResult& r, std::vector<Row>& rows)
{
    // A negative file size means there is no figure. The loaded part is added only when known, so
    // 20480 bytes on disk and 24576 loaded read "20 KiB (24 loaded)", and a file that is not ELF
    // shows its disk size alone.
    const auto size = [](const BinarySize& b) {
        return b.file < 0 ? std::string("-")
                          : Fixed(b.file / 1024.0, 0) + " KiB" + (b.loaded >= 0 ? " (" + Fixed(b.loaded / 1024.0, 0) + " loaded)" : "");
    };
    rows.push_back(Line("binary size (floor: floor_client)", size(r.sizeProgram), size(r.sizeFloorClient)));
}

// The widths are minimums: a longer cell is not cut but pushes the rest of its line to the right.
// The heading and the rows both come through here, so they line up.
std::string Columns(const std::string& what, const std::string& prog, const std::string& floor, const std::string& ratio,
                    const std::string& target, const std::string& verdict)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-44s %-16s %-16s %-8s %-14s %s\n", what.c_str(), prog.c_str(), floor.c_str(),
                  ratio.c_str(), target.c_str(), verdict.c_str());
    return buf;
}

}  // namespace

// The order of this list is the order of the table. Each section has the same signature and
// appends to the shared vector, so a new one needs only its function and a place here.
std::vector<Row> Rows(const SuiteResult& r)
{
    std::vector<Row> rows;
    for (const auto& section : {StartUpRows, LatencyRows, CorrectnessRows, BurstRows, SizeRows, ResourceRows, RequestRows,
                                BinaryRows})
        section(r, rows);
    return rows;
}

// Adds to misses without resetting it, so a caller can pass one counter through several runs.
void Print(const SuiteResult& r, std::ostream& out, int& misses)
{
    out << "\n" << r.title << "\n" << Columns("figure", "program", "floor", "ratio", "target", "") << std::string(112, '-') << "\n";
    if (!r.ran) {
        out << "not run: " << r.failure << "\n";
        // rfind with position 0 matches only at the start of the text, so a failure that mentions
        // the word later still counts.
        if (r.failure.rfind("skipped", 0) != 0)
            ++misses;
        return;
    }
    for (const Row& row : Rows(r)) {
        if (row.note) {
            out << row.what << "\n";
            continue;
        }
        std::string verdict;
        // Tests whether a verdict was set, not its value; *row.pass below is the value.
        if (row.pass) {
            verdict = *row.pass ? "PASS" : "MISS";
            if (!*row.pass)
                ++misses;
        }
        out << Columns(row.what, row.program, row.floor, row.ratio, row.target, verdict);
    }
}

}  // namespace bench
