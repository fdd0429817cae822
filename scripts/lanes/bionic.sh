#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The device build against bionic, for each Android ABI: every source of every
# module of Android.bp compiled with the flags the device build gives it, the
# library and the command linked with lld and --no-undefined against stub
# libraries made for the minimum API level that docs/android.md claims, then
# the library's exports and the table of what it calls from the C libraries.
#
#   scripts/lanes/bionic.sh
#
# Settings (environment):
#   ANDROID_SYSROOT  a bionic sysroot: usr/include and either maps/ (symbol
#                    maps, as ../shared/android-sysroot has) or an NDK's stub
#                    libraries in usr/lib/TRIPLE/LEVEL; default
#                    ../shared/android-sysroot beside the project. Without
#                    one the lane says so and skips.
#   BIONIC_ABIS      the ABIs to build (default: aarch64 armv7a x86_64 i686)
#   LANES_JOBS       parallel compile jobs (default: nproc)
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysroot=${ANDROID_SYSROOT:-$root/../shared/android-sysroot}
jobs=${LANES_JOBS:-$(nproc)}
read -r -a abis <<<"${BIONIC_ABIS:-aarch64 armv7a x86_64 i686}"
out=$root/build/bionic
docs=$root/docs/android.md
# Facts of the device build: its property names and global flags.
soong=$root/../shared/soong

if [ ! -f "$sysroot/usr/include/stdio.h" ] || [ ! -f "$sysroot/usr/include/android/log.h" ]; then
    echo "bionic: SKIPPED: no bionic sysroot at $sysroot (set ANDROID_SYSROOT to one)"
    exit 0
fi
sysroot=$(cd "$sysroot" && pwd)

# The level the docs claim, in the sentence "The minimum API level is **N**".
api=$(sed -n 's/.*The minimum API level is \*\*\([0-9][0-9]*\)\*\*.*/\1/p' "$docs" | head -1)
[ -n "$api" ] || { echo "bionic: $docs names no minimum API level" >&2; exit 1; }

# Soong stops on a property it does not declare before it builds anything.
cmake -DBLUEPRINT="$root/Android.bp" -DPROPERTIES="$soong/properties.txt" \
    -P tests/soong/check_properties.cmake || { echo "bionic: FAILED: Android.bp as Soong reads it"; exit 1; }

# Per ABI: Clang's triple, the asm folder of the sysroot, Soong's architecture
# name (the map's tags, the flag lists), the architecture variant's flags,
# Debian's architecture (libc++ and the builtins) and its builtins' name.
declare -A triple=([aarch64]=aarch64-linux-android [armv7a]=armv7a-linux-androideabi
    [x86_64]=x86_64-linux-android [i686]=i686-linux-android)
declare -A asm_triple=([aarch64]=aarch64-linux-android [armv7a]=arm-linux-androideabi
    [x86_64]=x86_64-linux-android [i686]=i686-linux-android)
declare -A soong_arch=([aarch64]=arm64 [armv7a]=arm [x86_64]=x86_64 [i686]=x86)
# Soong's default variants: armv8-a, armv7-a-neon (Thumb-2), x86-64, and
# prescott for x86.
declare -A variant_flags=([aarch64]="-march=armv8-a"
    [armv7a]="-march=armv7-a -mfloat-abi=softfp -mfpu=neon -mthumb"
    [x86_64]="-march=x86-64" [i686]="-march=prescott")
declare -A debian_arch=([aarch64]=arm64 [armv7a]=armhf [x86_64]=amd64 [i686]=i386)
declare -A debian_multiarch=([aarch64]=aarch64-linux-gnu [armv7a]=arm-linux-gnueabihf
    [x86_64]=x86_64-linux-gnu [i686]=i386-linux-gnu)
declare -A builtins_arch=([aarch64]=aarch64 [armv7a]=armhf [x86_64]=x86_64 [i686]=i386)

for abi in "${abis[@]}"; do
    [ -n "${triple[$abi]+x}" ] || { echo "bionic: unknown ABI '$abi' (${!triple[*]})" >&2; exit 2; }
done

