#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Where the instructions of one row go, function by function:
#
#   bench/insn/profile_arm64.sh PLUGIN BUILD_DIR SIDE CASE [LIBRARY_DIR...]
#
# Runs the row as count_arm64.sh does, at INSN_CALLS (1000) calls and at 0,
# with the counter's per-block profile (blocks=FILE) and the driver's memory
# map (COUNT_DRIVER_MAPS), and prints, per function, the instructions of one
# call that ran in it: "COUNT FUNCTION FILE", largest first, then the total.
# Functions are found in the symbol tables of the files that were mapped, so
# a function inlined into another counts as that one.
#   INSN_BLOCKS=1   print the blocks instead, in address order, to read next
#                   to llvm-objdump -d: "FILE+OFFSET LENGTH RUNS COUNT
#                   FUNCTION", RUNS and COUNT per call
#   INSN_LINES=1    print the count by source line instead, "COUNT FUNCTION
#                   FILE:LINE", the function being the innermost inlined one:
#                   needs a build with -g (the same code otherwise), e.g.
#                   cmake --preset insn-clang -B build/insn-clang-g
#                       -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG -g"
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 PLUGIN BUILD_DIR SIDE CASE [LIBRARY_DIR...]" >&2; exit 2; }
plugin=$(realpath "$1") build=$2 side=$3 kase=$4
shift 4
calls=${INSN_CALLS:-1000} cpu=${INSN_CPU:-cortex-a76}
driver=$(realpath "$build/bench/vantor_count_driver")
library_path=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu:/usr/lib/aarch64-linux-gnu/android
for dir in "$@"; do library_path+=":$(realpath "$dir")"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in "$calls" 0; do
    padded=$(printf '%07d' "$n")
    COUNT_DRIVER_MAPS=$work/maps.$n qemu-aarch64 -cpu "$cpu" \
        -plugin "$plugin,out=$work/total.$n,blocks=$work/blocks.$n" \
        /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path "$library_path" \
        "$driver" "$side" "$kase" "$padded" >/dev/null
done
cmp -s "$work/maps.$calls" "$work/maps.0" ||
    echo "profile_arm64: the two runs were mapped differently; addresses may not match" >&2

# Every file that was mapped executable: its load address (the start of its
# mapping at offset 0) and its symbols, "FILE ADDRESS NAME" in address order.
awk '$6 ~ /^\// && $3 == "00000000" { if (!($6 in seen)) { seen[$6] = 1; print $6, $1 } }' \
    "$work/maps.$calls" | sed 's/-[0-9a-f]*$//' >"$work/bases"
# A PLT entry is named after the function it jumps to ("plt:strlen"): the
# entries follow a 32-byte header, 16 bytes each, in the order of .rela.plt.
while read -r file _; do
    { aarch64-linux-gnu-nm --defined-only "$file" 2>/dev/null
      aarch64-linux-gnu-nm -D --defined-only "$file" 2>/dev/null; } |
        awk -v file="$file" '$2 ~ /^[tTwWiI]$/ { print file, $1, $3 }'
    plt=$(aarch64-linux-gnu-readelf -SW "$file" 2>/dev/null |
        sed -n 's/.*\] \.plt  *PROGBITS  *\([0-9a-f]*\) .*/\1/p')
    if [ -n "$plt" ]; then
        aarch64-linux-gnu-readelf -rW "$file" 2>/dev/null |
            awk '/^Relocation section .\.rela\.plt/ { on = 1; next } /^Relocation section/ { on = 0 }
                 on && $3 ~ /JUMP_SLOT/ { name = $5; sub(/@.*/, "", name); print name }' |
            awk -v file="$file" -v plt="$plt" '
                BEGIN { v = 0; for (i = 1; i <= length(plt); i++) v = v * 16 + index("0123456789abcdef", substr(plt, i, 1)) - 1 }
                { printf "%s %016x plt:%s\n", file, v + 32 + 16 * (NR - 1), $1 }'
    fi
