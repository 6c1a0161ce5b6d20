# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, and the Debian package made of it
# (`cpack -G DEB` in the build folder). Included from the top-level CMakeLists.txt.
# The Windows build's release is cmake/WindowsRelease.cmake.
#
# On Linux, besides the program: the desktop entry, the icon at its sizes in the
# hicolor theme and the AppStream metainfo, each in its freedesktop place, all named
# after the application id; the manual page; and in share/doc/ostrevan the copyright
# and changelog files a Debian package carries.
include(GNUInstallDirs)

set(OSTREVAN_APP_ID org.ostrevan.Ostrevan)
set(OSTREVAN_ICON_SIZES 16 24 32 48 64 128 256)
# The day this version was released: the metainfo's release entry and the manual
# page's date (packaging/debian/changelog names it too; tests/packaging checks they agree).
set(OSTREVAN_RELEASE_DATE 2026-12-18)

if(WIN32)
    include(${PROJECT_SOURCE_DIR}/cmake/WindowsRelease.cmake)
    return()
endif()

install(TARGETS ostrevan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's too) also drops the sections that only name the
# compilers that made the program, as Debian's own packages do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ostrevan\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR \"objcopy could not drop the compilers' notes from the program\")
    endif()
endif()")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/${OSTREVAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# packaging/icons/<n>.png are the icon's picture drawn at n by n by scripts/make-icon.py,
# and scalable.svg the same picture as a drawing; the 32 by 32 one is pixel for pixel
# the program's own icon (tests/packaging checks all of that).
foreach(size IN LISTS OSTREVAN_ICON_SIZES)
    install(FILES ${packaging}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${OSTREVAN_APP_ID}.png)
endforeach()
install(FILES ${packaging}/icons/scalable.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${OSTREVAN_APP_ID}.svg)
configure_file(${packaging}/${OSTREVAN_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${OSTREVAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${OSTREVAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the package's changelog, compressed as Debian wants them: gzip -9
# with no name or time stamp inside. Made when CMake configures, so that an install
# needs them built by no target.
configure_file(${packaging}/ostrevan.1.in ${PROJECT_BINARY_DIR}/ostrevan.1 @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/debian/changelog)
set(man_gz ${PROJECT_BINARY_DIR}/ostrevan.1.gz)
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
find_program(OSTREVAN_GZIP gzip REQUIRED)
foreach(pair "${PROJECT_BINARY_DIR}/ostrevan.1|${man_gz}" "${packaging}/debian/changelog|${changelog_gz}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    execute_process(COMMAND ${OSTREVAN_GZIP} -9nc ${input} OUTPUT_FILE ${output} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${input}")
    endif()
endforeach()
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file in Debian's machine-readable format, made from LICENSE: its
# copyright line, and the permission notice below it as the licence's text.
include(${PROJECT_SOURCE_DIR}/cmake/Licence.cmake)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${OSTREVAN_PERMISSION}")
string(REGEX REPLACE "\n" "\n " licence_text " ${licence_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Ostrevan

Files: *
Copyright: ${OSTREVAN_COPYRIGHT}
License: Expat

License: Expat
${licence_text}
")
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/ostrevan)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${changelog_gz} DESTINATION ${docdir})

# The Debian package. Its library dependencies come from dpkg-shlibdeps, so they name
# whatever the build machine's libraries are (libc6 ...), and from the list below: the
# windowing systems' client libraries, which the program opens only when it tries that
# backend (formkit/shared_library.h), where dpkg-shlibdeps cannot see them.
# The address is under the reserved .invalid domain: mail to it goes nowhere, so a
# distributor sets their own.
set(maintainer_default "The Ostrevan developers <developers@ostrevan.invalid>")
set(OSTREVAN_PACKAGE_MAINTAINER "${maintainer_default}" CACHE STRING "The Maintainer field of the Debian package")
# A build folder configured by an earlier version keeps that version's default, a
# localhost address that lintian rejects: it gets this one.
if(OSTREVAN_PACKAGE_MAINTAINER STREQUAL "Ostrevan developers <ostrevan@localhost>")
    set_property(CACHE OSTREVAN_PACKAGE_MAINTAINER PROPERTY VALUE "${maintainer_default}")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevan)
set(CPACK_PACKAGE_VENDOR "The Ostrevan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile on a field whose opposite edges are joined")
set(CPACK_PACKAGE_DESCRIPTION
    "A teal tile on a white square field whose opposite edges are joined. The arrow
keys move it; wherever it crosses an edge, the part beyond it shows at the
opposite edge, so the whole tile is always on view, in up to four pieces.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREVAN_PACKAGE_MAINTAINER}")
# x11 is Debian's section for programs with a window that fit no other; games would
# put the program in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libdecor draws no frame without a plugin, and Debian's libdecor only recommends one:
# the cairo plugin, Debian 12's only one and the one the tests run.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libwayland-client0 (>= 1.20.0), libxkbcommon0 (>= 0.5.0), libdecor-0-0 (>= 0.1.0), libdecor-0-plugin-1-cairo")
include(CPack)
