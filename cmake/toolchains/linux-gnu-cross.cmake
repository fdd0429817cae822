# SPDX-License-Identifier: Apache-2.0
# Cross build for a Linux target with Debian's cross toolchain, included by a
# toolchain file that sets, before it:
#   CAMDORVEL_CROSS_TRIPLE     GNU triple, the prefix of the tools (arm-linux-gnueabihf)
#   CMAKE_SYSTEM_PROCESSOR     CMake's processor name (arm)
#   CAMDORVEL_CROSS_LOADER     the dynamic loader's file name in the cross lib folder
#   CAMDORVEL_CROSS_QEMU       qemu-user program that runs the target's code, or
#                              empty when the host runs it natively
#   CAMDORVEL_CROSS_MULTIARCH  Debian's multiarch name, when not the triple
# The target's libraries (liblog, GoogleTest) come from Debian's packages of
# that architecture, in the multiarch folder /usr/lib/MULTIARCH; the cross C
# library lives in /usr/TRIPLE.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CAMDORVEL_CROSS_MULTIARCH)
    set(CAMDORVEL_CROSS_MULTIARCH ${CAMDORVEL_CROSS_TRIPLE})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${CAMDORVEL_CROSS_MULTIARCH})

set(CMAKE_C_COMPILER ${CAMDORVEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CAMDORVEL_CROSS_TRIPLE}-g++)
# The export check reads the library's dynamic symbols with CMAKE_NM.
find_program(CMAKE_NM ${CAMDORVEL_CROSS_TRIPLE}-nm REQUIRED)
find_program(CMAKE_AR ${CAMDORVEL_CROSS_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB ${CAMDORVEL_CROSS_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_STRIP ${CAMDORVEL_CROSS_TRIPLE}-strip REQUIRED)
find_program(CMAKE_OBJCOPY ${CAMDORVEL_CROSS_TRIPLE}-objcopy)
find_program(CMAKE_OBJDUMP ${CAMDORVEL_CROSS_TRIPLE}-objdump)

set(CAMDORVEL_CROSS_SYSROOT /usr/${CAMDORVEL_CROSS_TRIPLE} CACHE PATH
    "Folder of the cross C library (lib/${CAMDORVEL_CROSS_LOADER})")
set(CAMDORVEL_CROSS_MULTIARCH_LIBDIR /usr/lib/${CAMDORVEL_CROSS_MULTIARCH} CACHE PATH
    "Multiarch folder of Debian's library packages for the target")

# GoogleTest's and liblog's headers are architecture independent and sit in
# the host's /usr/include, behind the cross compiler's own system headers.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

set(CMAKE_FIND_ROOT_PATH ${CAMDORVEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Built programs run through the target's own loader (under qemu when the
# host cannot run them), which finds the cross C library and the remaining
# system libraries of the target; the library and the stand-ins come from
# the build tree's RUNPATH. The loader form, not "qemu -L": with -L a child
# that a program forks hangs on this qemu.
set(loader_command
    ${CAMDORVEL_CROSS_SYSROOT}/lib/${CAMDORVEL_CROSS_LOADER}
    --library-path
    "${CAMDORVEL_CROSS_SYSROOT}/lib:${CAMDORVEL_CROSS_MULTIARCH_LIBDIR}:${CAMDORVEL_CROSS_MULTIARCH_LIBDIR}/android")
if(CAMDORVEL_CROSS_QEMU)
    find_program(CAMDORVEL_QEMU_PROGRAM ${CAMDORVEL_CROSS_QEMU})
    if(CAMDORVEL_QEMU_PROGRAM)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CAMDORVEL_QEMU_PROGRAM} ${loader_command})
    endif()
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${loader_command})
endif()
