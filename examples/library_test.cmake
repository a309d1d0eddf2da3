# Runs the library example in a fresh folder and checks what it prints and
# the file it writes there:
#   cmake [-DEMULATOR="qemu-s390x -L ..."] -DPROGRAM=... -DWORK_DIR=... -P library_test.cmake
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${PROGRAM} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE printed
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} failed (${status}):\n${errors}")
endif()
set(lines "1\n3\n5\n5\n5\n5\n8\n8\n9\n")
set(expected "3: 1, 4: 0, live 5s: 3, nodes: 9\n1 3 5* 5 5 5 8 8 9\nascending: yes\n${lines}")
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${printed}instead of\n${expected}")
endif()
file(READ ${WORK_DIR}/library-output.txt dumped)
if(NOT dumped STREQUAL lines)
  message(FATAL_ERROR "library-output.txt holds\n${dumped}instead of\n${lines}")
endif()
