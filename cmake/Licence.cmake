# SPDX-License-Identifier: MIT
# The licence's facts, read from LICENSE so that it stays their one source:
# OSTREVAN_COPYRIGHT (the copyright line's years and holder) and OSTREVAN_PERMISSION
# (the permission notice and disclaimer below it).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission .*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE has no copyright line followed by the permission notice")
endif()
set(OSTREVAN_COPYRIGHT "${CMAKE_MATCH_1}")
set(OSTREVAN_PERMISSION "${CMAKE_MATCH_2}")
