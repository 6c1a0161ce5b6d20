# SPDX-License-Identifier: MIT
# ostrevan_embed_resources(OUTPUT NAME=path...): generates the C++ source OUTPUT that
# carries each file as the resource NAME (see EmbedResources.cmake), made again when
# any of the files changes. Included from the top-level CMakeLists.txt.
set(OSTREVAN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

function(ostrevan_embed_resources output)
    set(files "")
    foreach(entry IN LISTS ARGN)
        string(FIND "${entry}" "=" eq)
        if(eq LESS 1)
            message(FATAL_ERROR "ostrevan_embed_resources: '${entry}' is not NAME=path")
        endif()
        math(EXPR start "${eq} + 1")
        string(SUBSTRING "${entry}" ${start} -1 path)
        list(APPEND files ${path})
    endforeach()
    string(REPLACE ";" "|" resources "${ARGN}")
    get_filename_component(name ${output} NAME)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DRESOURCES=${resources}" -P ${OSTREVAN_EMBED_SCRIPT}
        DEPENDS ${files} ${OSTREVAN_EMBED_SCRIPT}
        COMMENT "Embedding the resources of ${name}"
        VERBATIM)
endfunction()
