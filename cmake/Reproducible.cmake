# SPDX-License-Identifier: MIT
# Builds that depend neither on when nor on where they are made: two builds of one
# commit, in any two folders, give the same bytes. Included from the top-level
# CMakeLists.txt before any target, so every build takes it (Linux, Windows, the
# sanitizer and fuzz builds).
#
# OSTREVAN_SOURCE_DATE_EPOCH is the one time a build may record (seconds since 1970,
# UTC): the environment's SOURCE_DATE_EPOCH when it is set; else the last commit's time;
# else, outside a git checkout (an unpacked source archive), the time of the latest
# entry of packaging/debian/changelog, as dpkg-buildpackage takes it. Every link and
# every cpack run sees it as SOURCE_DATE_EPOCH: the linker for the time stamp a PE
# header carries, CPack and the tools it runs for the times inside the archives.
#
# Paths: the source folder becomes "." and the build folder "build" in everything the
# compiler writes (debug information, __FILE__, the build id computed over them), for C
# and C++ alike.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(OSTREVAN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(epoch_from "the environment")
else()
    set(OSTREVAN_SOURCE_DATE_EPOCH "")
    find_program(OSTREVAN_GIT git)
    if(OSTREVAN_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
        execute_process(COMMAND ${OSTREVAN_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE OSTREVAN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0)
            set(OSTREVAN_SOURCE_DATE_EPOCH "")
        endif()
        # A new commit configures again, so that the time follows it.
        execute_process(COMMAND ${OSTREVAN_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
                        OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${git_dir}/logs/HEAD")
            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
        endif()
        set(epoch_from "the last commit")
    endif()
    if(OSTREVAN_SOURCE_DATE_EPOCH STREQUAL "")
        find_program(OSTREVAN_DPKG_PARSECHANGELOG dpkg-parsechangelog)
        if(NOT OSTREVAN_DPKG_PARSECHANGELOG)
            message(FATAL_ERROR "outside a git checkout the build's time is packaging/debian/changelog's, which "
                                "dpkg-parsechangelog reads (Debian: dpkg-dev); or set SOURCE_DATE_EPOCH")
        endif()
        execute_process(COMMAND ${OSTREVAN_DPKG_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                                -STimestamp
                        OUTPUT_VARIABLE OSTREVAN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(epoch_from "packaging/debian/changelog")
    endif()
endif()
if(NOT OSTREVAN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${OSTREVAN_SOURCE_DATE_EPOCH}', not a count of seconds")
endif()
message(STATUS "SOURCE_DATE_EPOCH: ${OSTREVAN_SOURCE_DATE_EPOCH}, from ${epoch_from}")

# The links see it through a launcher: it changes with every commit, and only the
# links read it, so only they run again.
foreach(lang C CXX)
    if(NOT CMAKE_${lang}_LINKER_LAUNCHER)
        set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${OSTREVAN_SOURCE_DATE_EPOCH})
    endif()
endforeach()
# cpack reads this file when it starts, for every generator.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReproducible.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT
"# Made by cmake/Reproducible.cmake: the time every archive's entries carry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${OSTREVAN_SOURCE_DATE_EPOCH})
endif()
# A zip keeps its entries' times as a clock on the wall shows them: that of UTC, so
# that a zip made in another time zone is the same.
set(ENV{TZ} UTC)
")

# The build folder's mapping comes last, so that it wins for a build folder inside the
# source folder (gcc takes the last option that matches).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
