# The release's version is CMake's project version; what else names it must
# agree: the manual page's title line and, where debian/ is there (it stays
# out of the release tarball), the Debian changelog's latest entry as
# UPSTREAM-REVISION.
#   cmake -DVERSION=1.0.0 -DSOURCE_DIR=... -P cmake/release_check.cmake
set(faults)

file(STRINGS ${SOURCE_DIR}/man/dupcap-sort.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"dupcap-sort ([^\"]*)\"")
  list(APPEND faults "man/dupcap-sort.1 names no version in its .TH line: ${title}")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  list(APPEND faults "man/dupcap-sort.1 says ${CMAKE_MATCH_1}")
endif()

set(changelog ${SOURCE_DIR}/debian/changelog)
if(EXISTS ${changelog})
  file(STRINGS ${changelog} entry LIMIT_COUNT 1)
  # SOURCE (EPOCH:UPSTREAM-REVISION) DISTRIBUTION; urgency=...
  if(NOT entry MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([0-9]+:)?([^ )]+)-([^- )]+)\\) ")
    list(APPEND faults "debian/changelog: no UPSTREAM-REVISION version in its first line: ${entry}")
  elseif(NOT CMAKE_MATCH_2 STREQUAL VERSION)
    list(APPEND faults "debian/changelog's latest entry is for ${CMAKE_MATCH_2}")
  endif()
endif()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "the project's version is ${VERSION}, but\n${faults}")
endif()
