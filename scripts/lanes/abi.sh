#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Guards the binary interface of libcamdorvel_utils between releases.
#
#   scripts/lanes/abi.sh            compare with the reference in abi/, then self-test
#   scripts/lanes/abi.sh --update   make the current interface the new reference
#
# For x86-64 (GCC, libstdc++) and arm64 (aarch64-linux-gnu GCC cross build) it
# builds the library with debug info in build/abi-ARCH, dumps the interface of
# the public headers from the DWARF with abidw, and compares it with abidiff
# against abi/ARCH/libcamdorvel_utils.abi. The integer constants of the public
# headers (result codes, limits), which the DWARF does not carry, are compared
# against abi/ARCH/constants.txt. Any removed or changed function, type or
# constant fails; additions are printed and pass.
#
# The self-test then builds altered copies of the library in another folder
# (build/abi-ARCH/selftest) and checks each verdict of the same comparison.
# docs/abi.md says when to use --update.
# Settings (environment): LANES_JOBS (nproc) parallel build jobs.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
jobs=${LANES_JOBS:-$(nproc)}

mode=check
case "${1:-}" in
"") ;;
--update) mode=update ;;
*)
    echo "usage: scripts/lanes/abi.sh [--update]" >&2
    exit 2
    ;;
esac

arches=(x86_64 arm64)
dump_name=libcamdorvel_utils.abi
constants_name=constants.txt
public_headers=(camera/include/CamDorvelUtils.h camera/include/CamSelvane.h vantor/include/vantor.h)

# Only generic template instances (std::string, std::unordered_map) are cut to
# their names: their members in the DWARF follow what the library's own code
# happens to use, not the interface. Ordinary structs keep their layout.
debug_flags="-O2 -g -DNDEBUG -femit-struct-debug-detailed=ord:any,gen:none"

# --exported-interfaces-only and --drop-undefined-syms keep to what the
# exported functions reach; the functions the library calls in libstdc++ would
# drag in the types of its internals. No paths, locations, parameter names or
# DT_NEEDED entries: they change with the checkout folder or the code inside.
abidw_options=(--drop-private-types --exported-interfaces-only --drop-undefined-syms
    --no-corpus-path --no-comp-dir-path --no-show-locs --no-parameter-names --no-elf-needed
    --type-id-style hash)
abidiff_options=(--no-default-suppression --no-show-locs)

say() { echo "abi: $*"; }
indent() { sed 's/^/    /'; }

need_tools() {
    scripts/install-deps.sh base arm64 abi || {
        say "could not install the packages this check needs (groups base arm64 abi)"
        return 1
    }
    local tool
    for tool in abidw abidiff; do
        command -v "$tool" >/dev/null ||
            { say "$tool is missing: install abigail-tools (scripts/install-deps.sh abi)"; return 1; }
    done
}

# build_library SRC BUILD ARCH: the library alone, with the debug flags above.
build_library() {
    local src=$1 build=$2 arch=$3 log=$2.log
    local flags="$debug_flags -fdebug-prefix-map=$src/="
    mkdir -p "$build"
    local toolchain=()
    case "$arch" in
    x86_64) toolchain=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    arm64) toolchain=("-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/aarch64-linux-gnu.cmake") ;;
    esac
    # The build-type flags, not CMAKE_<LANG>_FLAGS: the toolchain file puts its
    # include folders in the latter.
    if ! { cmake -S "$src" -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        -DCAMDORVEL_BUILD_TESTS=OFF -DCAMDORVEL_BUILD_TOOLS=OFF -DCAMDORVEL_BUILD_BENCH=OFF \
        -DCAMDORVEL_BUILD_FUZZ=OFF &&
        cmake --build "$build" --target camdorvel_utils -j"$jobs"; } >"$log" 2>&1; then
        say "$arch: building the library in $build failed; last lines of $log:"
        tail -n 30 "$log"
        return 1
    fi
}

