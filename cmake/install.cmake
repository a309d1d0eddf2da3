# Install rules: the library with its CMake and pkg-config packages, the
# program with its manual page, and the Debian packages cpack -G DEB makes of
# them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fixedDupBST)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(lib_package libfixeddupbst-dev)
set(program_package dupcap-sort)

# The library, its header and a CMake package for find_package().
install(
  TARGETS fixedDupBST
  EXPORT fixedDupBSTTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(
  EXPORT fixedDupBSTTargets
  NAMESPACE fixedDupBST::
  DESTINATION ${package_dir}
  COMPONENT library)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/fixedDupBSTConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/fixedDupBSTConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/fixedDupBSTConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/fixedDupBSTConfig.cmake ${PROJECT_BINARY_DIR}/fixedDupBSTConfigVersion.cmake
        DESTINATION ${package_dir}
        COMPONENT library)

# The pkg-config file finds the prefix from its own place, so that one
# build installs correctly under any --prefix and inside a package.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_prefix ${CMAKE_INSTALL_PREFIX})
  set(pc_libdir ${CMAKE_INSTALL_FULL_LIBDIR})
  set(pc_includedir ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH pc_up /prefix/${pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/fixedDupBST.pc.in ${PROJECT_BINARY_DIR}/fixedDupBST.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/fixedDupBST.pc DESTINATION ${pkgconfig_dir} COMPONENT library)

# Each package's copyright file (the licence in Debian's machine-readable
# form) and changelog, gzip -9n as lintian wants them (no timestamp). Only the
# packages need them: the rules are left out of a plain install, and run
# when cpack installs a component (or cmake --install --component does).
set(docs ${PROJECT_BINARY_DIR}/package-docs)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${docs}/copyright @ONLY)
function(fixedDupBST_package_docs component package)
  install(CODE "execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/cmake/debian/changelog\"
                                OUTPUT_FILE \"${docs}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
fixedDupBST_package_docs(library ${lib_package})

if(FIXEDDUPBST_PROGRAM)
  install(TARGETS dupcap-sort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # A shared library is found from the program's own place, so that an
  # install runs under any prefix without LD_LIBRARY_PATH. Not in a folder
  # the loader searches anyway (Debian forbids an RPATH there), nor when the
  # builder set CMAKE_INSTALL_RPATH, even empty.
  set(system_libdirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  list(FIND system_libdirs "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)
  if(fixedDupBST_type STREQUAL "SHARED_LIBRARY" AND system_libdir EQUAL -1 AND NOT DEFINED CMAKE_INSTALL_RPATH
     AND NOT WIN32)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
      set(program_rpath ${CMAKE_INSTALL_FULL_LIBDIR})
    else()
      file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
      if(APPLE)
        set(program_rpath "@loader_path/${bin_to_lib}")
      else()
        set(program_rpath "$ORIGIN/${bin_to_lib}")
      endif()
    endif()
    set_target_properties(dupcap-sort PROPERTIES INSTALL_RPATH "${program_rpath}")
  endif()
  set(man_page ${docs}/dupcap-sort.1.gz)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/dupcap-sort.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/dupcap-sort.1
    VERBATIM)
  add_custom_target(fixedDupBST_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  fixedDupBST_package_docs(program ${program_package})
endif()

# Strip as Debian's dh_strip does: a plain strip leaves the static library's
# debugging sections, and the program's .comment.
function(fixedDupBST_strip target dir component)
  if(CMAKE_STRIP AND NOT APPLE AND NOT WIN32)
    install(
      CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
                                --enable-deterministic-archives
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/$<TARGET_FILE_NAME:${target}>\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()"
      COMPONENT ${component})
  endif()
endfunction()
if(fixedDupBST_type STREQUAL "STATIC_LIBRARY")
  fixedDupBST_strip(fixedDupBST ${CMAKE_INSTALL_LIBDIR} library)
endif()
if(FIXEDDUPBST_PROGRAM)
  fixedDupBST_strip(dupcap-sort ${CMAKE_INSTALL_BINDIR} program)
endif()

# cpack -G DEB. The program links the library statically, so its package
# needs no package of the library. A shared build would need a runtime
# library package as well, which is not made: packages come from static
# builds (the package preset).
if(fixedDupBST_type STREQUAL "SHARED_LIBRARY")
  message(STATUS "fixedDupBST: no cpack configuration: Debian packages are made from a static build "
                 "(cmake --workflow --preset package)")
  return()
endif()
set(CPACK_PACKAGE_NAME ${program_package})
set(CPACK_PACKAGE_VENDOR "The dupcap-sort authors")
set(CPACK_PACKAGE_CONTACT "The dupcap-sort authors <authors@dupcap-sort.example.org>")
# Each package's description starts with a summary of its own; an empty
# common one keeps CPack from putting another line before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${program_package})
set(CPACK_COMPONENTS_ALL library)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${lib_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
# A static C++ library: what links it needs the C++ library it was built
# with, or a newer one. The program's dependencies dpkg-shlibdeps computes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libstdc++-${gcc_major}-dev | libstdc++-dev")
endif()
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "search tree that keeps at most three live copies of a value
fixedDupBST is an unbalanced binary search tree of 32-bit integers that
keeps at most three live copies of any value, with lazy deletion, lookup,
range insertion and an in-order dump to a file.
.
This package holds its header, its static library, a CMake package for
find_package(fixedDupBST) and a pkg-config file, fixedDupBST.pc.")

if(FIXEDDUPBST_PROGRAM)
  list(APPEND CPACK_COMPONENTS_ALL program)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${program_package})
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
      "sort integers, keeping at most three copies of each value
dupcap-sort reads the integers of TamloInput1.txt in the working directory,
files them into a binary search tree that keeps at most three copies of any
value, and writes them in ascending order to TamloOutput1.txt, one per line.")
endif()
include(CPack)
