# SPDX-License-Identifier: Apache-2.0
# cmake -DROOT=... -DOUT=... -DTRIPLE=... -DAPI=... -DSYSROOT=... -DARCH=... \
#       -DARCH_FLAGS=... -DSTUBS=... -DRUNTIME=... -DGTEST_INCLUDE=... \
#       -P scripts/lanes/bionic-build.cmake
#
# Writes OUT/build.ninja: every source of every module of Android.bp compiled
# for one Android target with the flags the device build gives it (the
# global lists of ../shared/soong/global-flags.txt around the module's own
# cflags, cppflags, conlyflags, c_std, cpp_std, include folders and rtti), the
# library and the command linked with lld and --no-undefined against the
# stub libraries in STUBS and the RUNTIME archives and libraries.
#   TRIPLE      Clang target without the level (aarch64-linux-android)
#   ARCH        Soong's name of the architecture: arm64, arm, x86_64, x86
#   ARCH_FLAGS  the flags of the architecture variant (armv7-a-neon, ...)
#   STUBS       folder of libc.so, libm.so, libdl.so, liblog.so for the level
#   RUNTIME     C++ runtime, builtins and unwinder to link, in link order
#   SOONG       folder of properties.txt and global-flags.txt
#   LIBCXX_INCLUDE  libc++'s headers; SHIM_INCLUDE  the NDK header they want
cmake_minimum_required(VERSION 3.25)
include("${ROOT}/tests/soong/blueprint.cmake")
blueprint_read("${ROOT}/Android.bp")

# Flags of the lists that Clang 14 does not know; the device build's newer
# Clang takes them. Any other unknown flag fails the compile (-Werror).
set(newer_clang_only
    -gz=zstd
    -Wno-error=deprecated-builtins
    -Wno-error=enum-constexpr-conversion
    -Wno-error=single-bit-bitfield-constant-conversion
    -Wno-packed-non-pod)

# The lists of global-flags.txt, each as soong_<name>.
file(STRINGS "${SOONG}/global-flags.txt" flag_lines)
set(section "")
foreach(line IN LISTS flag_lines)
    if(line MATCHES "^\\[([A-Za-z0-9_]+)\\]")
        set(section "soong_${CMAKE_MATCH_1}")
        set(${section} "")
    elseif(section AND line MATCHES "^-" AND NOT line IN_LIST newer_clang_only)
        list(APPEND ${section} "${line}")
    endif()
endforeach()
foreach(needed commonGlobalCflags deviceGlobalCflags noOverrideGlobalCflags deviceGlobalLdflags
        ${ARCH}Cflags ${ARCH}Ldflags)
    if(NOT DEFINED soong_${needed})
        message(FATAL_ERROR "${SOONG}/global-flags.txt has no list ${needed}")
    endif()
endforeach()
set(global_c ${soong_commonGlobalCflags} ${soong_deviceGlobalCflags} ${soong_${ARCH}Cflags})
set(global_conly ${soong_commonGlobalConlyflags})
set(global_cpp ${soong_commonGlobalCppflags} ${soong_deviceGlobalCppflags} ${soong_${ARCH}Cppflags})
set(no_override ${soong_noOverrideGlobalCflags})
if(ARCH MATCHES "64$")
    list(APPEND no_override ${soong_noOverride64GlobalCflags})
endif()
set(global_ld ${soong_deviceGlobalLdflags} ${soong_${ARCH}Ldflags})

# -nostdlibinc leaves the system folders to the build, as Soong gives them:
# libc++'s headers (C++ only), then bionic's with the architecture's asm.
set(target_flags --target=${TRIPLE}${API} ${ARCH_FLAGS})
set(libc_include -isystem "${SYSROOT}/usr/include/${ASM_TRIPLE}" -isystem "${SYSROOT}/usr/include")
set(cpp_include -nostdinc++ -isystem "${LIBCXX_INCLUDE}" -isystem "${SHIM_INCLUDE}")

# Include folders that a dependency outside this file gives its users: the
# services' headers are those of the stand-ins in platform/, which a device's
# libdorvel and libselvane also ship; liblog's header is in the sysroot.
set(external_include_liblog "")
set(external_include_libdorvel "${ROOT}/platform/dorvel/include")
set(external_include_libselvane "${ROOT}/platform/selvane/include")

function(last_value module property out)
    blueprint_module_values(${module} ${property} values)
    list(POP_BACK values value)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# -I folders of a module: its own, then those its dependencies export.
