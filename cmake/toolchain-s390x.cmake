# s390x Linux with Debian's cross compiler (g++-s390x-linux-gnu). Its
# programs run here under qemu-s390x (qemu-user) with the target's libraries,
# and GoogleTest comes from build/gtest-s390x, which
#   cmake -DCONFIG=s390x -P cmake/build-gtest.cmake
# builds from Debian's sources: the packaged library is this machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)

get_filename_component(dupcap_gtest_prefix "${CMAKE_CURRENT_LIST_DIR}/../build/gtest-s390x" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${dupcap_gtest_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
