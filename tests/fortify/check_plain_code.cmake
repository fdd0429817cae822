# SPDX-License-Identifier: Apache-2.0
# cmake -DCC=COMPILER -DINCLUDE_DIR=vantor/include -DLOOPS=bench/insn/fortify_loops.h
#       -DWORK_DIR=DIR -P check_plain_code.cmake
#
# Compiles the call sites that count_fortify.sh counts to assembly, once with
# the fortified header and once without, and compares each function's
# instructions: where the object is unknown, or both sizes are constants,
# the fortified code must be the plain code, instruction for instruction;
# where only the object's size is known it must differ, or the header did
# nothing and the comparison proves nothing.

cmake_minimum_required(VERSION 3.25)

set(plain_functions copy_unknown copy_constant format_unknown format_constant)
set(checked_functions copy_known format_known)

foreach(side IN ITEMS floor fortified)
    if(side STREQUAL "floor")
        set(mode_flag -DVANTOR_NO_FORTIFY)
    else()
        set(mode_flag -D_FORTIFY_SOURCE=2)
    endif()
    execute_process(
        COMMAND ${CC} -x c -std=c11 -O2 -S -fno-asynchronous-unwind-tables -U_FORTIFY_SOURCE
            ${mode_flag} "-DLOOP(name)=name" "-I${INCLUDE_DIR}" "${LOOPS}"
            -o "${WORK_DIR}/${side}.s"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "compiling ${LOOPS} (${side}) failed:\n${output}")
    endif()
    file(STRINGS "${WORK_DIR}/${side}.s" asm_${side})
endforeach()

# The instructions of FUNCTION in the assembly lines of SIDE, local labels
# made alike, into OUT.
function(instructions side function out)
    set(result "")
    set(inside FALSE)
    foreach(line IN LISTS asm_${side})
        if(line MATCHES "^${function}:")
            set(inside TRUE)
        elseif(inside AND (line MATCHES "^[A-Za-z_][A-Za-z0-9_]*:" OR
                line MATCHES "^[ \t]+\\.size[ \t]+${function},"))
            break()
        elseif(inside AND line MATCHES "^[ \t]+[^. \t#/@]")
            string(REGEX REPLACE "[ \t]*(#|//|@).*$" "" line "${line}")
            string(REGEX REPLACE "\\.L[A-Za-z0-9_$]+" ".L" line "${line}")
            list(APPEND result "${line}")
        endif()
    endforeach()
    if(NOT result)
        message(FATAL_ERROR "no instructions of ${function} in the ${side} assembly")
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(function IN LISTS plain_functions checked_functions)
    instructions(floor ${function} floor_code)
    instructions(fortified ${function} fortified_code)
    if(function IN_LIST plain_functions AND NOT floor_code STREQUAL fortified_code)
        string(REPLACE ";" "\n  " floor_shown "${floor_code}")
        string(REPLACE ";" "\n  " fortified_shown "${fortified_code}")
        list(APPEND failures
            "${function}: the fortified code is not the plain code\nplain:\n  ${floor_shown}\nfortified:\n  ${fortified_shown}")
    elseif(function IN_LIST checked_functions AND floor_code STREQUAL fortified_code)
        list(APPEND failures "${function}: no check where the object's size is known")
    endif()
endforeach()
if(failures)
    string(JOIN "\n" shown ${failures})
    message(FATAL_ERROR "${shown}")
endif()
