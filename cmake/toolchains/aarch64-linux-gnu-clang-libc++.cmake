# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Clang and libc++, the C++ library of
# an Android device, on the arm64 C library and loader of the GCC cross build
# (aarch64-linux-gnu.cmake, whose settings this takes over).
#
# Debian's arm64 libc++ cannot be installed beside the host's, so it is
# unpacked into CAMDORVEL_LIBCXX_ROOT first:
#   cmake -DDEST=<CAMDORVEL_LIBCXX_ROOT> -P cmake/FetchArm64LibCxx.cmake
# Its headers replace the host's, its libraries are linked with
# lld and found by the loader through the emulator's library path.
include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake")

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

set(CAMDORVEL_LIBCXX_ROOT "" CACHE PATH "Folder with Debian's arm64 libc++ packages unpacked")
# try_compile projects see the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CAMDORVEL_LIBCXX_ROOT)
set(CAMDORVEL_LIBCXX_DIR "${CAMDORVEL_LIBCXX_ROOT}/usr/lib/llvm-14")
if(NOT EXISTS "${CAMDORVEL_LIBCXX_DIR}/lib/libc++.so.1"
        OR NOT EXISTS "${CAMDORVEL_LIBCXX_DIR}/include/c++/v1/__config_site")
    message(FATAL_ERROR "No arm64 libc++ in CAMDORVEL_LIBCXX_ROOT='${CAMDORVEL_LIBCXX_ROOT}'; unpack it with\n"
        "  cmake -DDEST=<folder> -P ${CMAKE_CURRENT_LIST_DIR}/../FetchArm64LibCxx.cmake")
endif()

# -stdlib++-isystem puts the arm64 headers in the place of the host's, and
# unlike -nostdinc++ and -stdlib=libc++ it passes unremarked through a
# link, which sees CMAKE_CXX_FLAGS too.
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem ${CAMDORVEL_LIBCXX_DIR}/include/c++/v1 ${CMAKE_CXX_FLAGS_INIT}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-stdlib=libc++ -fuse-ld=lld -L${CAMDORVEL_LIBCXX_DIR}/lib")
endforeach()

if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(POP_BACK CMAKE_CROSSCOMPILING_EMULATOR library_path)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR "${library_path}:${CAMDORVEL_LIBCXX_DIR}/lib")
endif()
