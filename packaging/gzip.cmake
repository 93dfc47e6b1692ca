# SPDX-License-Identifier: MIT
# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: gzip -9n, so that the result
# carries neither the file's name nor its time and builds are reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND ${GZIP_PROGRAM} -9nc ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${IN}: ${rc}")
endif()
