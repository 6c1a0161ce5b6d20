// SPDX-License-Identifier: MIT
// Counts the paints a window of a Windows build gets, from the message trace Wine
// writes to stderr when started with WINEDEBUG=+message: one line for every message
// a window procedure receives, e.g.
//   0024:trace:message:spy_enter_message (0x1004c) L"Ostrevan"  [000f] WM_PAINT dispatched  wp=0 lp=0
// The default window procedure's own lines name no caption, so they are not counted.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct PaintCounts {
    int beforeFirstKey = 0;       // from the start until the first key-down
    std::vector<int> afterKey;    // from each key-down until the next one (or the end)
};

// The WM_PAINT messages the window captioned caption received, between its key-downs.
inline PaintCounts CountPaints(const std::string& trace, const std::string& caption)
{
    const std::string window = "L\"" + caption + "\"";
    PaintCounts counts;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("spy_enter_message") == std::string::npos || line.find(window) == std::string::npos)
            continue;
        if (line.find(" WM_KEYDOWN ") != std::string::npos || line.find(" WM_SYSKEYDOWN ") != std::string::npos)
            counts.afterKey.push_back(0);
        else if (line.find(" WM_PAINT ") != std::string::npos)
            ++(counts.afterKey.empty() ? counts.beforeFirstKey : counts.afterKey.back());
    }
    return counts;
}

}  // namespace e2e