done <"$work/bases" | sort -u >"$work/symbols"

blocks_only=0
[ "${INSN_BLOCKS:-0}" = 1 ] || [ "${INSN_LINES:-0}" = 1 ] && blocks_only=1
awk -v calls="$calls" -v blocks_only="$blocks_only" '
    function hex(s,    i, c, v) {
        v = 0; s = tolower(s)
        for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); v = v * 16 + c - 1 }
        return v
    }
    FILENAME ~ /bases$/ { base[$1] = hex($2); files[++nfiles] = $1; next }
    FILENAME ~ /symbols$/ { k = ++nsym[$1]; symaddr[$1, k] = hex($2); symname[$1, k] = $3; next }
    FILENAME ~ /maps/ {
        split($1, range, "-")
        if ($3 ~ /x/ || $2 ~ /x/) { lo[++nmaps] = hex(range[1]); hi[nmaps] = hex(range[2]); mapfile[nmaps] = $6 }
        next
    }
    FILENAME ~ /blocks\.0$/ { runs[$1] -= $3; insns[$1] = $2; next }
    { runs[$1] += $3; insns[$1] = $2 }
    END {
        for (a in runs) {
            if (runs[a] == 0) continue
            v = hex(a); file = "?"; name = "?"
            for (m = 1; m <= nmaps; m++) if (v >= lo[m] && v < hi[m]) { file = mapfile[m]; break }
            if (file in base) {
                off = v - base[file]; best = -1
                for (k = 1; k <= nsym[file]; k++)
                    if (symaddr[file, k] <= off && symaddr[file, k] > best) { best = symaddr[file, k]; name = symname[file, k] }
                if (blocks_only)
                    printf "%s+%08x %d %.2f %.2f %s\n", file, off, insns[a], runs[a] / calls,
                        insns[a] * runs[a] / calls, name
            }
            per[name " " file] += insns[a] * runs[a] / calls
            total += insns[a] * runs[a] / calls
        }
        if (blocks_only) exit
        # Largest first; what is left of the small differences outside
        # the loop (a fraction of an instruction) last.
        n = 0
        for (f in per) if (per[f] >= 0.005 || per[f] <= -0.005) { key[++n] = f }
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && per[key[j]] > per[key[j - 1]]; j--) { t = key[j]; key[j] = key[j - 1]; key[j - 1] = t }
        for (i = 1; i <= n; i++) printf "%8.2f %s\n", per[key[i]], key[i]
        printf "%8.2f total\n", total
    }' "$work/bases" "$work/symbols" "$work/maps.$calls" "$work/blocks.$calls" "$work/blocks.0" |
    if [ "$blocks_only" = 1 ]; then sort; else cat; fi >"$work/out"
[ "${INSN_LINES:-0}" = 1 ] || { cat "$work/out"; exit 0; }

# Every instruction of every block that ran, by file, through llvm-symbolizer;
# its first frame is the innermost function the instruction was inlined from.
awk '{ split($1, at, "+"); print at[1] }' "$work/out" | sort -u | while read -r file; do
    awk -v file="$file" '
        function hex(s,    i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
        { split($1, at, "+") }
        at[1] == file { for (i = 0; i < $2; i++) printf "0x%x %s\n", hex(at[2]) + 4 * i, $3 }' "$work/out" \
        >"$work/addresses"
    cut -d" " -f1 "$work/addresses" | llvm-symbolizer-14 --obj="$file" --functions=short |
        awk -v runs="$work/addresses" '
            BEGIN { while ((getline line <runs) > 0) { split(line, r, " "); per[++n] = r[2] }; k = 1; first = 1 }
            # Each address: its frames, two lines each, then an empty line.
            /^$/ { k++; first = 1; next }
            first {
                fn = $0; getline loc; sub(/:[0-9]+$/, "", loc); sub(/.*\//, "", loc)
                sum[fn " " loc] += per[k]; first = 0
            }
            END { for (x in sum) printf "%8.2f %s\n", sum[x], x }'
done | sort -k1,1nr
