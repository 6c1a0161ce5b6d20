# SPDX-License-Identifier: MIT
# The Windows release, from a Windows build (`cpack` in build/windows): an NSIS
# installer, made by Debian's makensis from packaging/windows/NSIS.template.in, and a
# zip for those who want no installer, each named for the build's architecture:
# ostrevan-VERSION-win32 or -win64. Both hold ostrevan.exe, LICENSE.txt and README.txt
# side by side. The installer puts them in Program Files\Ostrevan (the 64-bit one for
# the 64-bit build), with one Start-menu shortcut, an uninstaller and an entry in Apps
# & features. Included from cmake/Install.cmake.
include(${PROJECT_SOURCE_DIR}/cmake/Licence.cmake)

# The architecture: the release's name, where it installs, and the read-me's word on it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_arch win64)
    set(CPACK_OSTREVAN_WIN64 1)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(OSTREVAN_WINDOWS_RUNS_ON "64-bit Windows")
else()
    set(windows_arch win32)
    set(CPACK_OSTREVAN_WIN64 0)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
    set(OSTREVAN_WINDOWS_RUNS_ON "32-bit and 64-bit Windows")
endif()


install(TARGETS ostrevan RUNTIME DESTINATION .)
# Text files with Windows line ends, so that every editor there shows them right.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
file(READ ${PROJECT_BINARY_DIR}/LICENSE.txt licence_text)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/LICENSE.txt CONTENT "${licence_text}" @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME Ostrevan)
set(CPACK_PACKAGE_VENDOR "The Ostrevan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A tile on a field whose opposite edges are joined")
set(CPACK_PACKAGE_FILE_NAME ostrevan-${PROJECT_VERSION}-${windows_arch})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
# The installer's script is the project's own (CPack looks for NSIS.template.in here
# first); what it needs beyond CPack's own names, CPACK_OSTREVAN_*.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_OSTREVAN_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(CPACK_OSTREVAN_COPYRIGHT "Copyright (c) ${OSTREVAN_COPYRIGHT}")
set(CPACK_OSTREVAN_ICON ${OSTREVAN_ICON})
set(CPACK_OSTREVAN_INSTALLER_DESCRIPTION "Ostrevan ${PROJECT_VERSION} installer (${windows_arch})")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_VERBATIM_VARIABLES ON)
# The zip unpacks into one folder named after the release (CPack's default for it).
include(CPack)
