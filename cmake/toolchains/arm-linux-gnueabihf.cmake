# SPDX-License-Identifier: Apache-2.0
# Cross build for 32-bit Arm Linux (hard-float ABI) with Debian's cross
# toolchain (g++-arm-linux-gnueabihf), programs run under qemu-arm. A 32-bit
# size_t, long and pointer; char is unsigned; long double is double.
set(CAMDORVEL_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CAMDORVEL_CROSS_LOADER ld-linux-armhf.so.3)
set(CAMDORVEL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# Debian's armhf liblog exports weak copies of std::string members
# (_M_mutate, _M_replace, ...) that it compiled without unwind tables: its
# .ARM.exidx marks all of its code EXIDX_CANTUNWIND. Where liblog comes before
# libstdc++ in a program's list of needed libraries, those copies stand in for
# libstdc++'s own throughout the process, libstdc++'s calls included, and an
# exception thrown beneath one of them (std::bad_alloc while a string grows)
# stops the unwinder: std::terminate. Every program names libstdc++ first, so
# that its definitions are found first. On x86 and arm64 the same copies
# carry unwind tables, and a device's liblog exports its C interface alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--push-state,--no-as-needed,-lstdc++,--pop-state")
