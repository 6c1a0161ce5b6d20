# SPDX-License-Identifier: MIT
# Compresses one file as Debian wants its documentation: gzip -9, with no name or
# time stamp inside, so that the same input always gives the same bytes.
#   cmake -DINPUT=file -DOUTPUT=file.gz -P Gzip.cmake
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "gzip could not compress ${INPUT}")
endif()
