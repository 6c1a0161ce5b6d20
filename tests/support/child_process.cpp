// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts a command in its own process group, watches it and ends it together with what it started.
// The constructor prepares the arguments and environment, forks, and learns through a pipe whether
// exec worked. From then on Running, WaitFor and Stop all go through Reap, which collects the wait
// status once and keeps it in status_, because the kernel hands it out a single time. A pid_ of -1
// means that the object owns no process.
extern char** environ;

namespace e2e {

namespace {

// Later steps win over earlier ones: the inherited variables come first, then the removals, then
// setEnv. A test can therefore unset a name and set it again, or give WAYLAND_DISPLAY a value
// although it is erased here.
std::vector<std::string> BuildEnvironment(const SpawnOptions& options)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // A child reaches a Wayland compositor only where the test names one: the program
    // would otherwise leave the test's X server for the session's compositor.
    env.erase("WAYLAND_DISPLAY");
    env.erase("WAYLAND_SOCKET");
    for (const auto& name : options.unsetEnv)
        env.erase(name);
    for (const auto& [name, value] : options.setEnv)
        env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers refer into the given strings, which must outlive the result and stay unchanged. The
// closing null is how exec finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const SpawnOptions& options)
{
    if (options.argv.empty())
        throw std::runtime_error("no command to start");
    // Everything that allocates is done before fork: in the child, another thread's lock on the
    // heap might never be released.
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> envp = BuildEnvironment(options);
    std::vector<char*> argvC = CStrings(argv);
    std::vector<char*> envpC = CStrings(envp);

    const char* out = options.outputPath.empty() ? "/dev/null" : options.outputPath.c_str();
    const char* err = options.errorPath.empty() ? nullptr : options.errorPath.c_str();
    const pid_t parent = getpid();
    int report[2];  // tells the parent why exec failed
    // Close-on-exec makes the pipe report success as well: a working exec closes the write end,
    // and the parent reads end of file.
    if (pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start " + options.argv[0] + ": no pipe");
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        throw std::runtime_error("cannot start " + options.argv[0] + ": fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        // Should the test itself be killed (a timeout), its children go with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that case.
        if (getppid() != parent)
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        // Blocked and ignored signals are inherited across exec, so without this reset and the
        // loop below the program might not react to Stop's SIGTERM.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int outFd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int errFd = err ? open(err, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : outFd;
        // The copies dup2 makes do not carry close-on-exec, so 0, 1 and 2 stay open in the new
        // program while the originals close.
        if (inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(127);
        if (options.passFd >= 0) {
            // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so
            // that flag is cleared directly.
            if (options.passFd == 3)
                fcntl(3, F_SETFD, 0);
            else if (dup2(options.passFd, 3) < 0)
                _exit(127);
        }
        execvpe(argvC[0], argvC.data(), envpC.data());
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    // The parent's write end has to go before the read, which would otherwise never reach end of
    // file.
    close(report[1]);
    int execErrno = 0;
    ssize_t n;
    do {
        n = read(report[0], &execErrno, sizeof execErrno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof execErrno)) {
        // No object will own this pid, so the failed child is reaped here and leaves no zombie.
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + options.argv[0] + ": " + std::strerror(execErrno));
    }
    pid_ = pid;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_)
{
    // The emptied source must not stop the process when it is destroyed.
    other.pid_ = -1;
    other.status_.reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
        other.status_.reset();
    }
    return *this;
}

ChildProcess::~ChildProcess() { Stop(); }

// True means there is nothing left to wait for, false that the process still runs. Without block,
// waitpid returns 0 for a running child, which ends in false below.
bool ChildProcess::Reap(bool block)
{
    if (pid_ < 0 || status_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        status_ = status;
        // Anything the process left behind in its group goes with it, right away,
        // while the group's id cannot yet belong to anyone else.
        kill(-pid_, SIGKILL);
        return true;
    }
    return r < 0;  // not our child any more: nothing left to wait for
}

bool ChildProcess::Running() { return pid_ >= 0 && !Reap(false); }

// Polls every 5 ms and looks before it checks the clock, so a zero timeout still notices a process
// that has ended.
std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::Stop()
{
    if (pid_ < 0)
        return;
    if (!Reap(false)) {
        // A negative pid addresses the whole group, whose id equals the child's pid since its
        // setpgid(0, 0).
        kill(-pid_, SIGTERM);
        if (!WaitFor(std::chrono::milliseconds(2000))) {
            kill(-pid_, SIGKILL);
            Reap(true);
        }
    }
    // A second call now returns at once; status_ is kept, so ExitStatus still answers after a
    // stop.
    pid_ = -1;
}

// Takes the raw status from waitpid, not an exit code: on Linux 768 (3 * 256) reads "exited with
// status 3".
std::string DescribeWaitStatus(int status)
{
    std::ostringstream s;
    if (WIFEXITED(status))
        s << "exited with status " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    else
        s << "wait status " << status;
    return s.str();
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // stol skips the blanks after the label and stops before the unit. A process without this
    // line, such as a zombie, gives 0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

}  // namespace e2e
