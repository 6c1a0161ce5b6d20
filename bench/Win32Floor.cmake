# SPDX-License-Identifier: MIT
# The benchmark's floor for the Windows build: the same picture in as little Win32 as
# it takes (floor_win32.cpp). Built by the Windows build itself (included from the
# top-level file); the benchmark runs it under Wine beside the program.
add_executable(floor_win32 ${CMAKE_CURRENT_LIST_DIR}/floor_win32.cpp)
set_target_properties(floor_win32 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(floor_win32 PRIVATE field)
