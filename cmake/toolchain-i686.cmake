# i686 Linux with Debian's cross compiler (g++-i686-linux-gnu). Its
# programs run here under qemu-i386 (qemu-user) with the target's libraries,
# and GoogleTest comes from build/gtest-i686, which
#   cmake -DCONFIG=i686 -P cmake/build-gtest.cmake
# builds from Debian's sources: the packaged library is this machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# The target's own libraries first: a host's 32-bit ones (/lib32, from its
# ld.so.cache) do not fit the sysroot's loader, and threads and fork hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)

get_filename_component(dupcap_gtest_prefix "${CMAKE_CURRENT_LIST_DIR}/../build/gtest-i686" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu ${dupcap_gtest_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
