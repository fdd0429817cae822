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

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(header CamDorvelUtils.h CamSelvane.h vantor.h)
    if(NOT EXISTS "${prefix}/include/${header}")
        message(FATAL_ERROR "${header} was not installed")
    endif()
endforeach()

# Run paths of everything installed: a host install may point only at its
# own neighbours ($ORIGIN) and the packaged liblog's folder; a device install
# carries none, since a host folder would be searched on the device too.
file(GLOB installed_elves "${prefix}/lib/*.so*" "${prefix}/bin/*")
if(NOT installed_elves)
    message(FATAL_ERROR "nothing installed in ${prefix}/lib and ${prefix}/bin")
endif()
foreach(elf IN LISTS installed_elves)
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
    message(STATUS "${elf}: run path [${entries}]")
endforeach()

set(configure_args -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}")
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
    if(NOT last_output MATCHES "camera open fail")
        message(FATAL_ERROR "consumer (${method}) printed:\n${last_output}")
    endif()
    message(STATUS "consumer (${method}): ${last_output}")
endforeach()
