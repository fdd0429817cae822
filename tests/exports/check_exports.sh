#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_exports.sh NM LIBRARY LISTS
# Compares the defined dynamic symbols of LIBRARY, demangled and without their
# version suffix, with the sorted list for the C++ library it was built with:
# LISTS/expected_exports-libstdc++.txt or LISTS/expected_exports-libc++.txt.
# The C++ library is told from the std names that LIBRARY itself references,
# so the list follows what the build really linked, not what it asked for.
set -eu
nm_tool=$1 library=$2 lists=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The C++ exports take and return std types, whose names carry the C++
# library's inline namespace: std::__cxx11 (libstdc++), std::__1 (libc++ as a
# platform build has it) or std::__ndk1 (the NDK's libc++).
"$nm_tool" -D --undefined-only --format=posix "$library" | awk '{print $1}' >"$work/undefined"
runtimes=""
grep -q 'St7__cxx11\|@GLIBCXX_' "$work/undefined" && runtimes="$runtimes libstdc++"
grep -q 'St3__1' "$work/undefined" && runtimes="$runtimes libc++"
grep -q 'St6__ndk1' "$work/undefined" && runtimes="$runtimes libc++(NDK)"
case $runtimes in
" libstdc++") cp "$lists/expected_exports-libstdc++.txt" "$work/expected" ;;
" libc++") cp "$lists/expected_exports-libc++.txt" "$work/expected" ;;
" libc++(NDK)") sed 's/std::__1::/std::__ndk1::/g' "$lists/expected_exports-libc++.txt" >"$work/expected" ;;
*)
    echo "cannot tell the C++ library of $library: it references${runtimes:- no std names}" >&2
    exit 1
    ;;
esac

# Both lists name the same functions: with each library's spelling of std
# taken out they are equal, so neither can gain or lose a function alone.
plain() {
    sed -e 's/std::__cxx11::/std::/g' -e 's/std::__1::/std::/g' -e 's/\[abi:cxx11\]//g' "$1"
}
plain "$lists/expected_exports-libstdc++.txt" >"$work/plain-libstdc++"
plain "$lists/expected_exports-libc++.txt" >"$work/plain-libc++"
if ! diff -u "$work/plain-libstdc++" "$work/plain-libc++"; then
    echo "the libstdc++ and libc++ lists name different functions" >&2
    exit 1
fi

# Demangled by c++filt: llvm-nm does not demangle in every output format.
"$nm_tool" -D --defined-only --format=posix "$library" | awk '{print $1}' | sed 's/@.*//' |
    c++filt | grep -vxE 'CAMDORVEL_UTILS_[0-9]+\.[0-9]+' | LC_ALL=C sort -u >"$work/actual"
if ! diff -u "$work/expected" "$work/actual"; then
    echo "the exported symbols differ from the list for${runtimes} (- expected, + exported)" >&2
    exit 1
fi
echo "$(wc -l <"$work/actual") exported symbols, as expected for${runtimes}"
