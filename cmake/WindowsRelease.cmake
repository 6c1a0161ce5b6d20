# SPDX-License-Identifier: MIT
# The Windows release, from the Windows build (`cpack` in build/windows): an NSIS
# installer, made by Debian's makensis, and a zip for those who want no installer.
# Both hold ostrevan.exe, LICENSE.txt and README.txt side by side. The installer
# puts them in Program Files\Ostrevan, with a Start-menu shortcut, an uninstaller and
# an entry in Add/Remove Programs. Included from cmake/Install.cmake.
include(${PROJECT_SOURCE_DIR}/cmake/Licence.cmake)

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
set(CPACK_PACKAGE_FILE_NAME ostrevan-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Ostrevan)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Ostrevan)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
# The Start-menu shortcut: Ostrevan, to ostrevan.exe.
set(CPACK_PACKAGE_EXECUTABLES ostrevan Ostrevan)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME Ostrevan)
set(CPACK_NSIS_PACKAGE_NAME Ostrevan)
set(CPACK_NSIS_INSTALLED_ICON_NAME ostrevan.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/ostrevan.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/ostrevan.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The installer keeps its folder in Software\<vendor>\Ostrevan; the uninstaller removes
# that key, and this, run after it, the vendor's key too once nothing else is in it.
set(CPACK_NSIS_DELETE_ICONS_EXTRA "DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
set(CPACK_VERBATIM_VARIABLES ON)
# The zip unpacks into one folder named after the release (CPack's default for it).
include(CPack)
