# SPDX-License-Identifier: Apache-2.0
# Configures a small parent project that takes this source tree with
# add_subdirectory, as a consumer vendoring the library would, and checks
# that the parent gets the library and none of this project's tests.

cmake_minimum_required(VERSION 3.25)

set(parent "${WORK_DIR}/parent")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${parent}")
file(WRITE "${parent}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(VendoringParent LANGUAGES C CXX)
add_subdirectory(\"${SOURCE_DIR}\" camdorvel)
")

set(args -S "${parent}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN_FILE)
    list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
if(LIBCXX_ROOT)
    list(APPEND args "-DCAMDORVEL_LIBCXX_ROOT=${LIBCXX_ROOT}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the parent project did not configure:\n${out}")
endif()

load_cache("${WORK_DIR}/build" READ_WITH_PREFIX cached_ CAMDORVEL_BUILD_TESTS)
if(NOT DEFINED cached_CAMDORVEL_BUILD_TESTS OR cached_CAMDORVEL_BUILD_TESTS)
    message(FATAL_ERROR
        "CAMDORVEL_BUILD_TESTS is '${cached_CAMDORVEL_BUILD_TESTS}' in a parent project; expected OFF")
endif()
if(EXISTS "${WORK_DIR}/build/camdorvel/tests/CTestTestfile.cmake")
    message(FATAL_ERROR "the parent project's build has this project's tests")
endif()
