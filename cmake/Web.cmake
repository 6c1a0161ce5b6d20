# SPDX-License-Identifier: MIT
# The program as a page (the web preset, Emscripten): build/web/app holds index.html,
# its style sheet and script, ostrevan.js, ostrevan.wasm and the icon, which any static
# web server can serve.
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
    # What the page's script (ostrevan_page.js, run first) hands the module.
    -sINCOMING_MODULE_JS_API=print,printErr,onAbort,instantiateWasm)
# The page and the icon beside the module, copied again whenever they change.
set(site ${CMAKE_BINARY_DIR}/app)
set(page_files ${page}/index.html ${page}/ostrevan.css ${page}/ostrevan_page.js ${OSTREVAN_ICON})
set(site_files ${site}/index.html ${site}/ostrevan.css ${site}/ostrevan_page.js ${site}/ostrevan.ico)
add_custom_command(OUTPUT ${site_files}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${site}
    DEPENDS ${page_files}
    VERBATIM)
add_custom_target(ostrevan_page DEPENDS ${site_files})
add_dependencies(ostrevan ostrevan_page)
