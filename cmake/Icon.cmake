# SPDX-License-Identifier: MIT
# The program's icon, drawn by scripts/make-icon.py as the build is configured, and
# again whenever the script changes: OSTREVAN_ICON, the Windows icon (MAINICON, the
# installer's and the uninstaller's, the page's), and OSTREVAN_WINDOW_ICON, the
# window's icon as X11's _NET_WM_ICON takes it (the MAINICON resource on Linux).
# Included from the top-level CMakeLists.txt.
find_program(OSTREVAN_PYTHON3 python3 REQUIRED)
set(OSTREVAN_ICON ${PROJECT_BINARY_DIR}/icon/ostrevan.ico)
set(OSTREVAN_WINDOW_ICON ${PROJECT_BINARY_DIR}/icon/window-icon.bin)
set(make_icon ${PROJECT_SOURCE_DIR}/scripts/make-icon.py)
execute_process(COMMAND ${OSTREVAN_PYTHON3} ${make_icon} ico ${OSTREVAN_ICON} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OSTREVAN_PYTHON3} ${make_icon} window-icon ${OSTREVAN_WINDOW_ICON} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${make_icon})
