/*
 * Starts a program in a process group of its own and sees that it is gone by the time its owner
 * is. The constructor spawns it with redirected output and an adjusted environment. Every later
 * query goes through Reap, which collects the exit status once and keeps it in status_. WaitFor
 * polls Reap, and Stop, also run by the destructor and by move assignment, escalates from SIGTERM
 * to SIGKILL.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// Removals come before additions, so a name in both unset_env and set_env ends up set. The map
// leaves one entry per name.
std::vector<std::string> BuildEnvironment(const SpawnOptions& options)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& name : options.unset_env)
        env.erase(name);
    for (const auto& [name, value] : options.set_env)
        env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawnp.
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
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> envp = BuildEnvironment(options);
    std::vector<char*> argv_c = CStrings(argv);
    std::vector<char*> envp_c = CStrings(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* out = options.output_path.empty() ? "/dev/null" : options.output_path.c_str();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added: descriptor 1 must already be open on its file before 2
    // is made a copy of it.
    if (options.error_path.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, options.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.pass_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.pass_fd, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's pid, which is what lets kill(-pid_) reach
    // its descendants too.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // Blocked and ignored signals would otherwise pass through exec, and a child deaf to SIGTERM
    // would hold up Stop.
    posix_spawnattr_setsigmask(&attr, &no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv_c[0], &actions, &attr, argv_c.data(), envp_c.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so the message uses rc and not errno.
    if (rc != 0)
        throw std::runtime_error("cannot start " + options.argv[0] + ": " + std::strerror(rc));
    pid_ = pid;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_)
{
    // With pid_ at -1 the moved-from object's destructor leaves the process alone.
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

// True means there is nothing left to wait for, not that a status exists: status_ stays empty if
// waitpid fails.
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

// Reap runs before the deadline check, so a zero timeout still looks once.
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
        kill(-pid_, SIGTERM);
        if (!WaitFor(std::chrono::milliseconds(2000))) {
            kill(-pid_, SIGKILL);
            Reap(true);
        }
    }
    // status_ is kept, so WaitFor still returns it after a Stop.
    pid_ = -1;
}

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

// A file that cannot be opened gives an empty string, just as an empty one does.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace e2e
