#!/bin/sh
# check_exports.sh NM LIBRARY EXPECTED
# Compares the defined dynamic symbols of LIBRARY, demangled and without their
# version suffix, with the sorted list in EXPECTED.
set -eu
nm_tool=$1 library=$2 expected=$3
actual=$("$nm_tool" -D --defined-only --demangle --format=just-symbols "$library" |
    sed 's/@.*//' | grep -vx 'LIBCAMDORVEL_UTILS' | LC_ALL=C sort -u)
if ! printf '%s\n' "$actual" | diff -u "$expected" -; then
    echo "the exported symbols differ from $expected (- expected, + exported)" >&2
    exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) exported symbols, as expected"
