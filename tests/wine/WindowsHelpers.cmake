# SPDX-License-Identifier: MIT
# Console helpers of the Windows build for its tests under Wine, built beside the
# program by the Windows build itself (included from the top-level file).

# The window as Windows sees it, for the screen tests.
add_executable(window_report ${CMAKE_CURRENT_LIST_DIR}/window_report.cpp)
set_target_properties(window_report PROPERTIES WIN32_EXECUTABLE OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The version resource as Windows reads it, for the release's tests.
add_executable(version_report ${CMAKE_CURRENT_LIST_DIR}/version_report.cpp)
target_link_libraries(version_report PRIVATE version)
set_target_properties(version_report PROPERTIES WIN32_EXECUTABLE OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The manifest as Windows reads it before it starts the program, for the release's tests.
add_executable(manifest_report ${CMAKE_CURRENT_LIST_DIR}/manifest_report.cpp)
set_target_properties(manifest_report PROPERTIES WIN32_EXECUTABLE OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