llvm_nm=$(command -v llvm-nm-14 || command -v llvm-nm)
llvm_readelf=$(command -v llvm-readelf-14 || command -v llvm-readelf)
libcxx_include=/usr/lib/llvm-14/include/c++/v1
gtest_include=/usr/src/googletest/googletest/include
for needed in "$llvm_nm" "$llvm_readelf" "$libcxx_include/string" "$gtest_include/gtest/gtest.h"; do
    [ -e "$needed" ] || { echo "bionic: missing $needed (scripts/install-deps.sh bionic)" >&2; exit 1; }
done

# Debian's libc++ (the platform's std::__1 ABI) and Clang's builtins for the
# ABI's architecture, unpacked, since they cannot be installed beside the
# host's.
fetch_runtime() {
    local arch=$1 dir=$out/runtime-$1
    [ -e "$dir/done" ] && return 0
    rm -rf "$dir" "$dir.debs" && mkdir -p "$dir.debs" || return 1
    local packages=(libc++1-14:"$arch" libc++abi1-14:"$arch" libclang-rt-14-dev:"$arch")
    if ! (cd "$dir.debs" && apt-get download "${packages[@]}"); then
        # Lists without the architecture's packages: add it to dpkg, update
        # the lists once and try again.
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        if [ "$arch" != "$(dpkg --print-architecture)" ] &&
            ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            "${sudo[@]}" dpkg --add-architecture "$arch" || return 1
        fi
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq &&
            (cd "$dir.debs" && apt-get download "${packages[@]}") || return 1
    fi
    local deb
    for deb in "$dir.debs"/*.deb; do dpkg-deb -x "$deb" "$dir" || return 1; done
    rm -rf "$dir.debs" && touch "$dir/done"
}

# stub_library NAME SONAME C MAP ABI OUTPUT: a shared library of empty
# definitions, with the version nodes of MAP when there is one.
stub_library() {
    local c=$1 script=$2 soname=$3 abi=$4 output=$5
    local version=()
    [ -n "$script" ] && version=(-Wl,--version-script="$script")
    clang --target="${triple[$abi]}$api" -nostdlib -fno-builtin -w -fPIC -shared -fuse-ld=lld \
        "${version[@]}" -Wl,-soname,"$soname" "$c" -o "$output"
}

# make_stubs ABI DIR: libc, libm, libdl and liblog for the level, from the
# maps, or an NDK's stubs copied; LEVELS.txt of each from the maps.
make_stubs() {
    local abi=$1 dir=$2 lib
    mkdir -p "$dir"
    if [ -d "$sysroot/maps" ]; then
        for lib in libc libm libdl liblog; do
            : >"$dir/$lib.levels"
            awk -v arch="${soong_arch[$abi]}" -v api="$api" -v c="$dir/$lib.c" \
                -v script="$dir/$lib.map" -v levels="$dir/$lib.levels" \
                -f scripts/lanes/stub-from-map.awk "$sysroot/maps/$lib.map.txt" &&
                stub_library "$dir/$lib.c" "$dir/$lib.map" "$lib.so" "$abi" "$dir/$lib.so" ||
                return 1
        done
        # The unwinder that a device build links statically (LLVM's
        # libunwind) is not in the sysroot: empty definitions of its interface,
        # the unwinder names of libc's map, stand in for it.
        awk -v arch="${soong_arch[$abi]}" -v api=100000 -v c="$dir/unwind-all.c" \
            -v script=/dev/null -v levels=/dev/null \
            -f scripts/lanes/stub-from-map.awk "$sysroot/maps/libc.map.txt" || return 1
        grep -E ' (_Unwind_|__aeabi_unwind_cpp_pr|__gnu_unwind_frame)' "$dir/unwind-all.c" \
            >"$dir/unwind.c"
    else
        local ndk=$sysroot/usr/lib/${asm_triple[$abi]}/$api
        [ -e "$ndk/libc.so" ] || { echo "bionic: no maps/ and no $ndk/libc.so" >&2; return 1; }
        for lib in libc libm libdl liblog; do
            cp "$ndk/$lib.so" "$dir/" || return 1
            "$llvm_nm" -D --defined-only --format=posix "$dir/$lib.so" |
                awk '{sub(/@.*/, "", $1); print $1 "\tin the stub"}' >"$dir/$lib.levels"
        done
        printf '' >"$dir/unwind.c"
    fi
    clang --target="${triple[$abi]}$api" -fno-builtin -w -fPIC -c "$dir/unwind.c" \
        -o "$dir/unwind.o" && rm -f "$dir/libunwind.a" &&
        llvm-ar-14 rcs "$dir/libunwind.a" "$dir/unwind.o"
}

