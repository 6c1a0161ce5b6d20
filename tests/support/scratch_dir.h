// SPDX-License-Identifier: MIT
// A folder of a test's own under /tmp, removed with everything in it when the object goes.
#pragma once

#include <string>

namespace e2e {

class ScratchDir {
public:
    // Throws std::runtime_error if the folder cannot be made.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace e2e
