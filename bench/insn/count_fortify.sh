#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# count_fortify.sh DRIVER [CALLS]
# Instructions per call of each call site of fortify_loops.h, fortified and
# floor, counted by callgrind inside the loop function alone (its calls
# included), and the difference: what the fortified header adds to a call.
set -eu
driver=$1 calls=${2:-10000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

per_call() { # case side
    valgrind --tool=callgrind "--toggle-collect=$2_$1" --callgrind-out-file="$out/cg" \
        "$driver" "$1" "$2" "$calls" >/dev/null 2>&1
    total=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    echo $((total / calls))
}

printf '%-16s %10s %10s %10s\n' case fortified floor difference
for kase in copy_unknown copy_known copy_constant format_unknown format_known format_constant; do
    fortified=$(per_call "$kase" fortified)
    floor=$(per_call "$kase" floor)
    printf '%-16s %10s %10s %10s\n' "$kase" "$fortified" "$floor" $((fortified - floor))
done
