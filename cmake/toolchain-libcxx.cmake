# clang with LLVM's standard library, libc++ (Debian: clang, libc++-dev,
# libc++abi-dev). GoogleTest comes from build/gtest-libcxx, which
#   cmake -DCONFIG=libcxx -P cmake/build-gtest.cmake
# builds from Debian's sources: the packaged library is built against
# libstdc++, whose types its interface uses.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++ -lc++abi")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++ -lc++abi")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++ -lc++abi")

get_filename_component(dupcap_gtest_prefix "${CMAKE_CURRENT_LIST_DIR}/../build/gtest-libcxx" ABSOLUTE)
list(PREPEND CMAKE_PREFIX_PATH ${dupcap_gtest_prefix})

# GNU nm and readelf, as in the other builds: the shared-library test reads
# their output, and LLVM's shows symbol versions in its own way.
find_program(CMAKE_NM nm)
find_program(CMAKE_READELF readelf)
