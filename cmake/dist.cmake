# The release tarball of a commit, dupcap-sort-VERSION.tar.gz, VERSION being
# the project's version at that commit:
#   cmake [-DCOMMIT=HEAD] [-DOUT=build/dist] -P cmake/dist.cmake
# The same commit gives the same bytes: git archive stores the commit's time
# on every file, and the mode and line endings are fixed here rather than
# left to the user's git settings; gzip -n stores no name or time. What
# .gitattributes marks export-ignore (debian/, CI) stays out: a
# distribution brings its own packaging.
if(NOT COMMIT)
  set(COMMIT HEAD)
endif()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT OUT)
  set(OUT ${source_dir}/build/dist)
endif()
get_filename_component(OUT ${OUT} ABSOLUTE)

find_program(GIT git REQUIRED)
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GIT} -C ${source_dir} show ${COMMIT}:CMakeLists.txt OUTPUT_VARIABLE top
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT top MATCHES "project\\([^)]*VERSION ([0-9.]+)")
  message(FATAL_ERROR "the CMakeLists.txt of ${COMMIT} gives no project version")
endif()
set(name dupcap-sort-${CMAKE_MATCH_1})

file(MAKE_DIRECTORY ${OUT})
set(tarball ${OUT}/${name}.tar.gz)
execute_process(
  COMMAND ${GIT} -C ${source_dir} -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf archive --format=tar
          --prefix=${name}/ ${COMMIT}
  COMMAND ${GZIP} -9n
  OUTPUT_FILE ${tarball}
  RESULTS_VARIABLE status)
# One status per command of the pipeline.
if(NOT status MATCHES "^0(;0)*$")
  file(REMOVE ${tarball})
  message(FATAL_ERROR "git archive of ${COMMIT} failed: ${status}")
endif()
message(STATUS "${tarball}")
