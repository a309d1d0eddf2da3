# 64-bit Windows with Debian's mingw-w64 cross compiler, the POSIX-threads
# flavour (g++-mingw-w64-x86-64-posix), which has std::thread. Its programs
# run here under wine (wine, wine64), and GoogleTest comes from
# build/gtest-mingw, which
#   cmake -DCONFIG=mingw -P cmake/build-gtest.cmake
# builds from Debian's sources.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Linked statically, the runtime (libstdc++, libgcc, winpthreads) included:
# a program runs as one .exe, under wine or on a machine with no mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

get_filename_component(dupcap_gtest_prefix "${CMAKE_CURRENT_LIST_DIR}/../build/gtest-mingw" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${dupcap_gtest_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
