# SPDX-License-Identifier: MIT
# The program as a page (the web preset, Emscripten): build/web/app holds index.html,
# ostrevan.js, ostrevan.wasm and the icon, which any static web server can serve.
# Included from the top-level CMakeLists.txt once the program's target exists.
set_target_properties(ostrevan PROPERTIES SUFFIX ".js")
set(page ${PROJECT_SOURCE_DIR}/app/web)
target_link_options(ostrevan PRIVATE
    -sENVIRONMENT=web
    # Nothing made from strings at run time: no eval, no new Function.
    -sDYNAMIC_EXECUTION=0
    # main returns to the browser, which runs the loop; the module stays alive.
    -sEXIT_RUNTIME=0
    -sALLOW_MEMORY_GROWTH=1
    -sFILESYSTEM=0
    -sINCOMING_MODULE_JS_API=print,printErr,onAbort
    --pre-js ${page}/ostrevan_page.js)
set_property(TARGET ostrevan APPEND PROPERTY LINK_DEPENDS ${page}/ostrevan_page.js)
# The page and the icon beside the module, copied again whenever they change.
set(site ${CMAKE_BINARY_DIR}/app)
add_custom_command(OUTPUT ${site}/index.html ${site}/ostrevan.ico
    COMMAND ${CMAKE_COMMAND} -E copy ${page}/index.html ${PROJECT_SOURCE_DIR}/app/ostrevan.ico ${site}
    DEPENDS ${page}/index.html ${PROJECT_SOURCE_DIR}/app/ostrevan.ico
    VERBATIM)
add_custom_target(ostrevan_page DEPENDS ${site}/index.html ${site}/ostrevan.ico)
add_dependencies(ostrevan ostrevan_page)
