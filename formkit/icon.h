// SPDX-License-Identifier: MIT
// Reads the program's icon from the Windows icon file it carries, for windowing
// systems that want the pixels themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formkit {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top row first, 0xAARRGGBB
};

// The largest bitmap image in an .ico file (1, 4, 8, 24 or 32 bits a pixel, with its
// transparency mask), or nothing if the data is not such a file.
std::optional<IconImage> DecodeIcon(std::span<const std::uint8_t> ico);

}  // namespace formkit
