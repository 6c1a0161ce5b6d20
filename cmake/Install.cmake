# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, and the Debian package made of it
# (`cpack -G DEB` in the build folder). Included from the top-level CMakeLists.txt.
#
# On Linux, besides the program: the desktop entry, the icon at its sizes in the
# hicolor theme and the AppStream metainfo, each in its freedesktop place, all named
# after the application id.
include(GNUInstallDirs)

set(OSTREVAN_APP_ID org.ostrevan.Ostrevan)
set(OSTREVAN_ICON_SIZES 32 48 64 128 256)

install(TARGETS ostrevan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
    return()
endif()

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/${OSTREVAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# packaging/icons/<n>.png are the icon's picture drawn at n by n by scripts/make-icon.py;
# the 32 by 32 one is pixel for pixel the program's own icon (tests/packaging checks both).
foreach(size IN LISTS OSTREVAN_ICON_SIZES)
    install(FILES ${packaging}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${OSTREVAN_APP_ID}.png)
endforeach()
configure_file(${packaging}/${OSTREVAN_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${OSTREVAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${OSTREVAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package. Its library dependencies come from dpkg-shlibdeps, so they name
# whatever the build machine's libraries are (libc6, libstdc++6, libx11-6 ...).
set(OSTREVAN_PACKAGE_MAINTAINER "Ostrevan developers <ostrevan@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevan)
set(CPACK_PACKAGE_VENDOR "Ostrevan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile on a field whose opposite edges are joined")
set(CPACK_PACKAGE_DESCRIPTION
    "A teal tile on a white square field whose opposite edges are joined. The arrow
keys move it; wherever it crosses an edge, the part beyond it shows at the
opposite edge, so the whole tile is always on view, in up to four pieces.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
