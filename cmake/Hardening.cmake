# SPDX-License-Identifier: MIT
# How the Linux program is compiled and linked for a distribution, and how its C++
# runtime is linked. Included from the top-level CMakeLists.txt before any target.
#
# OSTREVAN_DEBIAN_FLAGS (on in the "deb" preset, which the Debian package is made
# from): the compiler and linker flags Debian builds its packages with, hardening
# included (DEB_BUILD_MAINT_OPTIONS=hardening=+all): fortified string and memory
# functions, stack protector, format checks, read-only relocations bound at start.
# They come from the system's dpkg-buildflags, so that they follow the distribution
# and a packager's DEB_*FLAGS_* settings. Its path mapping is left out:
# cmake/Reproducible.cmake maps both the source and the build folder.
#
# OSTREVAN_STATIC_RUNTIME (on by default, off in the "deb" preset): libstdc++ and
# libgcc linked into the program, so that the binary runs on any Linux with a glibc
# as new as the build's; off, it needs the system's libstdc++6, which a distribution
# keeps up to date.
option(OSTREVAN_DEBIAN_FLAGS "Compile and link with the flags dpkg-buildflags gives Debian packages (hardening=+all)" OFF)
option(OSTREVAN_STATIC_RUNTIME "Link libstdc++ and libgcc into the Linux program" ON)

if(OSTREVAN_DEBIAN_FLAGS AND NOT WIN32 AND NOT EMSCRIPTEN)
    find_program(OSTREVAN_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT OSTREVAN_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "OSTREVAN_DEBIAN_FLAGS takes Debian's flags from dpkg-buildflags (Debian: dpkg-dev)")
    endif()
    # The packager's own maintainer options come after, so that theirs win.
    set(maint_options "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}"
                                ${OSTREVAN_DPKG_BUILDFLAGS} --get ${kind}
                        OUTPUT_VARIABLE flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        separate_arguments(flags_${kind} UNIX_COMMAND "${flags_${kind}}")
        list(FILTER flags_${kind} EXCLUDE REGEX "^-f(file|debug|macro)-prefix-map=")
    endforeach()
    add_compile_options(${flags_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${flags_CFLAGS}>"
                        "$<$<COMPILE_LANGUAGE:CXX>:${flags_CXXFLAGS}>")
    add_link_options(${flags_LDFLAGS})
    string(REPLACE ";" " " shown "${flags_CPPFLAGS};${flags_CXXFLAGS};${flags_LDFLAGS}")
    message(STATUS "Debian's flags, from dpkg-buildflags: ${shown}")
endif()
