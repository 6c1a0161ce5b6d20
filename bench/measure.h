// SPDX-License-Identifier: MIT
// The measurements themselves: one timed key press watched on the screen, a burst of
// presses, the XTEST-to-KeyPress probe, and a process's cost while it waits.
#pragma once

#include "procstat.h"
#include "subject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The X key codes of the four arrows, by the key codes the field rules use.
class ArrowKeys {
public:
    explicit ArrowKeys(Connection& x);
    std::uint8_t Of(std::uint16_t key) const;

private:
    std::uint8_t codes_[4] = {};
};

// Presses that take the tile across every edge, so that all the ghosts appear:
// runs left and up, diagonal runs for the corner ghost, then back the other ways.
std::vector<std::uint16_t> EdgeRoute(int presses);
// Presses that keep the tile well inside a large field, away from every edge.
std::vector<std::uint16_t> InnerRoute(int presses);

struct LatencyLog {
    std::vector<double> us;   // every press but the subject's first
    std::vector<double> plainUs;  // those whose change is one whole 62x57 area: the same reads for every subject
    double firstUs = -1;      // the subject's very first key press
    long presses = 0;
    long tornGrabs = 0;       // grabs that showed neither the picture before the press nor after
    long tornPresses = 0;
    long wrongAfter = 0;      // settled pictures that differed from the model somewhere
    long lost = 0;            // presses whose picture never came
    long withGhost = 0;       // presses whose picture before or after had a ghost
    long withCorner = 0;      // ... the corner ghost
    long long runNs = 0;      // the subject's time on a CPU over the timed blocks
    long long wakeUps = 0;    // and its context switches there
    long long serverRunNs = 0; // the X server's time on a CPU there, the benchmark's reads included
    long blockPresses = 0;    // the presses those three cover
};

// Sends one press, reads the changed parts of the screen until they show the new
// picture, then releases the key. checkWhole compares the whole client area afterwards.
void TimedPress(Connection& x, Subject& s, const ArrowKeys& keys, std::uint16_t key, LatencyLog& log,
                bool checkWhole, const std::string& tornDump);

struct BurstLog {
    int runs = 0, exact = 0, reached = 0;
    std::vector<double> pressesPerSecond;
};

// Sends presses presses (each a press and a release) back to back, and times them
// until their final picture is on screen; the last press is the only one that moves
// the tile down, so that picture cannot show early. Then checks the whole area.
void Burst(Connection& x, Subject& s, const ArrowKeys& keys, int presses, BurstLog& log);

// A window of the benchmark's own on a second connection: the time from an XTEST
// press to the KeyPress event arriving, without any drawing.
class Probe {
public:
    Probe(const std::string& display, Rect where);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    xcb_window_t Window() const { return window_; }
    double Press(Connection& x, std::uint8_t keycode);  // microseconds; -1 if no event came

private:
    bool WaitFor(std::uint8_t type, double timeoutUs);
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
};

struct IdleCost {
    bool valid = false;
    double cpuMs = 0;
    long long runNs = 0;
    long long wakeUps = 0;
};

// What each process spends over the same idle seconds.
std::vector<IdleCost> MeasureIdle(const std::vector<pid_t>& pids, double seconds);

double Median(std::vector<double> v);
double Percentile(std::vector<double> v, double p);  // nearest rank

}  // namespace bench