# make_libcxx ABI DIR: a stub libc++.so with what Debian's libc++ and
# libc++abi of the architecture define (Android's libc++.so holds both).
make_libcxx() {
    local abi=$1 dir=$2 libdir=$out/runtime-${debian_arch[$abi]}/usr/lib/${debian_multiarch[$abi]}
    "$llvm_nm" -D --defined-only --format=posix -S "$libdir/libc++.so.1" "$libdir/libc++abi.so.1" |
        awk 'function hex(text,    i, n) {
            n = 0
            for (i = 1; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(tolower(text), i, 1)) - 1
            return n
        }
        $1 ~ /^[A-Za-z_][A-Za-z0-9_]*$/ {
            kind = $2
            if (kind ~ /^[TtWiI]$/) printf "%svoid %s(void) {}\n", kind == "W" ? "__attribute__((weak)) " : "", $1
            else if (kind ~ /^[DdBbRrVvu]$/) {
                size = $4 == "" ? 1 : hex($4)
                printf "%schar %s[%d];\n", kind == "V" ? "__attribute__((weak)) " : "", $1, (size > 0 ? size : 1)
            }
        }' | sort -u >"$dir/libc++.c" &&
        stub_library "$dir/libc++.c" "" libc++.so "$abi" "$dir/libc++.so"
}

# LLVM's libc++ headers, unlike the platform's copy of them, include the
# NDK's <android/ndk-version.h>, which a bionic sysroot lacks. A release
# after 16 makes them take the locale functions from bionic's own headers.
shim=$out/shim
mkdir -p "$shim/android"
printf '%s\n' '#pragma once' '#define __NDK_MAJOR__ 26' '#define __NDK_MINOR__ 0' \
    '#define __NDK_BETA__ 0' '#define __NDK_BUILD__ 0' '#define __NDK_CANARY__ 0' \
    >"$shim/android/ndk-version.h"

failed=0
declare -A calls plt_rows
for abi in "${abis[@]}"; do
    echo "--- ${triple[$abi]}$api"
    build=$out/${triple[$abi]}$api
    stubs=$build/stubs
    mkdir -p "$build"
    fetch_runtime "${debian_arch[$abi]}" &&
        make_stubs "$abi" "$stubs" &&
        make_libcxx "$abi" "$stubs" || { echo "bionic: $abi: no stubs or runtime" >&2; failed=1; continue; }
    builtins=$out/runtime-${debian_arch[$abi]}/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.builtins-${builtins_arch[$abi]}.a
    cmake -DROOT="$root" -DOUT="$build" -DTRIPLE="${triple[$abi]}" -DAPI="$api" \
        -DSYSROOT="$sysroot" -DASM_TRIPLE="${asm_triple[$abi]}" -DARCH="${soong_arch[$abi]}" \
        -DARCH_FLAGS="${variant_flags[$abi]}" -DSTUBS="$stubs" \
        -DRUNTIME="$stubs/libc++.so;$builtins;$stubs/libunwind.a" \
        -DSOONG="$soong" -DLIBCXX_INCLUDE="$libcxx_include" -DSHIM_INCLUDE="$shim" \
        -DGTEST_INCLUDE="$gtest_include" -P scripts/lanes/bionic-build.cmake &&
        ninja -C "$build" -j "$jobs" || { echo "bionic: $abi: the build failed"; failed=1; continue; }

    library=$build/libcamdorvel_utils.so
    # The exports: the 21 functions with libc++'s std::__1 names, each in the
    # version node.
    sh tests/exports/check_exports.sh "$llvm_nm" "$library" tests/exports || failed=1
    unversioned=$("$llvm_readelf" --dyn-syms --wide "$library" |
        awk '$7 != "UND" && $5 ~ /GLOBAL|WEAK/ && $8 != "" && $8 !~ /@@CAMDORVEL_UTILS_1\.0$/ {print $8}')
    if [ -n "$unversioned" ]; then
        echo "bionic: $abi: exports outside the version node: $unversioned"
        failed=1
    fi
    # What the library calls from the C libraries, and from which level.
    while read -r symbol; do
        for lib in libc libm libdl liblog; do
            level=$(awk -v s="$symbol" '$1 == s {print $2; exit}' "$stubs/$lib.levels")
            if [ -n "$level" ]; then
                calls[$symbol]=$lib
                calls[$symbol,$abi]=$level
                break
            fi
        done
    done < <("$llvm_nm" -D --undefined-only --format=posix "$library" | awk '{sub(/@.*/, "", $1); print $1}')
    # What the compiler's builtins give the library (the 128-bit and 64-bit
    # division helpers, ...): linked in, so on every device.
    inputs=$(ninja -C "$build" -t query libcamdorvel_utils.so |
        sed -n '/^  input:/,/^  outputs:/p' | grep '\.o$' | sed "s|^ *|$build/|")
    # shellcheck disable=SC2086
    while read -r symbol; do
        calls[$symbol]=builtins
        calls[$symbol,$abi]="linked in"
    done < <(comm -12 <("$llvm_nm" --undefined-only --format=posix $inputs | awk '{print $1}' | LC_ALL=C sort -u) \
        <("$llvm_nm" --defined-only --format=posix "$builtins" 2>/dev/null | awk '$2 ~ /[TW]/ {print $1}' | LC_ALL=C sort -u))
    # How memcpy_s calls the C library's copy: the first relocation that names
    # it in memcpy_s's section (a GOT load takes two; the first says which
    # kind), which says whether the call goes through the GOT or the PLT.
    plt_rows[$abi]=$("$llvm_readelf" -r "$build/obj/libcamdorvel_utils_libc_calls/vantor/memcpy_s.c.o" |
        awk '/^Relocation section/ {inside = ($3 ~ /\.text\.memcpy_s.$/)}
            inside && NF >= 5 && $5 ~ /^(memcpy|__aeabi_memcpy[48]?)$/ && !shown {print "`" $5 "` | `" $3 "`"; shown = 1}' |
        LC_ALL=C sort -u | paste -sd ';')
    echo "  linked: $(cat "$build/linked.txt")"
