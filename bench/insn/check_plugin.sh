#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the instruction counter on a guest program of known length:
# plugin_check.S built at two loop lengths must count exactly
# 1 + 3 * LOOPS + 3 instructions each, under the core the counts use, and
# the per-block profile (blocks=FILE) must add up to the same total.
#   bench/insn/check_plugin.sh PLUGIN
set -euo pipefail
plugin=$(realpath "$1")
cpu=${INSN_CPU:-cortex-a76}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for loops in 1000 54321; do
    aarch64-linux-gnu-gcc -nostdlib -static -DLOOPS="$loops" \
        "$(dirname "$0")/plugin_check.S" -o "$work/loop$loops"
    qemu-aarch64 -cpu "$cpu" -plugin "$plugin,out=$work/count$loops,blocks=$work/blocks$loops" \
        "$work/loop$loops"
    read -r _ counted <"$work/count$loops"
    profiled=$(awk '{ sum += $2 * $3 } END { print sum + 0 }' "$work/blocks$loops")
    expected=$((1 + 3 * loops + 3))
    if [ "$counted" = "$expected" ] && [ "$profiled" = "$expected" ]; then
        echo "check_plugin: $loops loops: $counted instructions, as expected"
    else
        echo "check_plugin: $loops loops: counted $counted instructions, $profiled in the" \
            "profile, expected $expected" >&2
        failed=1
    fi
done
exit $failed
