# SPDX-License-Identifier: MIT
# Cross-builds the 32-bit Windows executable with Debian's mingw-w64 for i686.
# Use through the "windows" preset: cmake --preset windows && cmake --build --preset windows
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OSTREVAN_MINGW_PREFIX i686-w64-mingw32)
set(OSTREVAN_MINGW_PACKAGE g++-mingw-w64-i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
