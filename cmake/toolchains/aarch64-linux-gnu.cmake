# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu), programs run under qemu-aarch64 through the arm64
# dynamic loader (linux-gnu-cross.cmake says why not "qemu-aarch64 -L").
set(CAMDORVEL_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CAMDORVEL_CROSS_LOADER ld-linux-aarch64.so.1)
set(CAMDORVEL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