# write_constants SRC BUILD OUT: "NAME VALUE" for every object-like macro of
# the public headers that is an integer constant, evaluated by the build's own
# C++ compiler (so for the target's sizes) into assembly.
write_constants() {
    local src=$1 build=$2 out=$3 work=$2/constants
    local cxx
    # The cache lacks the compiler when a toolchain file names it.
    cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake |
        head -n 1)
    [ -n "$cxx" ] || { say "no C++ compiler recorded in $build"; return 1; }
    mkdir -p "$work"
    local names=() header
    for header in "${public_headers[@]}"; do
        mapfile -t -O ${#names[@]} names < <(sed -n \
            's/^[[:space:]]*#[[:space:]]*define[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)\([[:space:]].*\)\{0,1\}$/\1/p' \
            "$src/$header")
    done
    mapfile -t names < <(printf '%s\n' "${names[@]}" | LC_ALL=C sort -u)
    # One definition per line; a name that is no integer constant (an include
    # guard, an attribute, a string) fails to compile on its own line and is
    # left out on the second try.
    local attempt first_line=$((${#public_headers[@]} + 1)) name
    for attempt in 1 2; do
        {
            for header in "${public_headers[@]}"; do printf '#include "%s"\n' "$src/$header"; done
            for name in "${names[@]}"; do
                printf '[[gnu::used]] constexpr long long camdorvel_abi_%s = (long long)(%s);\n' \
                    "$name" "$name"
            done
        } >"$work/constants.cpp"
        "$cxx" -std=c++17 -O0 -S -o "$work/constants.s" "$work/constants.cpp" 2>"$work/errors.txt" &&
            break
        if [ "$attempt" -eq 2 ]; then
            say "cannot evaluate the constants of the public headers:"
            cat "$work/errors.txt"
            return 1
        fi
        local bad kept=() line=$first_line
        bad=" $(sed -n 's#^'"$work"'/constants\.cpp:\([0-9]*\):.*#\1#p' "$work/errors.txt" | tr '\n' ' ')"
        for name in "${names[@]}"; do
            [[ "$bad" == *" $line "* ]] || kept+=("$name")
            line=$((line + 1))
        done
        names=("${kept[@]}")
    done
    # GCC writes a zero as ".zero 8", any other value as ".quad" (x86-64) or
    # ".xword" (arm64).
    awk '/^_ZL[0-9]+camdorvel_abi_[A-Za-z0-9_]+:$/ {
             name = $0; sub(/^_ZL[0-9]+camdorvel_abi_/, "", name); sub(/:$/, "", name); next }
         name != "" && $1 == ".zero" { print name, 0; name = ""; next }
         name != "" && ($1 == ".quad" || $1 == ".xword" || $1 == ".8byte") { print name, $2; name = "" }' \
        "$work/constants.s" | LC_ALL=C sort >"$out"
}

# dump_interface SRC BUILD ARCH OUTDIR: builds and writes both files of OUTDIR.
dump_interface() {
    local src=$1 build=$2 arch=$3 out=$4
    build_library "$src" "$build" "$arch" || return 1
    mkdir -p "$out"
    local header_dirs=() dir
    for dir in $(printf '%s\n' "${public_headers[@]%/*}" | sort -u); do
        header_dirs+=(--headers-dir "$src/$dir")
    done
    abidw "${header_dirs[@]}" "${abidw_options[@]}" --out-file "$out/$dump_name" \
        "$build/libcamdorvel_utils.so" || { say "$arch: abidw failed on $build/libcamdorvel_utils.so"; return 1; }
    write_constants "$src" "$build" "$out/$constants_name"
}

# compare_interface REFDIR NEWDIR: prints what changed. Status 0: nothing or
# only additions; 1: an incompatible change; 2: the comparison itself failed.
compare_interface() {
    local ref=$1 new=$2 report status verdict
    report=$(abidiff "${abidiff_options[@]}" "$ref/$dump_name" "$new/$dump_name" 2>&1)
    status=$?
    # abidiff flags only removals as incompatible (8) and any other change as
    # a change (4); the run without additions tells additions from the rest.
    abidiff "${abidiff_options[@]}" --no-added-syms "$ref/$dump_name" "$new/$dump_name" >/dev/null 2>&1
    verdict=$?
    if (((status | verdict) & 3)); then
        echo "abidiff could not compare $ref/$dump_name with $new/$dump_name:"
        echo "$report"
        return 2
    fi
    local constants
    constants=$(awk 'NR == FNR { old[$1] = $2; next }
        { now[$1] = $2 }
        END {
            for (n in old) {
                if (!(n in now)) print "removed constant " n " (was " old[n] ")"
                else if (old[n] != now[n]) print "changed constant " n " from " old[n] " to " now[n]
            }
            for (n in now) if (!(n in old)) print "added constant " n " = " now[n]
        }' "$ref/$constants_name" "$new/$constants_name" | LC_ALL=C sort)
    [ "$status" -ne 0 ] && echo "$report"
    [ -n "$constants" ] && echo "$constants"
    if [ "$verdict" -ne 0 ] || grep -q -E '^(removed|changed) constant' <<<"$constants"; then
        return 1
    fi
    [ "$status" -eq 0 ] && [ -z "$constants" ] && echo "no change"
    return 0
}

check_arch() {
    local arch=$1 current=build/abi-$1/current output status
    if [ ! -f "abi/$arch/$dump_name" ] || [ ! -f "abi/$arch/$constants_name" ]; then
        say "$arch: no reference in abi/$arch; scripts/lanes/abi.sh --update makes one"
        return 1
    fi
    say "$arch: building and dumping the interface (build/abi-$arch)"
    dump_interface "$root" "$root/build/abi-$arch/build" "$arch" "$current" || return 1
    output=$(compare_interface "abi/$arch" "$current")
    status=$?
    case $status in
    0)
        if [ "$output" = "no change" ]; then
            say "$arch: interface unchanged against abi/$arch"
        else
            say "$arch: compatible additions against abi/$arch (passed; record them with --update):"
            indent <<<"$output"
        fi
        ;;
    1)
        say "$arch: INCOMPATIBLE change of the interface against abi/$arch:"
        indent <<<"$output"
        say "$arch: a deliberate change needs a new symbol version node and --update; see docs/abi.md"
        ;;
    *)
        say "$arch: the comparison failed:"
        indent <<<"$output"
        ;;
    esac
    return $status
}

