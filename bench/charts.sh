#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Draws the two charts of docs/performance.md from the benchmark's JSON:
#   docs/perf_memory.svg  ratio to memcpy/memset against size, aligned and
#                         unaligned (fills of 0x5a)
#   docs/perf_format.svg  ratio to snprintf per format case, one bar per side
#
#   bench/charts.sh [BUILD_DIR]     run BUILD_DIR/bench/vantor_bench (default
#                                   build/bench), then draw
#   CHARTS_JSON=out.json bench/charts.sh   draw from an earlier run's JSON
#   CHARTS_OUT=DIR                         write the charts there (default docs)
#
# The run is pinned to one CPU (CHARTS_CPU, default the last one) with 5
# repetitions; the charts use the medians. Needs gnuplot (scripts/install-deps.sh charts).
#
#   bench/charts.sh --insn COUNTS   draws docs/perf_insn.svg instead: arm64
#                                   instructions per call of each format case
#                                   and side, from the counts of
#                                   bench/insn/count_arm64.sh (the baseline,
#                                   bench/insn/baseline.txt, or a lane's run)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --insn ]; then
    counts=${2:?usage: bench/charts.sh --insn COUNTS}
    out=${CHARTS_OUT:-$root/docs}
    command -v gnuplot >/dev/null 2>&1 ||
        { echo "charts: gnuplot is missing (scripts/install-deps.sh charts)" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # insn.dat: case, then glibc, stb_sprintf and {fmt} of the Clang build,
    # snprintf_s of Clang and of GCC, in the order of the counts; "-" is missing.
    awk '
        !/^#/ && NF == 4 && $3 ~ /^format\// {
            c = substr($3, 8)
            if (!(c in seen)) { seen[c] = 1; order[++n] = c }
            if ($4 != "differs") v[$1 "|" $2 "|" c] = $4
        }
        function get(k) { return k in v ? v[k] : "-" }
        END {
            for (i = 1; i <= n; i++) {
                c = order[i]
                print c, get("clang|snprintf|" c), get("clang|stb|" c), get("clang|fmt|" c),
                    get("clang|snprintf_s|" c), get("gcc|snprintf_s|" c)
            }
        }' "$counts" >"$work/insn.dat"
    mkdir -p "$out"
    gnuplot <<GNUPLOT
set terminal svg size 960,440 dynamic noenhanced font "sans,11"
set datafile missing "-"
set output "$out/perf_insn.svg"
set xtics rotate by -35
set title "arm64 instructions per call under qemu-aarch64 (lower is better)"
set logscale y 2
set yrange [64:4096]
set ytics (64, 128, 256, 512, 1024, 2048, 4096)
set ylabel "instructions per call"
set grid ytics
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set key outside top center horizontal font ",9"
plot "$work/insn.dat" using 2:xtic(1) title "glibc snprintf" lc rgb "#999999", \
     "" using 3 title "stb_sprintf (Clang)" lc 4, \
     "" using 4 title "{fmt} format_to_n (Clang)" lc 6, \
     "" using 5 title "snprintf_s, Clang + libc++" lc 2, \
     "" using 6 title "snprintf_s, GCC" lc 1
GNUPLOT
    echo "charts: wrote $out/perf_insn.svg"
    exit 0
fi
build=${1:-$root/build/bench}
out=${CHARTS_OUT:-$root/docs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v gnuplot >/dev/null 2>&1 ||
    { echo "charts: gnuplot is missing (scripts/install-deps.sh charts)" >&2; exit 1; }

json=${CHARTS_JSON:-}
if [ -z "$json" ]; then
    bench=$build/bench/vantor_bench
    [ -x "$bench" ] || { echo "charts: no $bench; build the bench preset first" >&2; exit 1; }
    json=$work/bench.json
    pin=""
    command -v taskset >/dev/null 2>&1 && pin="taskset -c ${CHARTS_CPU:-$(($(nproc) - 1))}"
    $pin "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.1 --benchmark_out="$json" --benchmark_out_format=json \
        >"$work/console.txt"
fi

# One line per measurement, "group impl case ns": the median where the run
# has repetitions, else the single run. Google Benchmark writes one field per
# line, which is all this reads.
awk '
    /"run_name":/       { v = $0; sub(/.*"run_name": "/, "", v); sub(/".*/, "", v); name = v }
    /"run_type":/       { type = ($0 ~ /aggregate/) }
    /"aggregate_name":/ { v = $0; sub(/.*"aggregate_name": "/, "", v); sub(/".*/, "", v); agg = v }
    /"real_time":/      { v = $0; sub(/.*: /, "", v); sub(/,.*/, "", v); t = v + 0 }
    /"time_unit":/      { v = $0; sub(/.*: "/, "", v); sub(/".*/, "", v); unit = v }
    /^    }/ {
        if (name != "" && (type ? agg == "median" : 1)) {
            scale = unit == "us" ? 1e3 : unit == "ms" ? 1e6 : unit == "s" ? 1e9 : 1
            if (!(name in seq)) seq[name] = ++runs
            if (type) med[name] = t * scale; else single[name] = t * scale
        }
        name = ""; type = 0; agg = ""
    }
    END {
        for (n in single) if (!(n in med)) med[n] = single[n]
        for (n in med) byseq[seq[n]] = n
        for (q = 1; q <= runs; q++) {
            if (!(q in byseq)) continue
            n = byseq[q]
            g = n; sub(/\/.*/, "", g); r = substr(n, length(g) + 2)
            i = r; sub(/\/.*/, "", i); k = substr(r, length(i) + 2)
            print g, i, k, med[n]
        }
    }' "$json" >"$work/runs.txt"