done

# The table in docs/android.md between its markers must be this one.
table=$out/c-library-calls.md
{
    printf '| Function | Library |'
    for abi in "${abis[@]}"; do printf ' %s |' "$abi"; done
    printf '\n|---|---|'
    for abi in "${abis[@]}"; do printf -- '---|'; done
    printf '\n'
    for key in "${!calls[@]}"; do
        [[ "$key" == *,* ]] && continue
        printf '%s\t%s\n' "${calls[$key]}" "$key"
    done | LC_ALL=C sort | while IFS=$'\t' read -r lib symbol; do
        printf '| `%s` | %s |' "$symbol" "$lib"
        for abi in "${abis[@]}"; do printf ' %s |' "${calls[$symbol,$abi]:-—}"; done
        printf '\n'
    done
} >"$table"
plt_table=$out/fno-plt.md
{
    printf '| ABI | Call | Relocation |\n|---|---|---|\n'
    for abi in "${abis[@]}"; do printf '| %s | %s |\n' "$abi" "${plt_rows[$abi]:-none found}"; done
} >"$plt_table"

# same_as_docs NAME TABLE WHAT: the block of docs/android.md between the
# markers bionic-NAME:begin and :end must be TABLE.
same_as_docs() {
    local name=$1 made=$2 what=$3
    sed -n "/<!-- bionic-$name:begin -->/,/<!-- bionic-$name:end -->/p" "$docs" | sed '1d;$d' \
        >"$out/docs-$name.md"
    if diff -u "$out/docs-$name.md" "$made"; then
        echo "bionic: docs/android.md's $what is the build's"
    else
        echo "bionic: docs/android.md's $what is not the build's (- docs, + build); the build's is $made"
        failed=1
    fi
}
if [ "${BIONIC_ABIS:-}" = "" ]; then
    same_as_docs link "$table" "table of C library calls"
    same_as_docs fno-plt "$plt_table" "table of memcpy_s's call"
fi
if [ "$failed" -eq 0 ]; then
    echo "bionic: ${#abis[@]} ABIs compiled and linked at API level $api (${abis[*]})"
else
    echo "bionic: FAILED (see above)"
fi
exit $failed
