# Runs PROGRAM (under EMULATOR, when given) in WORK_DIR on INPUT as its
# TamloInput1.txt: it must exit with 0, say nothing, and write EXPECTED's
# bytes.
#   cmake [-DEMULATOR="wine"] -DPROGRAM=... -DINPUT=... -DEXPECTED=... -DWORK_DIR=... -P output_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${INPUT} ${WORK_DIR}/TamloInput1.txt)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} on ${INPUT}: status ${status}, and it said:\n${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${WORK_DIR}/TamloOutput1.txt RESULT_VARIABLE differs)
if(differs)
  file(READ ${WORK_DIR}/TamloOutput1.txt written HEX)
  string(SUBSTRING "${written}" 0 120 written)
  message(FATAL_ERROR "${PROGRAM} on ${INPUT} did not write ${EXPECTED}; it wrote (hex, from the start) ${written}")
endif()
