# SPDX-License-Identifier: MIT
# Cross-builds the 64-bit Windows executable with Debian's mingw-w64 for x86-64.
# Use through the "windows64" preset: cmake --preset windows64 && cmake --build --preset windows64
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTREVAN_MINGW_PREFIX x86_64-w64-mingw32)
set(OSTREVAN_MINGW_PACKAGE g++-mingw-w64-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