function(module_includes module out)
    set(dirs "")
    blueprint_module_values(${module} local_include_dirs local)
    blueprint_module_values(${module} export_include_dirs exported)
    foreach(dir IN LISTS local exported)
        list(APPEND dirs "-I${ROOT}/${dir}")
    endforeach()
    foreach(kind shared_libs static_libs whole_static_libs)
        blueprint_module_values(${module} ${kind} deps)
        foreach(dep IN LISTS deps)
            if(dep IN_LIST BP_MODULES)
                blueprint_module_values(${dep} export_include_dirs dep_dirs)
                foreach(dir IN LISTS dep_dirs)
                    list(APPEND dirs "-I${ROOT}/${dir}")
                endforeach()
            elseif(DEFINED external_include_${dep})
                foreach(dir IN LISTS external_include_${dep})
                    list(APPEND dirs "-I${dir}")
                endforeach()
            else()
                message(FATAL_ERROR "${module}: no include folders known for ${dep}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# Clang 14 takes each -mllvm option once; for C++ the arm lists give
# -mllvm -enable-shrink-wrap=false twice (cflags and cppflags).
function(drop_repeated_mllvm flags_var)
    set(result "")
    set(seen "")
    set(after_mllvm FALSE)
    foreach(flag IN LISTS ${flags_var})
        if(after_mllvm)
            set(after_mllvm FALSE)
            if(NOT flag IN_LIST seen)
                list(APPEND result -mllvm "${flag}")
                list(APPEND seen "${flag}")
            endif()
        elseif(flag STREQUAL "-mllvm")
            set(after_mllvm TRUE)
        else()
            list(APPEND result "${flag}")
        endif()
    endforeach()
    set(${flags_var} "${result}" PARENT_SCOPE)
endfunction()

function(ninja_list out)
    set(quoted "")
    foreach(item IN LISTS ARGN)
        string(REPLACE "$" "$$" item "${item}")
        string(REPLACE " " "$ " item "${item}")
        string(APPEND quoted " ${item}")
    endforeach()
    set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

set(ninja "# Made by scripts/lanes/bionic-build.cmake for ${TRIPLE}${API}.\n")
string(APPEND ninja "rule cc\n  command = clang $flags -MD -MF $out.d -c $in -o $out\n"
    "  depfile = $out.d\n  deps = gcc\n  description = CC $out\n")
string(APPEND ninja "rule cxx\n  command = clang++ $flags -MD -MF $out.d -c $in -o $out\n"
    "  depfile = $out.d\n  deps = gcc\n  description = CXX $out\n")
string(APPEND ninja "rule link\n  command = clang++ $flags -o $out $in $libs\n"
    "  description = LINK $out\n")

set(compiled_modules "")
foreach(module IN LISTS BP_MODULES)
    set(type "${BP_${module}_TYPE}")
    if(NOT type MATCHES "^cc_(library_static|library_shared|binary|test)$")
        continue()
    endif()
    blueprint_module_values(${module} srcs sources)
    blueprint_module_values(${module} cflags cflags)
    blueprint_module_values(${module} conlyflags conlyflags)
    blueprint_module_values(${module} cppflags cppflags)
    last_value(${module} c_std c_std)
    last_value(${module} cpp_std cpp_std)
    last_value(${module} rtti rtti)
    module_includes(${module} includes)
    # Libraries are position independent, programs position independent
    # executables, as Soong builds them for a device.
    if(type MATCHES "^cc_library")
        set(pic -fPIC)
    else()
        set(pic -fPIE)
    endif()
    set(module_c ${pic} ${cflags})
    set(module_cpp "")
    if(NOT rtti STREQUAL "true")
        list(APPEND module_cpp -fno-rtti)
    endif()
    if(type STREQUAL "cc_test")
        list(APPEND module_c -DGTEST_HAS_STD_STRING)
        list(APPEND includes -isystem "${GTEST_INCLUDE}")
    endif()
    set(c_flags ${target_flags} ${global_c} ${global_conly} ${includes} ${module_c}
        ${conlyflags} ${libc_include})
    set(cpp_flags ${target_flags} ${global_c} ${global_cpp} ${includes} ${module_c}
        ${module_cpp} ${cppflags} ${cpp_include} ${libc_include})
    if(c_std)
        list(APPEND c_flags "-std=${c_std}")
    endif()
    if(cpp_std)
        list(APPEND cpp_flags "-std=${cpp_std}")
    endif()
    list(APPEND c_flags ${no_override})
    list(APPEND cpp_flags ${no_override})
    drop_repeated_mllvm(cpp_flags)
    ninja_list(c_flags ${c_flags})
    ninja_list(cpp_flags ${cpp_flags})
    set(objects "")
    foreach(source IN LISTS sources)
        set(object "obj/${module}/${source}.o")
        if(source MATCHES "\\.c$")
            string(APPEND ninja "build ${object}: cc ${ROOT}/${source}\n  flags =${c_flags}\n")
        elseif(source MATCHES "\\.(cpp|cc)$")
            string(APPEND ninja "build ${object}: cxx ${ROOT}/${source}\n  flags =${cpp_flags}\n")
        else()
            message(FATAL_ERROR "${module}: ${source} is neither C nor C++")
        endif()
        list(APPEND objects "${object}")
    endforeach()
    set(objects_${module} "${objects}")
    list(APPEND compiled_modules ${module})
endforeach()

# The services, built from the stand-ins: what the library links against is
# their interface, which the device's libraries share. Their own link is not
# what this checks, so it allows undefined symbols.
set(stand_in_flags ${target_flags} ${global_c} ${global_cpp} -fPIC -fexceptions
    -I${ROOT}/platform/common ${cpp_include} ${libc_include} -std=c++17 ${no_override})
drop_repeated_mllvm(stand_in_flags)
ninja_list(stand_in_flags ${stand_in_flags})
set(ld_common --target=${TRIPLE}${API} -fuse-ld=lld -nostdlib ${global_ld})
foreach(service dorvel selvane)
    file(GLOB service_source "${ROOT}/platform/${service}/*.cpp")
    set(service_objects "")
    foreach(source IN LISTS service_source "${ROOT}/platform/common/EventLine.cpp")
        get_filename_component(stem "${source}" NAME_WE)
        set(object "obj/stand-in/${service}/${stem}.o")
        string(APPEND ninja "build ${object}: cxx ${source}\n  flags =${stand_in_flags}"
            " -I${ROOT}/platform/${service}/include -I${ROOT}/platform/${service}/testing\n")
        list(APPEND service_objects ${object})
    endforeach()
    ninja_list(flags ${ld_common} -shared -Wl,-soname,lib${service}.so)
    ninja_list(libs ${RUNTIME} ${STUBS}/libc.so ${STUBS}/libm.so ${STUBS}/libdl.so)
    list(JOIN service_objects " " service_objects)
    string(APPEND ninja "build lib${service}.so: link ${service_objects}\n"
        "  flags =${flags}\n  libs =${libs}\n")
endforeach()

# The library and the command, linked as the device links them: nothing may
# stay undefined, so each function they call must be in a stub for the level.
function(module_link_inputs module out)
    set(inputs ${objects_${module}})
    blueprint_module_values(${module} whole_static_libs parts)
    foreach(part IN LISTS parts)
        list(APPEND inputs ${objects_${part}})
    endforeach()
    set(${out} "${inputs}" PARENT_SCOPE)
endfunction()
function(module_link_libs module out)
    set(libs "")
    blueprint_module_values(${module} shared_libs deps)
    foreach(dep IN LISTS deps)
        if(dep STREQUAL "liblog")
            list(APPEND libs ${STUBS}/liblog.so)
        else()
            list(APPEND libs ${dep}.so)
        endif()
    endforeach()
    set(${out} ${libs} ${RUNTIME} ${STUBS}/libc.so ${STUBS}/libm.so ${STUBS}/libdl.so PARENT_SCOPE)
endfunction()
set(linked "")
foreach(module IN LISTS compiled_modules)
    set(type "${BP_${module}_TYPE}")
    if(type STREQUAL "cc_library_shared")
        set(output ${module}.so)
        set(flags ${ld_common} -shared -Wl,-soname,${module}.so -Wl,--no-undefined)
        last_value(${module} version_script script)
        if(script)
            list(APPEND flags "-Wl,--version-script=${ROOT}/${script}")
        endif()
    elseif(type STREQUAL "cc_binary")
        set(output ${module})
        # bionic's crtbegin_dynamic.o is not in a sysroot; start.o does its
        # part, handing main to __libc_init.
        set(flags ${ld_common} -pie -Wl,--no-undefined -Wl,-dynamic-linker,/system/bin/linker)
        if(ARCH MATCHES "64$")
            set(flags ${ld_common} -pie -Wl,--no-undefined
                -Wl,-dynamic-linker,/system/bin/linker64)
        endif()
    else()
        continue()
    endif()
    module_link_inputs(${module} inputs)
    module_link_libs(${module} libs)
    set(implicit "")
    foreach(lib IN LISTS libs)
        if(NOT IS_ABSOLUTE "${lib}")
            list(APPEND implicit "${lib}")
        endif()
    endforeach()
    if(type STREQUAL "cc_binary")
        list(APPEND inputs start.o)
    endif()
    list(JOIN inputs " " inputs)
    list(JOIN implicit " " implicit)
    ninja_list(flags ${flags})
    ninja_list(libs ${libs})
    string(APPEND ninja "build ${output}: link ${inputs} | ${implicit}\n"
        "  flags =${flags}\n  libs =${libs}\n")
    list(APPEND linked ${output})
endforeach()
ninja_list(start_flags ${target_flags} -fPIE -O2 -Wall -Wextra -Werror ${libc_include})
string(APPEND ninja "build start.o: cc ${ROOT}/scripts/lanes/bionic-start.c\n"
    "  flags =${start_flags}\n")
file(WRITE "${OUT}/build.ninja" "${ninja}")
list(JOIN linked " " linked)
file(WRITE "${OUT}/linked.txt" "${linked}\n")
