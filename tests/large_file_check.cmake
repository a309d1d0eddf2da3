# Fails when a binary imports a file interface that takes 32-bit offsets or
# sizes: on a 32-bit target, such an open() refuses a file of 2 GiB or more.
#   cmake -DREADELF=readelf -DBINARIES="a;b" -P large_file_check.cmake
# A static archive is checked by its objects' undefined symbols, an
# executable or a shared library by its dynamic ones. Only symbol names are
# read, which no locale translates.
set(narrow open openat creat fopen freopen stat fstat lstat fstatat statfs fstatfs statvfs fstatvfs truncate
           ftruncate lseek fseeko ftello fgetpos fsetpos mmap pread pwrite preadv pwritev readdir scandir glob
           ftw nftw getrlimit setrlimit posix_fadvise posix_fallocate sendfile)
list(JOIN narrow "|" names)
foreach(binary IN LISTS BINARIES)
  if(binary MATCHES "\\.a$")
    execute_process(COMMAND ${READELF} -W --syms ${binary} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  else()
    execute_process(COMMAND ${READELF} -W --dyn-syms ${binary} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "${READELF} could not read ${binary}")
  endif()
  string(REGEX MATCHALL "UND[ \t]+(${names})(@[^ \t\n]*)?[ \t]*(\\([0-9]+\\))?\n" found "${symbols}")
  if(found)
    string(REGEX REPLACE "UND[ \t]+|[ \t]*\\([0-9]+\\)" "" found "${found}")
    string(REPLACE "\n" "" found "${found}")
    list(JOIN found ", " found)
    message(FATAL_ERROR "${binary} imports 32-bit file interfaces: ${found}")
  endif()
  message(STATUS "${binary}: 64-bit file interfaces only")
endforeach()
