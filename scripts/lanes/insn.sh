#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The instruction-count guard: arm64 instructions per call of every side and
# case of bench/insn/count_driver.cpp, in the device's build (insn-clang:
# Clang, libc++, -O2) and the GCC build (insn-gcc), counted under
# qemu-aarch64 with the counter plugin, against bench/insn/baseline.txt.
#
#   scripts/lanes/insn.sh               check: fails on a row that rose by more
#                                       than INSN_TOLERANCE (2) percent, or a row
#                                       missing, new or changed in its output, or
#                                       on docs/performance.md out of step with
#                                       the baseline
#   scripts/lanes/insn.sh --rebaseline  count, then make the counts the baseline
#                                       and rewrite the tables and the chart in
#                                       docs/ from it (commit the three files)
#
# Prints the device table, the goals and every row that moved. Settings
# (environment): INSN_JOBS (LANES_JOBS or 4) parallel builds and counts,
# INSN_CPU (cortex-a76), INSN_CALLS (1000).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

rebaseline=no
case "${1:-}" in
--rebaseline) rebaseline=yes ;;
"") ;;
*) echo "usage: $0 [--rebaseline]" >&2; exit 2 ;;
esac

export INSN_JOBS=${INSN_JOBS:-${LANES_JOBS:-4}}
baseline=bench/insn/baseline.txt
doc=docs/performance.md
work=build/insn
libcxx_root=build/arm64-libcxx-root
libcxx_lib=$libcxx_root/usr/lib/llvm-14/lib
mkdir -p "$work"

# run CMD...: the command, named on stderr first.
run() {
    echo "+ $*" >&2
    "$@"
}

groups=(base arm64 libcxx insn)
[ "$rebaseline" = yes ] && groups+=(charts)
run scripts/install-deps.sh "${groups[@]}"
if [ ! -e "$libcxx_lib/libc++.so.1" ]; then
    run cmake -DDEST="$root/$libcxx_root" -P cmake/FetchArm64LibCxx.cmake
fi

# The counter runs inside the host's qemu, so it is built for the host.
run cc -std=c11 -Wall -Wextra -Werror -O2 -shared -fPIC bench/insn/qemu_insn_plugin.c \
    -o "$work/libqemu_insn_plugin.so"
run bench/insn/check_plugin.sh "$work/libqemu_insn_plugin.so"

for build in clang gcc; do
    run cmake --preset "insn-$build" >"$work/configure-$build.log" ||
        { cat "$work/configure-$build.log"; exit 1; }
    run cmake --build --preset "insn-$build" -j"$INSN_JOBS" --target vantor_count_driver \
        >"$work/build-$build.log" || { tail -40 "$work/build-$build.log"; exit 1; }
done

counts=$work/counts.txt
{
    echo "# arm64 instructions per call: BUILD SIDE CASE COUNT, from scripts/lanes/insn.sh"
    echo "# qemu-aarch64 -cpu ${INSN_CPU:-cortex-a76}, ${INSN_CALLS:-1000} calls against 0"
    run bench/insn/count_arm64.sh "$work/libqemu_insn_plugin.so" clang build/insn-clang "$libcxx_lib"
    run bench/insn/count_arm64.sh "$work/libqemu_insn_plugin.so" gcc build/insn-gcc
} >"$counts"
echo "insn: $(grep -vc '^#' "$counts") rows counted into $counts"

# The two generated sections of the performance document, from COUNTS.
sections() {
    echo "<!-- insn-device: written by scripts/lanes/insn.sh --rebaseline -->"
    bench/insn/insn_tables.sh device "$1"
    echo "<!-- /insn-device -->"
    echo "<!-- insn-goals: written by scripts/lanes/insn.sh --rebaseline -->"
    bench/insn/insn_tables.sh goals "$1"
    echo "<!-- /insn-goals -->"
}
# The same sections as the document has them.
doc_sections() {
    sed -n '/^<!-- insn-device:/,/^<!-- \/insn-device -->/p; /^<!-- insn-goals:/,/^<!-- \/insn-goals -->/p' "$doc"
}

echo
bench/insn/insn_tables.sh device "$counts"
echo
bench/insn/insn_tables.sh goals "$counts"
echo

if [ "$rebaseline" = yes ]; then
    cp "$counts" "$baseline"
    sections "$baseline" >"$work/sections.md"
    # Each marked section of the document gives way to its new text.
    awk -v sections="$work/sections.md" '
        BEGIN {
            while ((getline line <sections) > 0) {
                if (line ~ /^<!-- insn-[a-z]+:/) { name = line; sub(/:.*/, "", name); text[name] = line; continue }
                if (line ~ /^<!-- \/insn-/) { text[name] = text[name] "\n" line; continue }
                text[name] = text[name] "\n" line
            }
        }
        /^<!-- insn-[a-z]+:/ { name = $0; sub(/:.*/, "", name); print text[name]; skip = 1; next }
        /^<!-- \/insn-/ { skip = 0; next }
        !skip' "$doc" >"$work/performance.md"
    cp "$work/performance.md" "$doc"
    run bench/charts.sh --insn "$baseline"
    echo "insn: wrote $baseline, the tables in $doc and docs/perf_insn.svg; commit them"
    exit 0
fi

[ -f "$baseline" ] || { echo "insn: no $baseline; make it with $0 --rebaseline" >&2; exit 1; }
status=0
bench/insn/insn_tables.sh compare "$baseline" "$counts" || status=1
if ! diff -u <(doc_sections) <(sections "$baseline") >"$work/docs.diff"; then
    echo "insn: the tables in $doc are not those of $baseline:"
    cat "$work/docs.diff"
    status=1
fi
# The guard's self-test: the largest row of this run, against a baseline
# made 3% lower, must fail, and against one 1.5% lower must pass.
guard_row() { # FACTOR: the counts with the largest row divided by FACTOR
    awk -v factor="$1" '
        NR == FNR { if (!/^#/ && $4 != "differs" && $4 + 0 > most) { most = $4 + 0; row = FNR }; next }
        FNR == row { $4 = int($4 / factor) }
        { print }' "$counts" "$counts"
}
guard_row 1.03 >"$work/guard-rose.txt"
guard_row 1.015 >"$work/guard-within.txt"
if bench/insn/insn_tables.sh compare "$work/guard-rose.txt" "$counts" >"$work/guard.log" ||
    ! bench/insn/insn_tables.sh compare "$work/guard-within.txt" "$counts" >>"$work/guard.log"; then
    echo "insn: the guard's self-test failed: a 3% rise must fail and a 1.5% rise pass"
    cat "$work/guard.log"
    status=1
else
    echo "insn: guard self-test: a 3% rise fails, a 1.5% rise passes"
fi
[ "$status" -eq 0 ] || echo "insn: a rise that is meant to stay is recorded with $0 --rebaseline"
exit $status
