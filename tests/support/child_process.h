// SPDX-License-Identifier: MIT
// A child process that the screen tests start (the X server, the window manager,
// the program under test). Each runs in its own process group, so that ending it
// also ends whatever it started; the destructor ends it if it is still running, and
// the kernel ends it should the test process die first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct SpawnOptions {
    std::vector<std::string> argv;                                // argv[0] is looked up in PATH
    std::vector<std::pair<std::string, std::string>> setEnv;      // added to or replacing the inherited environment
    std::vector<std::string> unsetEnv;                            // removed from it
    std::string outputPath;                                       // stdout goes here ("" = /dev/null)
    std::string errorPath;                                        // stderr goes here ("" = with stdout)
    int passFd = -1;                                              // handed to the child as file descriptor 3
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts the process; throws std::runtime_error with the reason if it cannot.
    explicit ChildProcess(const SpawnOptions& options);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const { return pid_; }
    bool Running();
    // The raw wait status once the process has ended within the timeout, else nothing.
    std::optional<int> WaitFor(std::chrono::milliseconds timeout);
    // The wait status if the process has already ended.
    std::optional<int> ExitStatus() const { return status_; }
    // Ends the process group: SIGTERM, then SIGKILL if it lingers. Safe to call twice.
    void Stop();

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// "exited with status 3", "killed by signal 11", for messages.
std::string DescribeWaitStatus(int status);

// The whole content of a file, or "" if it cannot be read.
std::string ReadFileText(const std::string& path);

// A process's resident memory (VmRSS) in KiB, from /proc; 0 if it cannot be read.
long ResidentKiB(pid_t pid);

}  // namespace e2e
