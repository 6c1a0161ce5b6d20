// SPDX-License-Identifier: MIT
#include "silent_peer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace e2e {

// Opens Unix sockets that listen but never accept, so a client connects through the backlog and
// gets no reply. The X display variant claims a number with a lock file before placing such a
// listener at the matching socket path.
SilentListener::SilentListener(const std::string& path) : path_(path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0) {
        // Read before close, which may change errno.
        const std::string why = std::strerror(errno);
        if (fd_ >= 0)
            close(fd_);
        throw std::runtime_error("cannot listen on " + path + ": " + why);
    }
}

SilentListener::~SilentListener()
{
    close(fd_);
    unlink(path_.c_str());
}

SilentXDisplay::SilentXDisplay()
{
    mkdir("/tmp/.X11-unix", 01777);
    for (int n = 3999; n > 100 && !listener_; --n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // O_EXCL fails when the lock file exists, so a number already claimed is passed over.
        const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0)
            continue;
        close(lockFd);
        lock_ = lock;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        unlink(path.c_str());
        try {
            listener_.emplace(path);
        } catch (...) {
            // No destructor runs for an object whose constructor throws, so the lock is removed
            // here.
            unlink(lock_.c_str());
            throw;
        }
        name_ = ":" + std::to_string(n);
    }
    if (!listener_)
        throw std::runtime_error("no free X display number");
}

SilentXDisplay::~SilentXDisplay()
{
    // The socket goes first, while the lock still keeps others off this number and its path.
    listener_.reset();
    unlink(lock_.c_str());
}

}  // namespace e2e
