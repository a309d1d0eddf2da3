# Builds GoogleTest from Debian's sources (package googletest) for one of
# the configurations whose toolchain file is cmake/toolchain-CONFIG.cmake,
# and installs it into build/gtest-CONFIG, where that toolchain file looks:
#   cmake -DCONFIG=i686|s390x|libcxx -P cmake/build-gtest.cmake
if(NOT CONFIG)
  message(FATAL_ERROR "usage: cmake -DCONFIG=i686|s390x|libcxx -P cmake/build-gtest.cmake")
endif()
set(toolchain ${CMAKE_CURRENT_LIST_DIR}/toolchain-${CONFIG}.cmake)
if(NOT EXISTS ${toolchain})
  message(FATAL_ERROR "no toolchain file ${toolchain}")
endif()
if(NOT SOURCE)
  set(SOURCE /usr/src/googletest)
endif()
if(NOT EXISTS ${SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${SOURCE} (Debian: apt-get install googletest)")
endif()
get_filename_component(prefix ${CMAKE_CURRENT_LIST_DIR}/../build/gtest-${CONFIG} ABSOLUTE)

# As many jobs as CMAKE_BUILD_PARALLEL_LEVEL asks for, which cmake --build
# reads itself, or else as the machine has cores.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs)
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  set(jobs --parallel ${jobs})
endif()
foreach(step IN ITEMS configure build install)
  if(step STREQUAL "configure")
    set(command ${CMAKE_COMMAND} -S ${SOURCE} -B ${prefix}/build -DCMAKE_TOOLCHAIN_FILE=${toolchain}
                -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON)
  elseif(step STREQUAL "build")
    set(command ${CMAKE_COMMAND} --build ${prefix}/build ${jobs})
  else()
    set(command ${CMAKE_COMMAND} --install ${prefix}/build)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "GoogleTest for ${CONFIG}: ${step} failed")
  endif()
endforeach()
