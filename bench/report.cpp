// SPDX-License-Identifier: MIT
// The table's rows, one function per section, and the printing of them.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

namespace bench {
namespace {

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
std::string Count(long n) { return std::to_string(n); }
std::string Times(double q) { return Fixed(q, 2) + "x"; }

Row Line(const std::string& what, const std::string& prog = "", const std::string& floor = "",
         const std::string& ratio = "", const std::string& target = "", std::optional<bool> pass = std::nullopt)
{
    return Row{what, prog, floor, ratio, target, pass, false};
}

Row Note(const std::string& text) { return Row{text, "", "", "", "", std::nullopt, true}; }

// A figure held to a ratio to its floor.
Row RatioRow(const std::string& what, double prog, double floor, const std::function<std::string(double)>& fmt,
             double limit)
{
    const double q = prog / floor;
    const int decimals = limit * 10 == std::round(limit * 10) ? 1 : 2;
    return Line(what, fmt(prog), fmt(floor), Times(q), "<= " + Fixed(limit, decimals) + "x", std::isfinite(q) && q <= limit);
}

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

void StartUpRows(const SuiteResult& r, std::vector<Row>& rows)
{
    char shade[16];
    std::snprintf(shade, sizeof shade, "#%06X", r.Shade);
    rows.push_back(RatioRow("start-up, exec to tile on screen, median", Median(r.StartProgram), Median(r.StartFloor), Ms, 1.5));
    rows.push_back(Line("  launches", Count(static_cast<long>(r.StartProgram.size())), Count(static_cast<long>(r.StartFloor.size()))));
    rows.push_back(Line("  bevel shadow colour seen", shade, "#808080"));
}

void LatencyRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& P = r.Program;
    const LatencyLog& F = r.Floor;
    rows.push_back(RatioRow("key to pixels, median", Median(P.Us), Median(F.Us), Us, 1.1));
    rows.push_back(RatioRow("key to pixels, p99", Percentile(P.Us, 99), Percentile(F.Us, 99), Us, 1.3));
    rows.push_back(Line("key to pixels, presses away from the edges, median", Us(Median(P.PlainUs)), Us(Median(F.PlainUs)),
                    Times(Median(P.PlainUs) / Median(F.PlainUs))));
    rows.push_back(Line("key to pixels, first press", Us(P.FirstUs), Us(F.FirstUs)));
    if (!r.Buffered.Us.empty())
        rows.push_back(Line("  " + r.BufferedName + " (composed off-screen): median, torn", "",
                        Us(Median(r.Buffered.Us)) + ", " + Count(r.Buffered.TornGrabs), Times(Median(r.Buffered.Us) / Median(F.Us))));
    if (r.BufferedLimit > 0)
        rows.push_back(RatioRow("key to pixels against " + r.BufferedName + ", median", Median(P.Us), Median(r.Buffered.Us),
                                Us, r.BufferedLimit));
    rows.push_back(Line("key to pixels, minimum", Us(Percentile(P.Us, 0)), Us(Percentile(F.Us, 0))));
    rows.push_back(Line("  presses (with a ghost / the corner ghost)",
                    Count(P.Presses) + " (" + Count(P.WithGhost) + "/" + Count(P.WithCorner) + ")", Count(F.Presses)));
    const auto perPress = [](const LatencyLog& l, double v) { return l.BlockPresses ? v / static_cast<double>(l.BlockPresses) : NAN; };
    rows.push_back(Line("CPU time of the subject per press (and release)", Us(perPress(P, P.RunNs / 1e3)),
                    Us(perPress(F, F.RunNs / 1e3)), Times(perPress(P, P.RunNs) / perPress(F, F.RunNs))));
    rows.push_back(Line("X server CPU time per press (reads included)", Us(perPress(P, P.ServerRunNs / 1e3)),
                    Us(perPress(F, F.ServerRunNs / 1e3)), Times(perPress(P, P.ServerRunNs) / perPress(F, F.ServerRunNs))));
    rows.push_back(Line("wake-ups of the subject per press (and release)", Fixed(perPress(P, static_cast<double>(P.WakeUps)), 2),
                    Fixed(perPress(F, static_cast<double>(F.WakeUps)), 2)));
    rows.push_back(Line("XTEST to KeyPress (own window), median", "", Us(Median(r.ProbeUs))));
    rows.push_back(Line("one GetImage round trip, 62x57 / 242x242", "", Us(Median(r.GrabPartUs)) + " / " + Us(Median(r.GrabWholeUs))));
}

void CorrectnessRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& P = r.Program;
    const LatencyLog& F = r.Floor;
    rows.push_back(Line("torn grabs (presses)", Count(P.TornGrabs) + " (" + Count(P.TornPresses) + ")",
                    Count(F.TornGrabs) + " (" + Count(F.TornPresses) + ")", "", "= 0", P.TornGrabs == 0));
    rows.push_back(Line("settled frames not as the rules give", Count(P.WrongAfter), Count(F.WrongAfter), "", "= 0", P.WrongAfter == 0));
    rows.push_back(Line("presses never shown", Count(P.Lost), Count(F.Lost), "", "= 0", P.Lost == 0));
    rows.push_back(Line("  check: torn grabs of a floor drawing in two steps", "",
                    Count(r.Split.TornGrabs) + " in " + Count(r.Split.Presses) + " presses", "", "> 0", r.Split.TornGrabs > 0));
}

void BurstRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const auto events = [](const BurstLog& b) { return Fixed(Median(b.PressesPerSecond) * 2, 0); };
    const auto exact = [](const BurstLog& b) { return Count(b.Exact) + "/" + Count(b.Runs) + " exact"; };
    rows.push_back(Line("burst of " + Count(r.BurstPresses) + " presses: key events/s, median", events(r.BurstProgram),
                    events(r.BurstFloor), Times(Median(r.BurstProgram.PressesPerSecond) / Median(r.BurstFloor.PressesPerSecond))));
    rows.push_back(Line("burst: final picture exactly right", exact(r.BurstProgram), exact(r.BurstFloor), "", "no press lost",
                    r.BurstProgram.Runs > 0 && r.BurstProgram.Exact == r.BurstProgram.Runs));
}

void SizeRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const LatencyLog& G = r.Large;
    const LatencyLog& P = r.Program;
    const double q = Median(G.PlainUs) / Median(P.PlainUs);
    rows.push_back(Line("key to pixels, client 3000x2000, median", Us(Median(G.PlainUs)), Us(Median(P.PlainUs)) + " (242)",
                    Times(q), "<= 1.2x", q <= 1.2));
    rows.push_back(Line("key to pixels, client 3000x2000, p99", Us(Percentile(G.PlainUs, 99)), Us(Percentile(P.PlainUs, 99)) + " (242)",
                    Times(Percentile(G.PlainUs, 99) / Percentile(P.PlainUs, 99))));
    rows.push_back(Line("  3000x2000: presses, torn, never shown", Count(G.Presses) + ", " + Count(G.TornGrabs) + ", " + Count(G.Lost)));
}

void ResourceRows(const SuiteResult& r, std::vector<Row>& rows)
{
    rows.push_back(RatioRow("peak RSS after start (floor: floor_client)", Median(r.RssStartProgramKb), Median(r.RssStartFloorKb), Mb, 1.5));
    rows.push_back(RatioRow("peak RSS after the bursts", static_cast<double>(r.RssProgramBurstKb), Median(r.RssStartFloorKb), Mb, 1.5));
    rows.push_back(Line("  peak RSS after bursts, floor_mover", "", Mb(static_cast<double>(r.RssMoverBurstKb))));
    const auto cpu = [](const IdleCost& c) { return c.Valid ? Fixed(c.CpuMs, 0) + " ms (" + Fixed(c.RunNs / 1e3, 0) + " us)" : "-"; };
    const std::string idle = "idle " + Fixed(r.IdleSeconds, r.IdleSeconds == std::floor(r.IdleSeconds) ? 0 : 1) + " s ";
    for (const auto& [label, row] : {std::pair<std::string, const IdleRow*>{"after start", &r.IdleAfterStart},
                                     {"after the keys", &r.IdleAfterKeys}}) {
        rows.push_back(Line(idle + label + ": CPU time (on-CPU)", cpu(row->Program), cpu(row->Floor), "", "= 0",
                        row->Program.Valid && row->Program.RunNs == 0 && row->Program.CpuMs == 0));
        rows.push_back(Line(idle + label + ": wake-ups", Count(row->Program.WakeUps), Count(row->Floor.WakeUps), "", "= 0",
                        row->Program.Valid && row->Program.WakeUps == 0));
        rows.push_back(Line("  the same, 3000x2000 instance", cpu(row->Large) + ", " + Count(row->Large.WakeUps)));
    }
}

