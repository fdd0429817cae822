#!/bin/sh
# check_exports.sh NM LIBRARY EXPECTED
# Compares the defined dynamic symbols of LIBRARY, demangled and without their
# version suffix, with the sorted list in EXPECTED.
set -eu
nm_tool=$1 library=$2 expected=$3
# Demangled by c++filt: llvm-nm does not demangle in every output format.
actual=$("$nm_tool" -D --defined-only --format=posix "$library" | awk '{print $1}' |
    sed 's/@.*//' | c++filt | grep -vx 'LIBCAMDORVEL_UTILS' | LC_ALL=C sort -u)
if ! printf '%s\n' "$actual" | diff -u "$expected" -; then
    echo "the exported symbols differ from $expected (- expected, + exported)" >&2
    exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) exported symbols, as expected"
