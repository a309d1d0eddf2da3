# Install rules: the library with its CMake and pkg-config packages, and the
# program with its manual page. Packages are made by debian/, not here.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fixedDupBST)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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

# The pkg-config file names the prefix it is installed under, which only
# the install knows (cmake --install --prefix): prefix=/usr for a system
# install, whose flags pkg-config then leaves out, as with any other package
# there. A folder computed from ${pcfiledir} would give every consumer a -L
# of the system's library folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_libdir ${CMAKE_INSTALL_FULL_LIBDIR})
  set(pc_includedir ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(pc_prefix "@pc_install_prefix@")  # filled in by the install
configure_file(${PROJECT_SOURCE_DIR}/cmake/fixedDupBST.pc.in ${PROJECT_BINARY_DIR}/fixedDupBST.pc.in @ONLY)
install(CODE "set(pc_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/fixedDupBST.pc.in\" \"${PROJECT_BINARY_DIR}/install/fixedDupBST.pc\" @ONLY)"
        COMPONENT library)
install(FILES ${PROJECT_BINARY_DIR}/install/fixedDupBST.pc DESTINATION ${pkgconfig_dir} COMPONENT library)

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
  # As it is: whoever packages it compresses it (Debian's dh_compress does).
  install(FILES ${PROJECT_SOURCE_DIR}/man/dupcap-sort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()
