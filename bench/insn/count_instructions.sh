#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# count_instructions.sh DRIVER [CALLS]
# Instructions per call of each function and of its floor, counted by
# callgrind over CALLS calls made inside run_calls() (the same loop for
# both, so the difference is what the checks cost), and the difference.
set -eu
driver=$1 calls=${2:-10000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

per_call() { # impl size alignment [fill]
    valgrind --tool=callgrind --toggle-collect=run_calls --callgrind-out-file="$out/cg" \
        "$driver" "$1" "$2" "$3" "$calls" ${4:+"$4"} >/dev/null 2>&1
    total=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    echo $((total / calls))
}

printf '%-16s %-8s %-14s %10s %10s %10s\n' impl size case insn/call floor difference
row() { # floor impl size alignment [fill]
    f=$(per_call "$1" "$3" "$4" ${5:+"$5"})
    i=$(per_call "$2" "$3" "$4" ${5:+"$5"})
    printf '%-16s %-8s %-14s %10s %10s %10s\n' "$2" "$3" "$4${5:+/$5}" "$i" "$f" $((i - f))
}
for alignment in aligned unaligned; do
    for size in 1 7 16 31 64 65 256 4096; do
        for impl in memcpy_s memcpy_sOptAsm memcpy_sOptTc; do row floor_memcpy $impl $size $alignment; done
    done
    for fill in 0 0x5a; do
        for size in 1 8 13 32 33 256 4096; do
            for impl in memset_s memset_sOptAsm memset_sOptTc; do
                row floor_memset $impl $size $alignment $fill
            done
        done
    done
done
for size in 8 64 1024; do row floor_strncpy strncpy_s $size aligned; done
for kase in d s p; do row floor_snprintf snprintf_s 0 $kase; done
