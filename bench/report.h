// SPDX-License-Identifier: MIT
// The benchmark's table: every figure of a run as a row of data (what, the program's
// value, the floor's, their ratio, the target and whether it is met), then printed.
#pragma once

#include "suite.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string what, program, floor, ratio, target;
    std::optional<bool> pass;  // set for a figure held to a target
    bool note = false;         // a line of text of its own, not a row of columns
};

// The rows of a run that ran, section by section.
std::vector<Row> Rows(const SuiteResult& r);

// Prints the run's rows under its title. Each target missed, and a run that failed
// (not one skipped for want of its build or of wine), adds to misses.
void Print(const SuiteResult& r, std::ostream& out, int& misses);

}  // namespace bench
