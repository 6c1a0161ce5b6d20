// SPDX-License-Identifier: MIT
// Data the program carries inside its executable: the window layouts and the icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace formkit {

// The bytes of the resource called name, or nothing if the program carries none by
// that name. (Not "FindResource": that is a <windows.h> macro.)
std::optional<std::span<const std::uint8_t>> LookupResource(std::string_view name);

}  // namespace formkit
