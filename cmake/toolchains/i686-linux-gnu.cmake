# SPDX-License-Identifier: Apache-2.0
# Cross build for 32-bit x86 Linux with Debian's cross toolchain
# (g++-i686-linux-gnu). The host runs the programs itself, through the i386
# loader of the cross C library. A 32-bit size_t, long and pointer; every
# argument of a variadic call on the stack.
set(CAMDORVEL_CROSS_TRIPLE i686-linux-gnu)
set(CAMDORVEL_CROSS_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CAMDORVEL_CROSS_LOADER ld-linux.so.2)
set(CAMDORVEL_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
