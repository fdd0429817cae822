# SPDX-License-Identifier: Apache-2.0
# cmake -DBLUEPRINT=Android.bp -DPROPERTIES=properties.txt -P check_properties.cmake
#
# Every property of every module, nested ones ("arch: { arm64: { cflags" )
# name by name, must be one that Soong declares (PROPERTIES: one name a line,
# "#" comments), or Soong stops on the file with "unrecognized property".
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/blueprint.cmake")
blueprint_read("${BLUEPRINT}")

file(STRINGS "${PROPERTIES}" known REGEX "^[A-Za-z0-9_]+$")
list(LENGTH known count)
if(count EQUAL 0)
    message(FATAL_ERROR "${PROPERTIES} names no property")
endif()

set(unknown "")
set(names 0)
foreach(module IN LISTS BP_MODULES)
    foreach(key IN LISTS BP_${module}_KEYS)
        string(REPLACE "." ";" parts "${key}")
        foreach(name IN LISTS parts)
            math(EXPR names "${names} + 1")
            if(NOT name IN_LIST known)
                list(APPEND unknown
                    "${BLUEPRINT}:${BP_${module}_LINE_${key}}: ${module}: '${name}' is no Soong property")
            endif()
        endforeach()
    endforeach()
endforeach()
if(unknown)
    list(JOIN unknown "\n" unknown)
    message(FATAL_ERROR "${unknown}")
endif()
message(STATUS "${names} property names, each one Soong declares")
