// SPDX-License-Identifier: MIT
// The program's data resources, read from its own executable image, where the
// resource compiler put them (RCDATA). The icon is an icon resource, which the
// window class loads itself.
#include "formkit/resources.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace formkit {

std::optional<std::span<const std::uint8_t>> LookupResource(std::string_view name)
{
    const std::string key(name);
    HRSRC found = FindResourceA(nullptr, key.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    // A loaded resource stays mapped for as long as the program runs.
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), size);
}

}  // namespace formkit
