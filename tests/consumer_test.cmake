# Builds and runs tests/consumer/app.cpp against the tree, as another project
# would, and runs the installed program, all inside WORK_DIR:
#   cmake -DMODE=package|pkg-config|shared|subdirectory|subdirectory-program
#         -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAM=ON|OFF -DPROGRAM_RPATH=ON|OFF
#         -DLIBDIR=lib -DLIBRARY=libfixedDupBST.a -DSOVERSION=2
#         [-DPKG_CONFIG=... -DNM=... -DREADELF=...]
#         [-DCXX_COMPILER=... -DCXX_FLAGS=... -DLINKER_FLAGS=...] -P consumer_test.cmake
# The compiler and flags are the tree's own build's, which a sanitizer build
# needs the consumer to share.

cmake_minimum_required(VERSION 3.21)

# The nested builds are makes of their own. Run from a make (a Debian build's
# `make test`), they would be handed its jobserver without its descriptors,
# and say so: they run on their own instead.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGV}")
  endif()
endfunction()

# The values of one tag (NEEDED, SONAME) in an ELF file's dynamic section,
# which file(READ_ELF) does not give. readelf's words are translated: it
# runs in the C locale, and only the tag's name and the [value] are read.
function(dynamic_entries file tag out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} -d --wide ${file} OUTPUT_VARIABLE dynamic
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\\(${tag}\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  set(values)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\[([^]]*)\\]$" "\\1" value "${entry}")
    list(APPEND values ${value})
  endforeach()
  set(${out} ${values} PARENT_SCOPE)
endfunction()

# Runs an installed program on an input in a folder of its own. With an
# empty library_dir there is no LD_LIBRARY_PATH: it must find a shared
# library itself. An install for a folder the loader searches anyway (a /usr
# build, as Debian's) gives it no RUNPATH, and its library in the scratch
# prefix comes through library_dir.
function(run_installed_program program library_dir)
  set(dir ${WORK_DIR}/run)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/TamloInput1.txt "7 -2 7 7 7 0\n")
  if(library_dir)
    set(environment LD_LIBRARY_PATH=${library_dir})
  else()
    set(environment --unset=LD_LIBRARY_PATH)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${program} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} failed (${status}):\n${errors}")
  endif()
  file(READ ${dir}/TamloOutput1.txt output)
  if(NOT output STREQUAL "-2\n0\n7\n7\n7\n")
    message(FATAL_ERROR "${program} wrote\n${output}")
  endif()
endfunction()

set(compiler -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
             -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS})

if(MODE STREQUAL "package" OR MODE STREQUAL "pkg-config")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  set(installed_files include/fixedDupBST.h ${LIBDIR}/${LIBRARY} ${LIBDIR}/cmake/fixedDupBST/fixedDupBSTConfig.cmake
                      ${LIBDIR}/pkgconfig/fixedDupBST.pc)
  if(PROGRAM)
    list(APPEND installed_files bin/dupcap-sort share/man/man1/dupcap-sort.1)
  endif()
  foreach(installed IN LISTS installed_files)
    if(NOT EXISTS ${prefix}/${installed})
      message(FATAL_ERROR "install left out ${installed}")
    endif()
  endforeach()
  if(PROGRAM)
    # The manual page as it is: a package's tools compress it.
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/man/dupcap-sort.1
                            ${prefix}/share/man/man1/dupcap-sort.1 RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "the installed manual page is not man/dupcap-sort.1")
    endif()
    if(PROGRAM_RPATH)
      run_installed_program(${prefix}/bin/dupcap-sort "")
    else()
      run_installed_program(${prefix}/bin/dupcap-sort ${prefix}/${LIBDIR})
    endif()
  endif()
