# SPDX-License-Identifier: Apache-2.0
# Cross build for 32-bit Arm Linux (hard-float ABI) with Debian's cross
# toolchain (g++-arm-linux-gnueabihf), programs run under qemu-arm. A 32-bit
# size_t, long and pointer; char is unsigned; long double is double.
set(CAMDORVEL_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CAMDORVEL_CROSS_LOADER ld-linux-armhf.so.3)
set(CAMDORVEL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
