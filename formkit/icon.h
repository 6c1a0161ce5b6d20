// SPDX-License-Identifier: MIT
// Reads the program's icon from the Windows icon file it carries, for windowing
// systems that want the pixels themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formkit {

struct TIconImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Argb;  // top row first, 0xAARRGGBB
};

// The largest bitmap image in an .ico file (1, 4, 8, 24 or 32 bits a pixel, with its
// transparency mask), or nothing if the data is not such a file.
std::optional<TIconImage> DecodeIcon(std::span<const std::uint8_t> ico);

}  // namespace formkit
