// SPDX-License-Identifier: MIT
// What the kernel tells about a running process (from /proc), and what a binary
// costs on disk and in memory once loaded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

// Counters summed over every thread of the process.
struct ProcCounters {
    bool valid = false;
    long long cpuTicks = 0;      // utime + stime, in clock ticks
    long long runNs = 0;         // time on a CPU, from schedstat, in nanoseconds
    long long switches = 0;      // voluntary + nonvoluntary context switches: its wake-ups
};

ProcCounters ReadCounters(pid_t pid);
long PeakRssKb(pid_t pid);       // VmHWM; -1 if unreadable

// Resident memory now, split: the program's own (its executable's pages, heap, stack
// and other anonymous memory) and the shared libraries' pages it has mapped.
struct ResidentSplit {
    long ownKb = -1;
    long librariesKb = -1;
};
ResidentSplit SplitResident(pid_t pid);
double TicksToMs(long long ticks);

struct BinarySize {
    long long file = -1;         // bytes on disk
    long long loaded = -1;       // bytes of the ELF's loadable segments in memory; -1 if not ELF
};

BinarySize SizeOf(const std::string& path);

}  // namespace bench
