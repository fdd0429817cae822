#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per call of every side and case of an arm64 count_driver,
# counted under qemu-aarch64 with the instruction counter plugin:
#
#   bench/insn/count_arm64.sh PLUGIN LABEL BUILD_DIR [LIBRARY_DIR...] >COUNTS
#
# Each row is run at INSN_CALLS (1000) calls and at 0; the difference over
# INSN_CALLS, rounded, is one turn of the driver's loop: the call through a
# volatile pointer and the loop around it. The call counts are passed with
# the same number of digits, so both runs parse and copy the same argument
# text and nothing but the loop differs between them. Prints one line
# "LABEL SIDE CASE COUNT" per row, COUNT being "differs" where the side's
# output is wrong and the row left out, in the order of count_driver --list.
#
# Settings (environment): INSN_CPU (cortex-a76) the core qemu emulates,
# INSN_CALLS (1000), INSN_JOBS (4) rows counted at once. LIBRARY_DIR: more
# folders for the arm64 loader's path (the unpacked arm64 libc++).
set -euo pipefail

if [ "${1:-}" = --row ]; then
    # --row PLUGIN LABEL DRIVER LIBRARY_PATH SIDE CASE: one row.
    plugin=$2 label=$3 driver=$4 library_path=$5 side=$6 kase=$7
    calls=${INSN_CALLS:-1000} cpu=${INSN_CPU:-cortex-a76}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    count() { # CALLS: the total of one run, or nothing when the driver fails
        qemu-aarch64 -cpu "$cpu" -plugin "$plugin,out=$work/$1" \
            /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path "$library_path" \
            "$driver" "$side" "$kase" "$1" >/dev/null 2>"$work/stderr.$1"
    }
    many=$(printf '%07d' "$calls") none=$(printf '%07d' 0)
    status=0
    count "$many" || status=$?
    if [ "$status" -eq 3 ]; then
        echo "$label $side $kase differs"
        exit 0
    elif [ "$status" -ne 0 ] || ! count "$none"; then
        echo "count_arm64: $side $kase failed (exit $status):" >&2
        cat "$work"/stderr.* >&2
        exit 1
    fi
    read -r _ with <"$work/$many"
    read -r _ without <"$work/$none"
    echo "$label $side $kase $(((with - without + calls / 2) / calls))"
    exit 0
fi

[ $# -ge 3 ] || { echo "usage: $0 PLUGIN LABEL BUILD_DIR [LIBRARY_DIR...]" >&2; exit 2; }
plugin=$(realpath "$1") label=$2 build=$3
shift 3
driver=$(realpath "$build/bench/vantor_count_driver")
library_path=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu:/usr/lib/aarch64-linux-gnu/android
for dir in "$@"; do library_path+=":$(realpath "$dir")"; done

list=$(mktemp)
trap 'rm -f "$list"' EXIT
qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path "$library_path" \
    "$driver" --list >"$list"
xargs -P "${INSN_JOBS:-4}" -L 1 "$0" --row "$plugin" "$label" "$driver" "$library_path" <"$list" |
    awk '
        # xargs prints rows as they finish; put them back in the order of the list.
        NR == FNR { order[$1 " " $2] = FNR; next }
        { rows[order[$2 " " $3]] = $0 }
        END { for (i = 1; i in rows; i++) print rows[i] }' "$list" -
