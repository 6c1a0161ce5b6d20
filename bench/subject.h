// SPDX-License-Identifier: MIT
// A program under measurement: how it is started, where its window is, what it
// shows, and where its tile is now, so that every key's expected picture is known.
#pragma once

#include "display.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

using model::FieldModel;
using model::PixelMatches;
using model::TileLook;
inline constexpr int kTileSide = FieldModel::kTileSide;

struct Subject {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value, added to the benchmark's own environment
    TileLook style = TileLook::Unseen();
    double focusSettleUs = 1500;   // how long it takes to notice that it has the focus
    bool clickToFocus = false;     // takes the focus back only from a click, as wine does

    pid_t spawned = -1;            // the process started
    pid_t pid = -1;                // the process that owns the window (not the same under wine)
    xcb_window_t window = 0;
    Rect client;                   // the client area on the screen
    field::TTilePos pos;
    bool inStep = true;            // false once the screen stopped following the model

    FieldModel Now() const { return FieldModel(client.w, client.h, pos); }
    FieldModel Start() const;      // the centred tile on a field the size of the client
};

Subject MakeSubject(std::string name, std::vector<std::string> argv, std::vector<std::string> env = {});

// Starts the subject with its output in logDir/<name>.log; the time just before exec.
double Spawn(Subject& s, const std::string& display, const std::string& logDir);
// Ends the process started and waits for it.
void Stop(Subject& s);

// Waits until the client area shows the scene; the time it was first seen whole, or -1
// after timeoutUs. Polls one row through the tile, then checks the whole area;
// between reads runs betweenReads, if given.
double WaitForScene(Connection& x, Rect client, const TileLook& look, const FieldModel& scene, double timeoutUs,
                    const std::function<void()>& betweenReads = {});

// Waits for a new top-level window of the subject (one that is not in before), takes
// the largest, and fills in Window, Client and Pid. False on timeout.
bool FindWindow(Connection& x, Subject& s, const std::vector<xcb_window_t>& before, double timeoutUs);

// Gives the subject the keyboard and waits until it has noticed.
void GiveFocus(Connection& x, const Subject& s);

// Whole-area check of the subject's current model against the screen.
bool ShowsNow(Connection& x, const Subject& s);

}  // namespace bench
