// SPDX-License-Identifier: MIT
// One run of the benchmark on a private Xvfb: the program (or its Windows build under
// wine) and the floors, measured phase by phase, and every figure the table shows.
// Start reading at RunSuite.
#pragma once

#include "measure.h"
#include "request_count.h"

#include <string>
#include <vector>

namespace bench {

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

// The screen: the large client fills its lower right, the other windows stand
// beside it without overlapping.
inline constexpr int kScreenW = 3600, kScreenH = 2400;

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

// Runs every phase with the program started as programTemplate says, filling r;
// throws std::runtime_error when a subject cannot be measured. buffered is the floor
// drawing the program's own picture off-screen (none when its Argv is empty).
void RunSuite(const Options& o, const Subject& programTemplate, const Subject& buffered, double firstTimeoutUs,
              SuiteResult& r);

}  // namespace bench
