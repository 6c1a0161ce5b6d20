// SPDX-License-Identifier: MIT
// The window of a Windows build under Wine as Windows itself sees it, read by the
// window_report helper (window_report.cpp) that OSTREVAN_E2E_WINDOW_REPORT names.
// Where Wine shows the window differently on X than Windows would on its own screen
// (no frame drawn without a window manager, a window class named after the
// executable, no X focus without a manager), the screen tests compare with this.
#pragma once

#include "child_process.h"
#include "x_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace e2e {

struct WindowsView {
    ScreenRect outer;   // the window rectangle, frame included
    ScreenRect client;  // the client area, on the screen
    bool foreground = false;
    bool focus = false;
    std::string module;  // the executable's file name
};

// The shell command that runs window_report, or "" when the program is no Windows build.
inline std::string WindowReportCommand()
{
    const char* cmd = std::getenv("OSTREVAN_E2E_WINDOW_REPORT");
    return cmd ? cmd : "";
}

// Asks Windows about the window with this caption on the display; nothing, and the
// reason in *why, if the helper finds no such window or says nothing readable. The
// helper is run by command, or by WindowReportCommand() when command is empty.
inline std::optional<WindowsView> ReportWindow(const std::string& display, const std::string& caption,
                                               const std::string& dir, std::string* why,
                                               const std::string& command = "")
{
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", "exec " + (command.empty() ? WindowReportCommand() : command) + " '" + caption + "'"};
    o.setEnv = {{"DISPLAY", display}};
    o.outputPath = dir + "/window_report.out";
    o.errorPath = dir + "/window_report.err";
    std::optional<int> status;
    {
        ChildProcess helper(o);
        status = helper.WaitFor(std::chrono::seconds(20));
    }
    const std::string out = ReadFileText(o.outputPath);
    if (!status || *status != 0) {
        *why = "window_report " + (status ? DescribeWaitStatus(*status) : std::string("did not finish")) + ": " +
               ReadFileText(o.errorPath) + out;
        return std::nullopt;
    }
    WindowsView v;
    int foreground = 0, focus = 0;
    char module[256] = {};
    if (std::sscanf(out.c_str(), "outer=%d,%d,%d,%d client=%d,%d,%d,%d foreground=%d focus=%d module=%255s", &v.outer.x,
                    &v.outer.y, &v.outer.width, &v.outer.height, &v.client.x, &v.client.y, &v.client.width,
                    &v.client.height, &foreground, &focus, module) != 11) {
        *why = "window_report said: " + out;
        return std::nullopt;
    }
    v.foreground = foreground != 0;
    v.focus = focus != 0;
    v.module = module;
    return v;
}

}  // namespace e2e
