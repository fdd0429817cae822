# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu). The arm64 libraries the build links against
# (liblog, GoogleTest) come from Debian's arm64 packages and live in the
# multiarch folder /usr/lib/aarch64-linux-gnu; the cross C library lives in
# /usr/aarch64-linux-gnu.
#
# Built programs run under qemu-aarch64 through the arm64 dynamic loader, not
# through "qemu-aarch64 -L": with -L a child that a program forks hangs on
# this qemu, while the loader form runs it fine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CAMDORVEL_CROSS_PREFIX aarch64-linux-gnu-)
set(CMAKE_C_COMPILER ${CAMDORVEL_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${CAMDORVEL_CROSS_PREFIX}g++)
# The export check reads the library's dynamic symbols with CMAKE_NM; the
# host nm would not read an arm64 object correctly.
find_program(CMAKE_NM ${CAMDORVEL_CROSS_PREFIX}nm REQUIRED)
find_program(CMAKE_AR ${CAMDORVEL_CROSS_PREFIX}ar REQUIRED)
find_program(CMAKE_RANLIB ${CAMDORVEL_CROSS_PREFIX}ranlib REQUIRED)
find_program(CMAKE_STRIP ${CAMDORVEL_CROSS_PREFIX}strip REQUIRED)
find_program(CMAKE_OBJCOPY ${CAMDORVEL_CROSS_PREFIX}objcopy)
find_program(CMAKE_OBJDUMP ${CAMDORVEL_CROSS_PREFIX}objdump)

set(CAMDORVEL_CROSS_SYSROOT /usr/aarch64-linux-gnu CACHE PATH
    "Folder of the cross C library (lib/ld-linux-aarch64.so.1)")
set(CAMDORVEL_CROSS_MULTIARCH_LIBDIR /usr/lib/aarch64-linux-gnu CACHE PATH
    "Multiarch folder of Debian's arm64 library packages")

# GoogleTest's and liblog's headers are architecture independent and sit in
# the host's /usr/include. -idirafter puts that folder behind the cross
# compiler's own system headers, so the arm64 C library headers always win.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# Programs (nm, sh) come from the host; libraries, headers and CMake package
# files from the cross folder or the arm64 multiarch folders, which
# CMAKE_LIBRARY_ARCHITECTURE selects over the host's x86-64 ones.
set(CMAKE_FIND_ROOT_PATH ${CAMDORVEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Built programs keep their build-tree RUNPATH (the stand-ins, the library,
# liblog's folder); the loader's search path adds the cross C library and the
# remaining arm64 system libraries.
find_program(CAMDORVEL_QEMU_AARCH64 qemu-aarch64)
if(CAMDORVEL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CAMDORVEL_QEMU_AARCH64}
        ${CAMDORVEL_CROSS_SYSROOT}/lib/ld-linux-aarch64.so.1
        --library-path
        "${CAMDORVEL_CROSS_SYSROOT}/lib:${CAMDORVEL_CROSS_MULTIARCH_LIBDIR}:${CAMDORVEL_CROSS_MULTIARCH_LIBDIR}/android")
endif()