# memory.dat: size, then ratios of memcpy_s, memcpy_sOptAsm, safec memcpy_s
# (aligned, unaligned each) and the same for memset_s at 0x5a; "-" is missing.
awk '
    function bytes(s) {
        if (s ~ /MiB$/) return s * 1048576
        if (s ~ /KiB$/) return s * 1024
        return s + 0
    }
    {
        split($3, part, "/")
        key = $1 "/" part[2] "/" (part[3] == "" ? "0" : part[3])
        size = bytes(part[1]); ns[$2 "|" key "|" size] = $4; sizes[size] = 1
    }
    END {
        n = 0; for (s in sizes) list[++n] = s + 0
        for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++)
            if (list[b] < list[a]) { x = list[a]; list[a] = list[b]; list[b] = x }
        split("memcpy_s memcpy_sOptAsm safec", copy, " ")
        split("memset_s memset_sOptAsm safec", fill, " ")
        for (a = 1; a <= n; a++) {
            s = list[a]; line = s
            for (c = 1; c <= 3; c++) for (u = 0; u < 2; u++) {
                key = "memcpy/" (u ? "unaligned" : "aligned") "/0"
                f = ns["floor|" key "|" s]; v = ns[copy[c] "|" key "|" s]
                line = line " " (f > 0 && v > 0 ? sprintf("%.3f", v / f) : "-")
            }
            for (c = 1; c <= 3; c++) for (u = 0; u < 2; u++) {
                key = "memset/" (u ? "unaligned" : "aligned") "/x5a"
                f = ns["floor|" key "|" s]; v = ns[fill[c] "|" key "|" s]
                line = line " " (f > 0 && v > 0 ? sprintf("%.3f", v / f) : "-")
            }
            print line
        }
    }' "$work/runs.txt" >"$work/memory.dat"

# format.dat: case, then ratios of snprintf_s, stb, fmt and safec, in the
# order the cases ran.
awk '
    $1 == "snprintf" {
        if (!($3 in seen)) { seen[$3] = 1; order[++n] = $3 }
        ns[$2 "|" $3] = $4
    }
    END {
        split("snprintf_s stb fmt safec", side, " ")
        for (a = 1; a <= n; a++) {
            k = order[a]; f = ns["floor|" k]; line = k
            for (c = 1; c <= 4; c++) {
                v = ns[side[c] "|" k]
                line = line " " (f > 0 && v > 0 ? sprintf("%.3f", v / f) : "-")
            }
            print line
        }
    }' "$work/runs.txt" >"$work/format.dat"

mkdir -p "$out"
gnuplot <<GNUPLOT
set terminal svg size 960,420 dynamic noenhanced font "sans,11"
set datafile missing "-"
set output "$out/perf_memory.svg"
set multiplot layout 1,2
set logscale x 2
set logscale y 2
set xtics ("1" 1, "4" 4, "16" 16, "64" 64, "256" 256, "1K" 1024, "4K" 4096, "64K" 65536, "1M" 1048576)
set ytics (0.25, 0.5, 1, 2, 4, 8, 16, 32)
set xlabel "bytes"
set ylabel "time / C library (lower is better)"
set yrange [0.25:64]
set key top left box opaque font ",9"
set grid ytics
set title "copy: memcpy_s against memcpy"
plot 1 with lines lc "black" dt 3 notitle, \
     "$work/memory.dat" using 1:2 with linespoints lc 1 pt 7 title "memcpy_s", \
     "" using 1:3 with linespoints lc 1 pt 6 dt 2 title "memcpy_s unaligned", \
     "" using 1:4 with linespoints lc 2 pt 7 title "memcpy_sOptAsm", \
     "" using 1:5 with linespoints lc 2 pt 6 dt 2 title "memcpy_sOptAsm unaligned", \
     "" using 1:6 with linespoints lc 3 pt 7 title "Annex K library", \
     "" using 1:7 with linespoints lc 3 pt 6 dt 2 title "Annex K library unaligned"
set title "fill of 0x5a: memset_s against memset"
plot 1 with lines lc "black" dt 3 notitle, \
     "$work/memory.dat" using 1:8 with linespoints lc 1 pt 7 title "memset_s", \
     "" using 1:9 with linespoints lc 1 pt 6 dt 2 title "memset_s unaligned", \
     "" using 1:10 with linespoints lc 2 pt 7 title "memset_sOptAsm", \
     "" using 1:11 with linespoints lc 2 pt 6 dt 2 title "memset_sOptAsm unaligned", \
     "" using 1:12 with linespoints lc 3 pt 7 title "Annex K library", \
     "" using 1:13 with linespoints lc 3 pt 6 dt 2 title "Annex K library unaligned"
unset multiplot

set output "$out/perf_format.svg"
set terminal svg size 960,380 dynamic noenhanced font "sans,11"
unset logscale x
set xtics autofreq
set yrange [0.125:32]
set ytics (0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32)
set title "formatting: time / snprintf per case (lower is better)"
set xlabel ""
set ylabel "time / snprintf"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set key top left box opaque
plot 1 with lines lc "black" dt 3 notitle, \
     "$work/format.dat" using 2:xtic(1) title "snprintf_s" lc 2, \
     "" using 3 title "stb_sprintf" lc 4, \
     "" using 4 title "{fmt} format_to_n" lc 6, \
     "" using 5 title "Annex K library" lc 3
GNUPLOT
echo "charts: wrote $out/perf_memory.svg and $out/perf_format.svg"
