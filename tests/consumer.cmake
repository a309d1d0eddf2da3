# Another project builds against the tree: through a fresh install (CMake
# package, pkg-config, and a shared build's install), and with the sources
# added as a subdirectory, with and without the program.
if(FIXEDDUPBST_INSTALL)
  include(GNUInstallDirs)
  set(consumer_modes package subdirectory subdirectory-program)
  find_program(FIXEDDUPBST_PKG_CONFIG pkg-config)
  if(FIXEDDUPBST_PKG_CONFIG)
    list(APPEND consumer_modes pkg-config)
  else()
    message(STATUS "fixedDupBST: test consumer-pkg-config left out: pkg-config was not found")
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_NM AND CMAKE_READELF)
    list(APPEND consumer_modes shared)
  endif()
  # Whether the installed program finds its library itself (a RUNPATH), or
  # not, as under a /usr install, where the loader finds it in its own
  # folders.
  if(FIXEDDUPBST_PROGRAM)
    set(program_rpath $<BOOL:$<TARGET_PROPERTY:dupcap-sort,INSTALL_RPATH>>)
  else()
    set(program_rpath OFF)
  endif()
  foreach(mode IN LISTS consumer_modes)
    add_test(NAME consumer-${mode}
             COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/consumer-${mode}
                     -DPROGRAM=${FIXEDDUPBST_PROGRAM} -DPROGRAM_RPATH=${program_rpath}
                     -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DLIBRARY=$<TARGET_FILE_NAME:fixedDupBST>
                     -DSOVERSION=${PROJECT_VERSION_MAJOR}
                     -DPKG_CONFIG=${FIXEDDUPBST_PKG_CONFIG}
                     -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
                     -DCXX_COMPILER=${CMAKE_CXX_COMPILER} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
                     "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer_test.cmake)
    # An install from this build writes fixedDupBST.pc for its prefix into
    # the build folder first: two at once would race on that file.
    set_tests_properties(consumer-${mode} PROPERTIES RESOURCE_LOCK fixedDupBST-install-from-build)
  endforeach()
endif()