elseif(MODE STREQUAL "shared")
  # A shared build with its program, installed with a libdir other than
  # lib, then moved: the program still finds the library from its own place.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/tree -DBUILD_SHARED_LIBS=ON -DFIXEDDUPBST_PROGRAM=ON
      -DFIXEDDUPBST_TEST=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib64 ${compiler})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/tree)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/tree --prefix ${WORK_DIR}/installed)
  file(RENAME ${WORK_DIR}/installed ${prefix})
  run_installed_program(${prefix}/bin/dupcap-sort "")
  set(soname libfixedDupBST.so.${SOVERSION})
  file(READ_ELF ${prefix}/bin/dupcap-sort RUNPATH runpath)
  dynamic_entries(${prefix}/bin/dupcap-sort NEEDED program_needs)
  if(NOT runpath STREQUAL "$ORIGIN/../lib64" OR NOT soname IN_LIST program_needs)
    message(FATAL_ERROR "the installed program does not load ${soname} from $ORIGIN/../lib64: "
                        "RUNPATH ${runpath}, NEEDED ${program_needs}")
  endif()
  set(library ${prefix}/lib64/${soname})
  dynamic_entries(${library} SONAME library_soname)
  if(NOT library_soname STREQUAL soname)
    message(FATAL_ERROR "${library} has the SONAME ${library_soname}, not ${soname}")
  endif()
  # Only the public member functions are exported, and the private ones
  # that the header's inline code calls (insertContiguous, the iterator's
  # stepFrom and letGo); private helpers, the standard library's
  # instantiations and the like stay inside. That every public one is
  # there, the consumer's link shows.
  execute_process(COMMAND ${NM} -D --defined-only -C ${library} OUTPUT_VARIABLE exported
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" exported "${exported}")
  string(REPLACE "\n" ";" exported "${exported}")
  set(public "~?fixedDupBST|operator=|swap|insert|insertContiguous|deleteValue|search|count|indexHeld|dumpTree|begin")
  set(public "${public}|const_iterator::stepFrom|const_iterator::letGo")
  set(public "^fixedDupBST::(${public})[(<]")
  set(count 0)
  foreach(line IN LISTS exported)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    if(line MATCHES " A FIXEDDUPBST_${SOVERSION}$")  # the version node itself
      continue()
    endif()
    if(NOT name MATCHES "${public}")
      message(FATAL_ERROR "${library} exports ${name}")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
  if(count LESS 6)
    message(FATAL_ERROR "${library} exports too little:\n${exported}")
  endif()
endif()

if(MODE STREQUAL "pkg-config")
  # The file names the prefix it is installed under, with no path of its own
  # place: the scratch prefix above, and /usr in a system install (staged
  # under DESTDIR, as a package build does), where every -I and -L is one of
  # the system's own, if pkg-config gives it at all.
  run(${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/stage ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
      --component library)
  foreach(case IN ITEMS "${prefix}|${prefix}" "/usr|${WORK_DIR}/stage/usr")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 installed_as)
    list(GET case 1 root)
    set(query ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/${LIBDIR}/pkgconfig ${PKG_CONFIG})
    execute_process(COMMAND ${query} --variable=prefix fixedDupBST OUTPUT_VARIABLE named
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${query} --cflags --libs fixedDupBST OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT named STREQUAL installed_as)
      message(FATAL_ERROR "installed under ${installed_as}, fixedDupBST.pc names the prefix ${named}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-[IL]" AND NOT flag STREQUAL "-I${installed_as}/include"
         AND NOT flag STREQUAL "-L${installed_as}/${LIBDIR}")
        message(FATAL_ERROR "installed under ${installed_as}, pkg-config gives ${flag}")
      endif()
    endforeach()
  endforeach()

  # Without CMake, as docs/library.md shows it: the header needs C++17, which
  # clang 14 does not default to.
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig sh -c
      "flags=$(\"${PKG_CONFIG}\" --cflags --libs fixedDupBST) && \"${CXX_COMPILER}\" -std=c++17 ${CXX_FLAGS} \
\"${SOURCE_DIR}/tests/consumer/app.cpp\" $flags ${LINKER_FLAGS} -o app")
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/app)  # for a shared build
  return()
endif()

if(MODE MATCHES "^subdirectory")
  # No build type: the tree must not set one in this project's cache.
  set(how -DUSE_SUBDIRECTORY=ON -DFIXEDDUPBST_SOURCE_DIR=${SOURCE_DIR})
  if(MODE STREQUAL "subdirectory-program")
    list(APPEND how -DASK_PROGRAM=ON)
  endif()
elseif(MODE STREQUAL "shared")
  # Debian's find_package looks in no lib64.
  set(how -DfixedDupBST_DIR=${prefix}/lib64/cmake/fixedDupBST -DCMAKE_BUILD_TYPE=Release)
else()
  set(how -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/build ${how} ${compiler})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/build/app)
if(MODE STREQUAL "shared")
  dynamic_entries(${WORK_DIR}/build/app NEEDED app_needs)
  if(NOT libfixedDupBST.so.${SOVERSION} IN_LIST app_needs)
    message(FATAL_ERROR "the consumer does not load libfixedDupBST.so.${SOVERSION}: NEEDED ${app_needs}")
  endif()
endif()
if(MODE STREQUAL "subdirectory-program")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --target run-example)
  if(NOT EXISTS ${WORK_DIR}/build/fixedDupBST/example/TamloOutput1.txt)
    message(FATAL_ERROR "run-example wrote no output")
  endif()
endif()
