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
    std::string program, floorClient, floorMover, floorBuffered, floorWin32, wineExe, logs = "build/bench/logs";
    std::string floorWin64, wineExe64;  // the 64-bit Windows build and its floor, run in the same prefix
    std::vector<std::string> wrapper;  // words put before the program's path, e.g. a profiler
    bool programFlat = false;          // the program draws flat tiles and no ghosts (to run a floor against itself)
    int launches = 30;
    int presses = 1000;
    int burstPresses = 10000;
    int burstRuns = 3;
    int countedPresses = 100;
    double idleSeconds = 5;
};

// The screen: the large client fills its lower right, the other windows stand
// beside it without overlapping.
inline constexpr int kScreenW = 3600, kScreenH = 2400;

struct IdleRow {
    IdleCost program, floor, large;
};

struct SuiteResult {
    std::string title;
    bool ran = false;
    std::string failure;
    std::vector<double> startProgram, startFloor;
    std::vector<double> rssStartProgramKb, rssStartFloorKb;
    // Resident memory after start, the program's own and its libraries' (SplitResident).
    std::vector<double> ownStartProgramKb, ownStartFloorKb, librariesStartProgramKb, librariesStartFloorKb;
    // Launches under the server's record: from spawn to connected, to the map request,
    // to the whole start picture seen, in ms; and, under strace, the waits for the
    // server before the first drawing request (CountStartWaits).
    struct StartPhases {
        std::vector<double> connectedMs, mappedMs, pictureMs, roundTrips;
    } phasesProgram, phasesFloor;
    long rssProgramKb = -1, rssMoverKb = -1;              // after start, the instances that take keys
    long rssProgramBurstKb = -1, rssMoverBurstKb = -1;    // after the bursts
    LatencyLog program, floor, large, buffered;
    std::string bufferedName;    // the floor that composes the program's picture off-screen
    // A Windows build under wine: held to the key target against its own floor and to
    // the checks that hold everywhere (exact pictures, no torn frame, nothing idle),
    // its other figures only shown.
    bool windowsBuild = false;
    std::vector<double> probeUs, grabPartUs, grabWholeUs;
    BurstLog burstProgram, burstFloor;
    IdleRow idleAfterStart, idleAfterKeys;
    RequestCounts reqProgram, reqFloor, reqLarge;
    bool recordAvailable = false;
    LatencyLog split;  // the floor drawing in two steps: the torn-frame check must see it
    std::uint32_t shade = 0;  // the shadow colour of the program's bevel, as seen
    int burstPresses = 0;
    double idleSeconds = 0;
    BinarySize sizeProgram, sizeFloorClient, sizeFloorMover;
};

// Runs every phase with the program started as programTemplate says, filling r;
// throws std::runtime_error when a subject cannot be measured. buffered is the floor
// drawing the program's own picture off-screen (none when its Argv is empty).
void RunSuite(const Options& o, const Subject& programTemplate, const Subject& buffered, double firstTimeoutUs,
              SuiteResult& r);

}  // namespace bench
