# The program on Windows. program_test starts it by fork and exec and checks
# what POSIX defines (signals, permissions, resource limits, preloaded
# hooks): ctest lists it as skipped, saying so. What the program writes is
# checked all the same: for each input of data/, the output must be the
# committed one of data/crlf/, whose lines end with CR LF, the platform's
# text line terminator.
add_test(NAME program_test COMMAND ${CMAKE_COMMAND} -E echo
                                   "skipped on Windows: program_test starts the program by fork and exec")
set_tests_properties(program_test PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped on Windows: ")

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " dupcap_emulator)
file(GLOB dupcap_inputs RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/data ${CMAKE_CURRENT_SOURCE_DIR}/data/*.txt)
foreach(input IN LISTS dupcap_inputs)
  string(REGEX REPLACE "\\.txt$" "" name "${input}")
  add_test(NAME program-output-${name}
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${dupcap_emulator}" -DPROGRAM=$<TARGET_FILE:dupcap-sort>
                   -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/data/${input}
                   -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/data/crlf/${name}.expected
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/program-output-${name} -P
                   ${CMAKE_CURRENT_SOURCE_DIR}/output_test.cmake)
endforeach()