update_arch() {
    local arch=$1 current=build/abi-$1/current
    say "$arch: building and dumping the interface (build/abi-$arch)"
    dump_interface "$root" "$root/build/abi-$arch/build" "$arch" "$current" || return 1
    if [ -f "abi/$arch/$dump_name" ] && [ -f "abi/$arch/$constants_name" ]; then
        say "$arch: the new reference differs from the old one in:"
        compare_interface "abi/$arch" "$current" | indent
    fi
    mkdir -p "abi/$arch"
    cp "$current/$dump_name" "$current/$constants_name" "abi/$arch/"
    say "$arch: abi/$arch updated"
}

# --- self-test -------------------------------------------------------------
# Each edit works on the copy in the current folder and fails when its text is
# no longer there, so an edit that stopped applying cannot pass as caught.

edit() {
    local file=$1
    shift
    cp "$file" "$file.before"
    if ! sed -i "$@" "$file" || cmp -s "$file" "$file.before"; then
        echo "the edit $* no longer applies to $file"
        rm -f "$file.before"
        return 1
    fi
    rm -f "$file.before"
}

edit_nothing() { :; }

edit_internal_function() {
    cat >>camera/CamDorvelUtils.cpp <<'EOF'

#include <map>
#include <vector>

namespace {

[[gnu::used]] long InternalTotal(const std::map<long, std::vector<double>>& table, std::string& text) {
    long total = static_cast<long>(text.rfind('x'));
    for (const auto& entry : table) total += entry.first + static_cast<long>(entry.second.size());
    return total;
}

}  // namespace
EOF
}

edit_memcpy_s_count() {
    edit vantor/include/vantor.h 's/\(memcpy_s(.*\)size_t \([a-z_]*)\)/\1unsigned int \2/' &&
        edit vantor/memcpy_s.c 's/\(memcpy_s(.*\)size_t \([a-z_]*)\)/\1unsigned int \2/'
}

edit_memset_s_result() {
    edit vantor/include/vantor.h 's/\bint memset_s(/long memset_s(/' &&
        edit vantor/memset_s.c 's/\bint memset_s(/long memset_s(/'
}

edit_unexport_strncpy_error() { edit libcamdorvel_utils.map '/^[[:space:]]*strncpy_error;/d'; }

edit_report_event_member() {
    edit camera/include/CamSelvane.h 's/static \(void ReportEvent(\)/\1/'
}

edit_renumber_result_range() {
    edit vantor/include/vantor.h 's/^\(#define RESULT_RANGE[[:space:]]\{1,\}\)\([0-9]\{1,\}\)$/\1(\2 + 1)/'
}

edit_add_memmove_s() {
    edit vantor/include/vantor.h '/^VANTOR_API int memcpy_sOptTc(/a\
VANTOR_API int memmove_s(void *dest, size_t dest_size, const void *src, size_t count);' &&
        edit vantor/CMakeLists.txt '/^    memcpy_s\.c$/a\
    memmove_s.c' &&
        cat >vantor/memmove_s.c <<'EOF' &&
#include <string.h>

#include "vantor.h"

VANTOR_API int memmove_s(void *dest, size_t dest_size, const void *src, size_t count) {
    if (count > dest_size) return RESULT_RANGE;
    memmove(dest, src, count);
    return RESULT_OK;
}
EOF
        cat >>libcamdorvel_utils.map <<'EOF'

CAMDORVEL_UTILS_1.1 {
  global:
    memmove_s;
} CAMDORVEL_UTILS_1.0;
EOF
}

