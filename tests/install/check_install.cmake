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

set(configure_args -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_PREFIX_PATH=${prefix}")
if(TOOLCHAIN_FILE)
    list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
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
