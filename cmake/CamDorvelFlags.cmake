# SPDX-License-Identifier: Apache-2.0
# Flags that several targets share, as interface targets that each target
# links PRIVATE, and the sanitizers of the checking lanes.
#
#   camdorvel_warnings      -Wall -Wextra for every target of the project. It
#                           adds no -Werror: a consumer building this project
#                           with a newer compiler gets warnings, not a broken
#                           build. The presets set CMAKE_COMPILE_WARNING_AS_ERROR,
#                           so CI fails on any warning.
#   camdorvel_library_code  the objects of libcamdorvel_utils: hidden unless
#                           exported, and calls between exported functions of
#                           one file bound inside it.

add_library(camdorvel_warnings INTERFACE)
target_compile_options(camdorvel_warnings INTERFACE -Wall -Wextra)

# A call from one exported function to another in the same file (strncpy_s
# to strncpy_error) binds inside the library, not through the PLT where
# another definition could take its place. Across files only hidden
# functions bind so: the engine's wide output calls the hidden conversion
# that the exported wctomb wraps, not wctomb itself.
add_library(camdorvel_library_code INTERFACE)
target_compile_options(camdorvel_library_code INTERFACE
    -fvisibility=hidden
    $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>
    -fno-semantic-interposition)

# CAMDORVEL_SANITIZE: the list given to -fsanitize=, e.g. "address,undefined"
# or "thread" (the presets asan, tsan and fuzz set it). It applies to every
# target of the build, GoogleTest built from its sources included: a sanitizer
# wants the whole process instrumented alike.
set(CAMDORVEL_SANITIZE "" CACHE STRING
    "Sanitizers for the whole build, as for -fsanitize= (e.g. address,undefined or thread; empty: none)")
if(CAMDORVEL_SANITIZE)
    set(camdorvel_sanitize_flags "-fsanitize=${CAMDORVEL_SANITIZE}" -fno-omit-frame-pointer)
    # A lane halts on the first report of AddressSanitizer or UBSan.
    if(CAMDORVEL_SANITIZE MATCHES "(^|,)(address|undefined)(,|$)")
        list(APPEND camdorvel_sanitize_flags -fno-sanitize-recover=all)
    endif()
    add_compile_options(${camdorvel_sanitize_flags})
    add_link_options(${camdorvel_sanitize_flags})
    unset(camdorvel_sanitize_flags)
endif()
