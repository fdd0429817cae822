# SPDX-License-Identifier: Apache-2.0
# cmake -DCASES=warning_cases.c -DINCLUDE_DIR=vantor/include -DWORK_DIR=DIR
#       "-DCOMPILERS=NAME|FAMILY|LANG|COMMAND[|FLAGS...];..." -P check_warnings.cmake
#
# Compiles each row of CASES (an "#ifdef ROW_name /* expectation */" block)
# with each compiler (FAMILY gcc or clang, LANG c or c++) and checks the
# row's expectation: "warns FUNCTION" must fail under -Werror with the
# fortified header's warning that names FUNCTION, and with "(FAMILY only)"
# the other family must compile it cleanly; "clean" must compile and print
# nothing. Flags after a colon replace the default -D_FORTIFY_SOURCE=2.

cmake_minimum_required(VERSION 3.25)

file(STRINGS "${CASES}" row_lines REGEX "^#ifdef ROW_")
if(NOT row_lines)
    message(FATAL_ERROR "${CASES} has no row")
endif()
set(failures "")
foreach(line IN LISTS row_lines)
    if(NOT line MATCHES
            "^#ifdef ROW_([A-Za-z0-9_]+) /\\* (warns ([A-Za-z_]+)( \\((gcc|clang) only\\))?|clean)(: ([^*]*))? \\*/$")
        message(FATAL_ERROR "${CASES}: cannot read the row '${line}'")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(warned_function "${CMAKE_MATCH_3}")
    set(warning_family "${CMAKE_MATCH_5}")
    set(fortify_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    if(CMAKE_MATCH_7)
        separate_arguments(fortify_flags UNIX_COMMAND "${CMAKE_MATCH_7}")
    endif()

    foreach(compiler IN LISTS COMPILERS)
        string(REPLACE "|" ";" fields "${compiler}")
        list(POP_FRONT fields compiler_name family language command)
        if(language STREQUAL "c")
            set(language_flags -x c -std=c11)
        else()
            # Casts in a header's inline code would be reported in every caller.
            set(language_flags -x c++ -std=c++17 -Wold-style-cast)
        endif()
        execute_process(
            COMMAND ${command} ${fields} ${language_flags} -O2 -Wall -Wextra -pedantic -Werror
                ${fortify_flags} "-DROW_${name}" "-I${INCLUDE_DIR}" -c "${CASES}"
                -o "${WORK_DIR}/${name}.o"
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        set(where "${name} (${compiler_name}, ${language})")
        if(warned_function AND (NOT warning_family OR warning_family STREQUAL family))
            string(FIND "${output}"
                "${warned_function} called with dest_size larger than the destination" found)
            if(status EQUAL 0 OR found EQUAL -1)
                list(APPEND failures "${where}: no -Werror failure naming ${warned_function}:\n${output}")
            endif()
        elseif(NOT status EQUAL 0 OR NOT output STREQUAL "")
            list(APPEND failures "${where}: expected a clean compile:\n${output}")
        endif()
    endforeach()
endforeach()

if(failures)
    string(JOIN "\n" shown ${failures})
    message(FATAL_ERROR "${shown}")
endif()
