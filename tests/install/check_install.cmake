# SPDX-License-Identifier: Apache-2.0
# Installs the build into scratch prefixes and checks what went where: each
# component by itself, then a plain install, which must hold exactly the
# expected files and no host stand-in. It checks the run paths and SONAME of
# what was installed, adds the stand-ins (component HostServices) as a host
# consumer needs them, then builds and runs a small consumer against the
# prefix twice: through find_package(CamDorvelUtils) and through pkg-config,
# both asking for the project's version.

cmake_minimum_required(VERSION 3.25)

# Runs a command and stops the script with its output when it fails.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " shown "${ARGN}")
        message(FATAL_ERROR "failed: ${shown}\n${out}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

# The files below PREFIX, relative to it, sorted; symbolic links count as files.
function(installed_files prefix out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# What each component installs. A host library carries its version in its
# file name and SONAME, and the plain .so is the link for building against
# it; a device library is the plain .so alone, and that is its runtime.
if(SOVERSION)
    set(library_files
        "${LIBDIR}/libcamdorvel_utils.so.${VERSION}" "${LIBDIR}/libcamdorvel_utils.so.${SOVERSION}")
    set(library_link "${LIBDIR}/libcamdorvel_utils.so")
    set(library_soname "libcamdorvel_utils.so.${SOVERSION}")
else()
    set(library_files "${LIBDIR}/libcamdorvel_utils.so")
    set(library_link "")
    set(library_soname "libcamdorvel_utils.so")
endif()
string(TOLOWER "${BUILD_TYPE}" config)
if(NOT config)
    set(config noconfig)
endif()
set(package_dir "${LIBDIR}/cmake/CamDorvelUtils")
set(expected_Runtime ${library_files})
set(expected_Development
    ${library_link}
    "${INCLUDEDIR}/camdorvel_utils/CamDorvelUtils.h"
    "${INCLUDEDIR}/camdorvel_utils/CamDorvelUtilsVersion.h"
    "${INCLUDEDIR}/camdorvel_utils/CamSelvane.h"
    "${INCLUDEDIR}/camdorvel_utils/vantor.h"
    "${INCLUDEDIR}/camdorvel_utils/vantor_fortify.h"
    "${package_dir}/CamDorvelUtilsConfig.cmake"
    "${package_dir}/CamDorvelUtilsConfigVersion.cmake"
    "${package_dir}/CamDorvelUtilsTargets.cmake"
    "${package_dir}/CamDorvelUtilsTargets-${config}.cmake"
    "${LIBDIR}/pkgconfig/camdorvel_utils.pc")
set(expected_Tools "")
if(TOOLS)
    set(expected_Tools "${BINDIR}/camdorvel" "${MANDIR}/man1/camdorvel.1")
endif()
# Installed only when asked for by name, as a system has its own services.
set(expected_HostServices "")
if(KIND STREQUAL "host")
    set(expected_HostServices
        "${LIBDIR}/libdorvel.so" "${LIBDIR}/libselvane.so" "${LIBDIR}/libservice_event.so"
        "${INCLUDEDIR}/Dorvel.h" "${INCLUDEDIR}/selvane.h")
endif()
set(components Runtime Development Tools HostServices)

# check_files(WHAT ACTUAL EXPECTED): the two lists must be equal.
function(check_files what actual expected)
    set(missing ${expected})
    set(unexpected ${actual})
    if(actual)
        list(REMOVE_ITEM missing ${actual})
    endif()
    if(expected)
        list(REMOVE_ITEM unexpected ${expected})
    endif()
    if(missing OR unexpected)
        string(REPLACE ";" "\n  " missing "${missing}")
        string(REPLACE ";" "\n  " unexpected "${unexpected}")
        message(FATAL_ERROR "${what}: not as expected\nmissing:\n  ${missing}\nunexpected:\n  ${unexpected}")
    endif()
    list(LENGTH actual count)
    message(STATUS "${what}: the expected ${count} files")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
foreach(component IN LISTS components)
    set(component_prefix "${WORK_DIR}/component-${component}")
    run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component ${component} --prefix "${component_prefix}")
    installed_files("${component_prefix}" files)
    check_files("component ${component}" "${files}" "${expected_${component}}")
endforeach()

set(prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
installed_files("${prefix}" files)
foreach(stand_in IN LISTS expected_HostServices)
    if(stand_in IN_LIST files)
        message(FATAL_ERROR "the plain install holds the host stand-in ${stand_in}; "
            "only --component HostServices may install it")
    endif()
endforeach()
check_files("plain install" "${files}" "${expected_Runtime};${expected_Development};${expected_Tools}")

# Run paths of everything installed: a host install may point only at its
# own neighbours ($ORIGIN) and the packaged liblog's folder; a device install
# carries none, since a host folder would be searched on the device too.
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component HostServices --prefix "${prefix}")
file(GLOB installed_elves "${prefix}/${LIBDIR}/*.so*" "${prefix}/${BINDIR}/*")
foreach(elf IN LISTS installed_elves)
    if(IS_SYMLINK "${elf}")
        continue()
    endif()
    file(READ_ELF "${elf}" RPATH rpath RUNPATH runpath CAPTURE_ERROR elf_error)
    if(elf_error)
        message(FATAL_ERROR "${elf}: ${elf_error}")
    endif()
    set(entries ${rpath} ${runpath})
    list(REMOVE_ITEM entries "")
    foreach(entry IN LISTS entries)
        if(KIND STREQUAL "device")
            message(FATAL_ERROR "${elf} installed for a device has the run path entry ${entry}")
        elseif(NOT entry MATCHES "^\\$ORIGIN(/|$)" AND NOT entry STREQUAL LIBLOG_DIR)
            message(FATAL_ERROR "${elf} has the host run path entry ${entry}; "
                "only \$ORIGIN-relative ones and ${LIBLOG_DIR} belong there")
        endif()
    endforeach()
    if(elf MATCHES "/libcamdorvel_utils\\.so[^/]*$")
        # READ_ELF gives no SONAME here; readelf does, for any target.
        run("${READELF}" -d "${elf}")
        string(REGEX MATCH "Library soname: \\[([^]]*)\\]" soname "${last_output}")
        if(NOT CMAKE_MATCH_1 STREQUAL library_soname)
            message(FATAL_ERROR "${elf} has the SONAME '${CMAKE_MATCH_1}', not ${library_soname}")
        endif()
    endif()
    message(STATUS "${elf}: run path [${entries}]")
endforeach()

file(STRINGS "${prefix}/${LIBDIR}/pkgconfig/camdorvel_utils.pc" pc_version REGEX "^Version: ")
if(NOT pc_version STREQUAL "Version: ${VERSION}")
    message(FATAL_ERROR "camdorvel_utils.pc gives '${pc_version}', the project ${VERSION}")
endif()

set(configure_args -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCONSUMER_LIBDIR=${LIBDIR}" "-DCONSUMER_VERSION=${VERSION}")
if(TOOLCHAIN_FILE)
    list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
if(LIBCXX_ROOT)
    list(APPEND configure_args "-DCAMDORVEL_LIBCXX_ROOT=${LIBCXX_ROOT}")
endif()
if(SYSTEM_DIRS)
    # The folders a device's loader searches by itself: the services and liblog.
    string(REPLACE "|" ":" system_path "${SYSTEM_DIRS}")
    set(ENV{LD_LIBRARY_PATH} "${system_path}")
endif()

foreach(method package pkgconfig)
    set(build "${WORK_DIR}/consumer-${method}")
    run("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE}" -B "${build}" ${configure_args}
        "-DCONSUMER_METHOD=${method}")
    run("${CMAKE_COMMAND}" --build "${build}")
    run(${EMULATOR} "${build}/consumer")
    if(NOT last_output MATCHES "^camdorvel_utils ${VERSION}: camera open fail\n$")
        message(FATAL_ERROR "consumer (${method}) printed:\n${last_output}")
    endif()
    message(STATUS "consumer (${method}): ${last_output}")
endforeach()
