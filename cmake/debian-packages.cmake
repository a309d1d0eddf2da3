# Debian packages, made as Debian makes them: the release tarball becomes
# the .orig.tar.gz, debian/ is laid into its unpacked tree, and
# dpkg-buildpackage makes the 3.0 (quilt) source package and the binary
# packages (running every test, unless DEB_BUILD_OPTIONS has nocheck), all
# in OUT:
#   cmake -DOUT=build/debian [-DTARBALL=dupcap-sort-VERSION.tar.gz] [-DDEBIAN_DIR=debian]
#         [-DHOST_ARCH=arm64] -P cmake/debian-packages.cmake
# HOST_ARCH makes a cross build, for that architecture, with the build
# profile cross added to those of DEB_BUILD_PROFILES (nocheck, say).
# Without TARBALL, dist.cmake makes it from HEAD: the commit, not the
# work tree, apart from debian/. The build's jobs are DEB_BUILD_OPTIONS'
# parallel=N, or CMAKE_BUILD_PARALLEL_LEVEL, or the machine's cores.
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT OUT)
  message(FATAL_ERROR "usage: cmake -DOUT=DIR [-DTARBALL=...] [-DDEBIAN_DIR=...] -P cmake/debian-packages.cmake")
endif()
get_filename_component(OUT ${OUT} ABSOLUTE)
if(NOT DEBIAN_DIR)
  set(DEBIAN_DIR ${source_dir}/debian)
endif()
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
if(NOT DPKG_BUILDPACKAGE)
  message(FATAL_ERROR "dpkg-buildpackage was not found (Debian: apt-get install dpkg-dev debhelper)")
endif()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(NOT TARBALL)
  execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${OUT}/dist -P ${CMAKE_CURRENT_LIST_DIR}/dist.cmake
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB TARBALL ${OUT}/dist/dupcap-sort-*.tar.gz)
endif()
get_filename_component(name ${TARBALL} NAME)
if(NOT name MATCHES "^dupcap-sort-(.+)\\.tar\\.gz$")
  message(FATAL_ERROR "${TARBALL} is not named dupcap-sort-VERSION.tar.gz")
endif()
set(version ${CMAKE_MATCH_1})
set(tree ${OUT}/dupcap-sort-${version})

file(COPY_FILE ${TARBALL} ${OUT}/dupcap-sort_${version}.orig.tar.gz)
file(ARCHIVE_EXTRACT INPUT ${OUT}/dupcap-sort_${version}.orig.tar.gz DESTINATION ${OUT})
if(NOT IS_DIRECTORY ${tree} OR EXISTS ${tree}/debian)
  message(FATAL_ERROR "${TARBALL} does not unpack to dupcap-sort-${version}/ without debian/")
endif()
file(COPY ${DEBIAN_DIR} DESTINATION ${tree})

# Run from a make (cmake --build --preset package), the package build would
# be handed its jobserver without its descriptors: it runs on its own jobs.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
set(jobs)
if(NOT "$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^| )parallel=")
  if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(jobs -J$ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  else()
    set(jobs -Jauto)
  endif()
endif()
set(cross)
if(HOST_ARCH)
  string(STRIP "cross $ENV{DEB_BUILD_PROFILES}" profiles)
  string(REGEX REPLACE " +" "," profiles "${profiles}")
  set(cross -a${HOST_ARCH} -P${profiles})
endif()
execute_process(COMMAND ${DPKG_BUILDPACKAGE} -us -uc ${jobs} ${cross} WORKING_DIRECTORY ${tree} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-buildpackage failed (${status}) in ${tree}")
endif()
file(GLOB made ${OUT}/*.deb ${OUT}/*.dsc)
list(JOIN made "\n  " made)
message(STATUS "made:\n  ${made}")
