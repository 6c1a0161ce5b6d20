# SPDX-License-Identifier: MIT
# What the two Windows toolchains share: Debian's mingw-w64 for the target that
# OSTREVAN_MINGW_PREFIX names (i686-w64-mingw32 or x86_64-w64-mingw32), set by the
# toolchain file that includes this one (mingw-i686.cmake, mingw-x86_64.cmake).
set(CMAKE_SYSTEM_NAME Windows)

# Debian ships the compiler in two thread models; either builds this single-threaded
# program. The posix one is preferred, as it is what std::thread would need.
find_program(CMAKE_CXX_COMPILER NAMES ${OSTREVAN_MINGW_PREFIX}-g++-posix ${OSTREVAN_MINGW_PREFIX}-g++-win32 ${OSTREVAN_MINGW_PREFIX}-g++)
find_program(CMAKE_C_COMPILER NAMES ${OSTREVAN_MINGW_PREFIX}-gcc-posix ${OSTREVAN_MINGW_PREFIX}-gcc-win32 ${OSTREVAN_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${OSTREVAN_MINGW_PREFIX}-windres windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
    message(FATAL_ERROR "the ${CMAKE_SYSTEM_PROCESSOR} mingw-w64 cross compiler is missing (apt-get install ${OSTREVAN_MINGW_PACKAGE})")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREVAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program is a GUI executable (no console window) that needs no DLL beyond
# Windows' own: the C++ runtime, libgcc and winpthread are linked in.
set(CMAKE_WIN32_EXECUTABLE ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