edit_add_result_code() { edit vantor/include/vantor.h '/^#define RESULT_RANGE[[:space:]]/a\
#define RESULT_AGAIN 11'; }

# case | expected verdict | text the comparison must print | edit
#   same: passes and dumps byte for byte what the checkout dumps
#   pass: passes, printing the text; fail: fails, printing the text
selftest_cases=(
    "unchanged copy in another folder|same||edit_nothing"
    "internal function on std::map and std::string in CamDorvelUtils.cpp|same||edit_internal_function"
    "memcpy_s count narrowed from size_t to unsigned int|fail|memcpy_s|edit_memcpy_s_count"
    "memset_s returns long instead of int|fail|return type changed|edit_memset_s_result"
    "strncpy_error left out of the version script|fail|strncpy_error|edit_unexport_strncpy_error"
    "CamSelvane::ReportEvent no longer static (same symbol name)|fail|became non-static|edit_report_event_member"
    "RESULT_RANGE renumbered|fail|changed constant RESULT_RANGE|edit_renumber_result_range"
    "memmove_s added in a new version node|pass|memmove_s@@CAMDORVEL_UTILS_1.1|edit_add_memmove_s"
    "result code RESULT_AGAIN added|pass|added constant RESULT_AGAIN = 11|edit_add_result_code"
)

selftest_arch() {
    local arch=$1 base=$root/build/abi-$1/selftest failed=0 row
    local pristine=$base/pristine src=$base/src build=$base/build
    rm -rf "$pristine" && mkdir -p "$pristine"
    cp -R CMakeLists.txt libcamdorvel_utils.map cmake camera vantor platform "$pristine/"
    for row in "${selftest_cases[@]}"; do
        local name expected text mutation output status verdict
        IFS='|' read -r name expected text mutation <<<"$row"
        # A plain copy gives every file a new time, so the build redoes it all.
        rm -rf "$src" && cp -R "$pristine" "$src"
        if ! output=$(cd "$src" && "$mutation" 2>&1); then
            say "self-test $arch: $name: $output"
            failed=1
            continue
        fi
        if ! dump_interface "$src" "$build" "$arch" "$base/dump" >"$base/dump.log" 2>&1; then
            say "self-test $arch: $name: the altered copy did not build or dump:"
            tail -n 30 "$base/dump.log"
            failed=1
            continue
        fi
        output=$(compare_interface "abi/$arch" "$base/dump")
        status=$?
        case "$expected:$status" in
        same:0)
            if cmp -s "$base/dump/$dump_name" "build/abi-$arch/current/$dump_name" &&
                cmp -s "$base/dump/$constants_name" "build/abi-$arch/current/$constants_name"; then
                verdict=ok
            else
                verdict="passed, but its dump differs from the checkout's"
            fi
            ;;
        pass:0 | fail:1)
            if grep -q -F -- "$text" <<<"$output"; then verdict=ok; else verdict="did not print '$text'"; fi
            ;;
        *:2) verdict="the comparison failed" ;;
        *) verdict="expected '$expected', got status $status" ;;
        esac
        if [ "$verdict" = ok ]; then
            case $expected in
            same) verdict="passed with an identical dump" ;;
            pass) verdict=passed ;;
            fail) verdict=failed ;;
            esac
            say "self-test $arch: $name: $verdict, as expected"
        else
            say "self-test $arch: $name: WRONG: $verdict; the comparison printed:"
            indent <<<"$output"
            failed=1
        fi
    done
    return $failed
}

need_tools || exit 1
start=$SECONDS
failed=0
if [ "$mode" = update ]; then
    for arch in "${arches[@]}"; do update_arch "$arch" || failed=1; done
    [ "$failed" -eq 0 ] &&
        say "reference updated: commit abi/ together with the new version node in libcamdorvel_utils.map"
    exit $failed
fi

for arch in "${arches[@]}"; do check_arch "$arch" || failed=1; done
if [ "$failed" -eq 0 ]; then
    for arch in "${arches[@]}"; do selftest_arch "$arch" || failed=1; done
else
    say "self-test skipped: the checkout itself does not match the reference"
fi
say "$([ "$failed" -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - start))s"
exit $failed
