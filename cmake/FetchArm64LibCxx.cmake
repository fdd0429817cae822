# SPDX-License-Identifier: Apache-2.0
# cmake -DDEST=<folder> -P cmake/FetchArm64LibCxx.cmake
#
# Unpacks Debian's arm64 libc++, libc++abi and libunwind into DEST, for the
# Clang cross build with libc++ (toolchains/aarch64-linux-gnu-clang-libc++.cmake).
# They cannot be installed beside the host's: the arm64 and the host packages
# ship the same paths under /usr/lib/llvm-14. Needs the arm64 architecture in
# dpkg (scripts/install-deps.sh arm64 adds it) and apt's package lists.
if(NOT DEST)
    message(FATAL_ERROR "usage: cmake -DDEST=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(packages libc++1-14 libc++-14-dev libc++abi1-14 libc++abi-14-dev libunwind-14 libunwind-14-dev)
list(TRANSFORM packages APPEND ":arm64")

set(debs "${DEST}.debs")
file(REMOVE_RECURSE "${DEST}" "${debs}")
file(MAKE_DIRECTORY "${debs}")
# apt-get download runs as the _apt user where it can; a folder that user
# cannot write only draws a warning.
foreach(attempt 1 2)
    execute_process(COMMAND apt-get -o DPkg::Lock::Timeout=300 download ${packages}
        WORKING_DIRECTORY "${debs}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        break()
    endif()
    if(attempt EQUAL 1)
        # Lists without the arm64 packages (the architecture was added after
        # the last update): update once and try again.
        message(STATUS "apt-get download failed, updating the package lists:\n${out}")
        execute_process(COMMAND apt-get -o DPkg::Lock::Timeout=300 update -qq RESULT_VARIABLE status)
    else()
        message(FATAL_ERROR "apt-get download ${packages} failed:\n${out}")
    endif()
endforeach()

file(GLOB archives "${debs}/*.deb")
list(LENGTH archives count)
list(LENGTH packages wanted)
if(NOT count EQUAL wanted)
    message(FATAL_ERROR "expected ${wanted} packages in ${debs}, found ${count}")
endif()
foreach(archive IN LISTS archives)
    execute_process(COMMAND dpkg-deb -x "${archive}" "${DEST}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -x ${archive} failed")
    endif()
endforeach()
file(REMOVE_RECURSE "${debs}")
message(STATUS "arm64 libc++ in ${DEST}/usr/lib/llvm-14")
