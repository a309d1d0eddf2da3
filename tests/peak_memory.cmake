# The program with an operator new that counts the bytes it holds, and the
# test that holds its peak to the bound per stored value. Native builds only:
# the count follows glibc's chunks, and the test starts the program itself.
if(FIXEDDUPBST_PROGRAM AND NOT CMAKE_CROSSCOMPILING)
  add_executable(dupcap-sort-counting-new ${PROJECT_SOURCE_DIR}/src/driver/main.cpp counting_new.cpp)
  target_link_libraries(dupcap-sort-counting-new PRIVATE fixedDupBST::fixedDupBST dupcap_reader
                                                         fixedDupBST_warnings)
  target_compile_definitions(dupcap-sort-counting-new PRIVATE DUPCAP_VERSION="${PROJECT_VERSION}")

  dupcap_test(peak_memory_test peak_memory_test.cpp)
  target_compile_definitions(peak_memory_test
                             PRIVATE DUPCAP_COUNTING_NEW_PROGRAM="$<TARGET_FILE:dupcap-sort-counting-new>")
  add_dependencies(peak_memory_test dupcap-sort-counting-new)
endif()
