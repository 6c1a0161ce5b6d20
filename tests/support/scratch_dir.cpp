// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace e2e {

// Makes a uniquely named folder and deletes its tree on destruction.
ScratchDir::ScratchDir()
{
    char name[] = "/tmp/ostrevan-test-XXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("cannot make a scratch folder under /tmp");
    path_ = name;
}

ScratchDir::~ScratchDir()
{
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace e2e
