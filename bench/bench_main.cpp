// SPDX-License-Identifier: MIT
// The benchmark's entry. It starts a private Xvfb, runs the built program and the
// benchmark's floor programs there as separate processes, measures them phase by
// phase in the same run (suite.cpp), and prints one table of medians beside their
// floors (report.cpp). Start reading at Main().
#include "report.h"
#include "suite.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

void OnSignal(int sig)
{
    KillTrackedChildren();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--program") o.program = v;
        else if (k == "--floor-client") o.floorClient = v;
        else if (k == "--floor-mover") o.floorMover = v;
        else if (k == "--floor-buffered") o.floorBuffered = v;
        else if (k == "--floor-win32") o.floorWin32 = v;
        else if (k == "--wine-exe") o.wineExe = v;
        else if (k == "--floor-win64") o.floorWin64 = v;
        else if (k == "--wine-exe64") o.wineExe64 = v;
        else if (k == "--program-flat") o.programFlat = v == "1";
        else if (k == "--wrap") {
            std::istringstream words(v);
            for (std::string w; words >> w;)
                o.wrapper.push_back(w);
        }
        else if (k == "--logs") o.logs = v;
        else if (k == "--launches") o.launches = std::stoi(v);
        else if (k == "--presses") o.presses = std::stoi(v);
        else if (k == "--burst") o.burstPresses = std::stoi(v);
        else if (k == "--idle") o.idleSeconds = std::stod(v);
        else throw std::runtime_error("unknown option " + k);
    }
    if (o.program.empty() || o.floorClient.empty() || o.floorMover.empty())
        throw std::runtime_error("usage: ostrevan_bench --program P --floor-client F --floor-mover M [--floor-buffered B]\n"
                                 "  [--wine-exe E] [--floor-win32 W] [--wine-exe64 E] [--floor-win64 W] [--logs DIR]\n"
                                 "  [--launches N] [--presses N] [--burst N] [--idle SECONDS] [--wrap 'PROFILER ARGS']");
    return o;
}

SuiteResult NewResult(const std::string& title, const std::string& program, const Options& o)
{
    SuiteResult r;
    r.title = title;
    r.sizeProgram = SizeOf(program);
    r.sizeFloorClient = SizeOf(o.floorClient);
    r.sizeFloorMover = SizeOf(o.floorMover);
    return r;
}

// The Linux build, under the wrapper if one is given.
SuiteResult RunNative(const Options& o)
{
    SuiteResult r = NewResult("Linux build: " + o.program, o.program, o);
    try {
        std::vector<std::string> argv = o.wrapper;
        argv.push_back(o.program);
        Subject program = MakeSubject("ostrevan", argv);
        if (o.programFlat)
            program.style = TileLook::Flat();
        Subject buffered = MakeSubject("floor_buffered", {o.floorBuffered, "192", "800"});
        if (o.floorBuffered.empty())
            buffered.argv.clear();
        RunSuite(o, program, buffered, o.wrapper.empty() ? 10e6 : 120e6, r);
    } catch (const std::exception& e) {
        r.failure = e.what();
    }
    return r;
}

// A Windows build (the 32-bit or the 64-bit one, which says which) under wine, in a
// private 64-bit prefix that runs both, with one wine server for the whole run, so
// that no launch pays for starting it; skipped without the build or wine.
SuiteResult RunWine(const Options& o, const std::string& which, const std::string& exe, const std::string& floorExe)
{
    SuiteResult r = NewResult(which + " Windows build under Wine (held to its key target and the checks): " + exe, exe, o);
    r.windowsBuild = true;
    if (exe.empty() || access(exe.c_str(), R_OK) != 0) {
        r.failure = "skipped: no Windows build at " + (exe.empty() ? std::string("(none given)") : exe);
        return r;
    }
    if (system("command -v wine >/dev/null 2>&1") != 0) {
        r.failure = "skipped: wine is not installed";
        return r;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string winePrefix =
        prefix ? std::string(prefix) : (std::filesystem::absolute(o.logs).parent_path() / "wineprefix").string();
    Subject w = MakeSubject("ostrevan.exe", {"wine", exe},
                            {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=d", "WINEPREFIX=" + winePrefix});
    w.focusSettleUs = 30000;  // wine passes the focus on through its server
    w.clickToFocus = true;
    const std::string env = "WINEPREFIX='" + winePrefix + "' WINEDEBUG=-all ";
    // A new prefix is made first, away from the display, so that no launch is its first.
    if (access((winePrefix + "/system.reg").c_str(), R_OK) != 0) {
        std::fprintf(stderr, "making the wine prefix %s\n", winePrefix.c_str());
        if (system(("env -u DISPLAY WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml=d' " + env + "wineboot -i >/dev/null 2>&1 && " + env +
                    "wineserver -w").c_str()) != 0)
            std::fprintf(stderr, "wineboot failed\n");
    }
    if (system((env + "wineserver -p").c_str()) != 0)
        std::fprintf(stderr, "wineserver -p failed; launches will start their own\n");
    // The Win32 floor runs under the same wine, and the program is held to it.
    Subject floor = w;
    floor.name = "floor_win32.exe";
    floor.argv = {"wine", floorExe, "192", "800"};
    if (floorExe.empty() || access(floorExe.c_str(), R_OK) != 0)
        floor.argv.clear();
    try {
        RunSuite(o, w, floor, 180e6, r);
    } catch (const std::exception& e) {
        r.failure = e.what();
    }
    if (system((env + "wineserver -k").c_str()) != 0)
        std::fprintf(stderr, "wineserver -k failed\n");
    return r;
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
    const Options o = ParseOptions(argc, argv);
    mkdir(o.logs.c_str(), 0755);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, OnSignal);

    const SuiteResult native = RunNative(o);
    const SuiteResult wine = RunWine(o, "32-bit", o.wineExe, o.floorWin32);
    const SuiteResult wine64 = RunWine(o, "64-bit", o.wineExe64, o.floorWin64);

    int misses = 0;
    std::ostringstream out;
    out << "Ostrevan benchmark: " << Describe() << "\n";
    out << "Medians over this run; each floor measured in the same run. Targets are ratios to the floor.\n";
    for (const SuiteResult* r : {&native, &wine, &wine64})
        Print(*r, out, misses);
    out << "\n" << (misses == 0 ? "all targets met" : std::to_string(misses) + " target(s) missed") << "\n";
    std::fputs(out.str().c_str(), stdout);
    std::ofstream(o.logs + "/last-run.txt") << out.str();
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
