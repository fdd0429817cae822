# SPDX-License-Identifier: Apache-2.0
# cmake -DAWK=awk -DSTUBS=scripts/lanes/stub-from-map.awk -DHERE=tests/soong/stubs \
#       -DOUT=<folder> -P check_stubs.cmake
#
# The bionic lane's stubs decide what counts as present at an API level; here
# the stub maker runs over a map with one case per symbol (fixture.map.txt)
# for several architectures and levels, and what it keeps, with each
# symbol's first level, and the version nodes it writes must be the expected.
cmake_minimum_required(VERSION 3.25)

# arch level: expected-ARCH-LEVEL.txt holds the kept symbols and their levels;
# expected-ARCH-LEVEL.versions, where present, the version script.
set(runs "arm64 24" "arm 21" "arm64 26")
set(failed FALSE)
foreach(run IN LISTS runs)
    string(REPLACE " " ";" run "${run}")
    list(GET run 0 arch)
    list(GET run 1 level)
    set(name "${arch}-${level}")
    file(REMOVE "${OUT}/${name}.txt" "${OUT}/${name}.map" "${OUT}/${name}.c")
    execute_process(
        COMMAND "${AWK}" -v arch=${arch} -v api=${level} -v "c=${OUT}/${name}.c"
            -v "script=${OUT}/${name}.map" -v "levels=${OUT}/${name}.txt"
            -f "${STUBS}" "${HERE}/fixture.map.txt"
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${name}: the stub maker failed: ${errors}")
        set(failed TRUE)
        continue()
    endif()
    foreach(pair "txt=txt" "versions=map")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 expected_kind)
        list(GET pair 1 made_kind)
        set(expected "${HERE}/expected-${name}.${expected_kind}")
        if(NOT EXISTS "${expected}")
            continue()
        endif()
        file(READ "${expected}" want)
        file(READ "${OUT}/${name}.${made_kind}" got)
        if(NOT want STREQUAL got)
            message(SEND_ERROR "${name}: ${OUT}/${name}.${made_kind} differs from ${expected}:\n"
                "expected:\n${want}\nmade:\n${got}")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "the stub maker keeps other symbols than the map's tags admit")
endif()
message(STATUS "the stub maker keeps what the tags admit (${runs})")