void RequestRows(const SuiteResult& r, std::vector<Row>& rows)
{
    if (!r.RecordAvailable) {
        rows.push_back(Line("X requests per key press", "no RECORD"));
        return;
    }
    const auto per = [](long n, long presses) { return Fixed(static_cast<double>(n) / std::max(1L, presses), 2); };
    const RequestCounts& A = r.ReqProgram;
    const RequestCounts& B = r.ReqFloor;
    const RequestCounts& L = r.ReqLarge;
    rows.push_back(Line("  X connections of the process recorded", Count(A.Connections), Count(B.Connections)));
    rows.push_back(Line("X requests per key press (after the press)", per(A.RequestsAfterPress, A.Presses), per(B.RequestsAfterPress, B.Presses)));
    rows.push_back(Line("X requests per key release", per(A.RequestsAfterRelease, A.Releases), per(B.RequestsAfterRelease, B.Releases)));
    rows.push_back(Line("X round trips (replies) per key press", per(A.Replies, A.Presses), per(B.Replies, B.Presses), "", "= 0",
                    A.Presses > 0 && A.Replies == 0));
    rows.push_back(Line("  3000x2000: requests, round trips per press",
                    per(L.RequestsAfterPress, L.Presses) + ", " + per(L.Replies, L.Presses)));
    rows.push_back(Note("  program's requests per press: " + Opcodes(A.Requests, A.Presses)));
    if (!A.RepliedRequests.empty())
        rows.push_back(Note("  program's round trips per press: " + Opcodes(A.RepliedRequests, A.Presses)));
    rows.push_back(Note("  floor_mover's requests per press: " + Opcodes(B.Requests, B.Presses)));
}

void BinaryRows(const SuiteResult& r, std::vector<Row>& rows)
{
    const auto size = [](const BinarySize& b) {
        return b.File < 0 ? std::string("-")
                          : Fixed(b.File / 1024.0, 0) + " KiB" + (b.Loaded >= 0 ? " (" + Fixed(b.Loaded / 1024.0, 0) + " loaded)" : "");
    };
    rows.push_back(Line("binary size (floor: floor_client)", size(r.SizeProgram), size(r.SizeFloorClient)));
}

std::string Columns(const std::string& what, const std::string& prog, const std::string& floor, const std::string& ratio,
                    const std::string& target, const std::string& verdict)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-44s %-16s %-16s %-8s %-14s %s\n", what.c_str(), prog.c_str(), floor.c_str(),
                  ratio.c_str(), target.c_str(), verdict.c_str());
    return buf;
}

}  // namespace

std::vector<Row> Rows(const SuiteResult& r)
{
    std::vector<Row> rows;
    for (const auto& section : {StartUpRows, LatencyRows, CorrectnessRows, BurstRows, SizeRows, ResourceRows, RequestRows,
                                BinaryRows})
        section(r, rows);
    return rows;
}

void Print(const SuiteResult& r, bool judge, std::ostream& out, int& misses)
{
    out << "\n" << r.Title << "\n" << Columns("figure", "program", "floor", "ratio", "target", "") << std::string(112, '-') << "\n";
    if (!r.Ran) {
        out << "not run: " << r.Failure << "\n";
        if (judge)
            ++misses;
        return;
    }
    for (const Row& row : Rows(r)) {
        if (row.Note) {
            out << row.What << "\n";
            continue;
        }
        std::string verdict;
        if (row.Pass) {
            verdict = judge ? (*row.Pass ? "PASS" : "MISS") : (*row.Pass ? "(pass)" : "(miss)");
            if (judge && !*row.Pass)
                ++misses;
        }
        out << Columns(row.What, row.Program, row.Floor, row.Ratio, row.Target, verdict);
    }
}

}  // namespace bench
