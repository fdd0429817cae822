#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Tables of the arm64 instruction counts (lines "BUILD SIDE CASE COUNT" from
# count_arm64.sh, BUILD being clang or gcc):
#
#   bench/insn/insn_tables.sh device COUNTS     the device table, in Markdown
#   bench/insn/insn_tables.sh goals COUNTS      each goal of the Clang build, met or missed
#   bench/insn/insn_tables.sh compare BASELINE COUNTS
#       every row against the baseline; exits 1 when a row rose by more than
#       INSN_TOLERANCE percent (2), is missing, is new, or changed between a
#       count and "differs"
set -euo pipefail

usage() {
    echo "usage: $0 device|goals COUNTS, or $0 compare BASELINE COUNTS" >&2
    exit 2
}
[ $# -ge 2 ] || usage

# Shared by the tables: the counts as n[BUILD "|" SIDE "|" CASE].
read_counts='
    /^#/ || NF != 4 { next }
    { n[$1 "|" $2 "|" $3] = $4 }
    function has(b, s, c) { return (b "|" s "|" c) in n && n[b "|" s "|" c] != "differs" }
    function get(b, s, c) { return n[b "|" s "|" c] + 0 }
    # "Clang / GCC" of one side and case, "–" where a side has no figure.
    function pair(s, c) {
        return (has("clang", s, c) ? get("clang", s, c) : "–") " / " \
               (has("gcc", s, c) ? get("gcc", s, c) : "–")
    }
'

case $1 in
device)
    awk "$read_counts"'
    END {
        split("literal1 d s p cam_d_s_0x cam_d_s_err left_s_d_lx lld_llu literal200 08.3f .2f 10.4f e g", fmts, " ")
        split("1 byte of text (the cost of a call)@`%d`@`%s`@`%p`@`cam %d: %s 0x%x`@`cam %d: %s err=%x`@`%-20s\\|%5d\\|%#lx`@" \
              "`%lld %llu`@200 bytes of text@`%08.3f` of 3.14159265@`%.2f` of 23.456@" \
              "`%10.4f` of -17.25@`%e` of 0.000123456@`%g` of 1234.5678", text, "@")
        print "| format | glibc `snprintf` | stb_sprintf | {fmt} `format_to_n` | `snprintf_s` | `snprintf_s` Clang / GCC |"
        print "|---|---:|---:|---:|---:|---:|"
        for (i = 1; i in fmts; i++) {
            c = "format/" fmts[i]
            t = text[i]
            ratio = has("clang", "snprintf_s", c) && has("gcc", "snprintf_s", c) ? \
                sprintf("%.2f", get("clang", "snprintf_s", c) / get("gcc", "snprintf_s", c)) : "–"
            print "| " t " | " pair("snprintf", c) " | " pair("stb", c) " | " pair("fmt", c) " | " \
                pair("snprintf_s", c) " | " ratio " |"
        }
        print ""
        split("1 3 7 8 16 31 32 64 65 256 4096 65536", sizes, " ")
        print "| copy | `memcpy` | `memcpy_s` | `memcpy_sOptAsm` | `memcpy_sOptTc` |"
        print "|---|---:|---:|---:|---:|"
        for (a = 0; a < 2; a++) for (i = 1; i in sizes; i++) {
            c = "copy/" sizes[i] "/" (a ? "unaligned" : "aligned")
            print "| " sizes[i] " B " (a ? "unaligned" : "aligned") " | " pair("memcpy", c) " | " \
                pair("memcpy_s", c) " | " pair("memcpy_sOptAsm", c) " | " pair("memcpy_sOptTc", c) " |"
        }
        print ""
        split("1 3 8 13 32 33 256 4096 65536", sizes, " ")
        print "| fill | `memset` | `memset_s` | `memset_sOptAsm` | `memset_sOptTc` |"
        print "|---|---:|---:|---:|---:|"
        for (v = 0; v < 2; v++) for (a = 0; a < 2; a++) for (i = 1; i in sizes; i++) {
            c = "fill/" sizes[i] "/" (a ? "unaligned" : "aligned") "/" (v ? "0x5a" : "0")
            print "| " sizes[i] " B " (a ? "unaligned" : "aligned") ", " (v ? "0x5a" : "0") " | " \
                pair("memset", c) " | " pair("memset_s", c) " | " pair("memset_sOptAsm", c) " | " \
                pair("memset_sOptTc", c) " |"
        }
        print ""
        print "| string of | `strnlen` + `memcpy` + terminator | `strncpy_s` |"
        print "|---|---:|---:|"
        split("8 64 1024", sizes, " ")
        for (i = 1; i in sizes; i++)
            print "| " sizes[i] " characters | " pair("strnlen+memcpy", "string/" sizes[i]) " | " \
                pair("strncpy_s", "string/" sizes[i]) " |"
        print ""
        print "One turn of the loop with an empty function called through the pointer: " \
            pair("empty", "call/empty") " instructions (Clang / GCC)."
    }' "$2"
    ;;
goals)
    awk "$read_counts"'
    # row(goal, case, value, limit): one line of the table.
    function row(goal, c, value, limit, shown) {
        printf "| %s | %s | %s | %s | %s |\n", goal, c, value, shown, value <= limit ? "met" : "**missed**"
    }
    # Limits that are a share of another count are formed as count * percent
    # / 100: a product of two integers, divided, is exact wherever the limit
    # is a whole number, which 0.7 * 710 in binary floating point is not.
    function share(count, percent) { return count * percent / 100 }
    # A limit is shown as the largest count that meets it: counts are whole.
    function largest_met(limit) { return sprintf("%d", int(limit)) }
    # worst(goal, side, floor side, cases, plus, percent): every case in the
    # list, against floor * percent / 100 + plus; one line with the worst of
    # them and the sizes that missed, by alignment (and fill).
    function worst(goal, side, floor_side, list, plus, percent,    k, cs, c, v, lim, over, wc, wv, wl, met, total, part, group, missed, order, groups, g, text, same) {
        split(list, cs, " "); over = -1e18; met = 0; total = 0; groups = 0
        for (k = 1; k in cs; k++) {
            c = cs[k]
            if (!has("clang", side, c) || !has("clang", floor_side, c)) continue
            v = get("clang", side, c); lim = share(get("clang", floor_side, c), percent) + plus
            total++
            if (v <= lim) met++
            else {
                split(c, part, "/"); group = part[3] (part[4] != "" ? ", fill " part[4] : "")
                if (!(group in missed)) { order[++groups] = group; missed[group] = part[2] }
                else missed[group] = missed[group] ", " part[2]
            }
            if (v - lim > over) { over = v - lim; wc = c; wv = v; wl = lim }
        }
        same = 1
        for (g = 2; g <= groups; g++) if (missed[order[g]] != missed[order[1]]) same = 0
        text = ""
        if (groups > 0 && same && groups > 1) text = missed[order[1]] " B, every alignment" (order[1] ~ /fill/ ? " and fill" : "")
        else for (g = 1; g <= groups; g++) text = text (g > 1 ? "; " : "") order[g] ": " missed[order[g]] " B"
        printf "| %s | %s (worst of %d; %d met) | %d | %s | %s |\n", goal, wc, total, met, wv,
            largest_met(wl) " (" floor_side (plus ? " + " plus : "") (percent != 100 ? " × " percent / 100 : "") ")",
            met == total ? "met" : "**missed**: " text
    }
    function cases(kind, sizes, extra,    s, a, out, k) {
        split(sizes, s, " "); out = ""
        for (a = 0; a < 2; a++) for (k = 1; k in s; k++)
            out = out " " kind "/" s[k] "/" (a ? "unaligned" : "aligned") extra
        return out
    }
    END {
        print "| goal (Clang arm64) | row | instructions | limit | |"
        print "|---|---|---:|---:|---|"
        split("d s p", fs, " ")
        for (i = 1; i in fs; i++) {
            c = "format/" fs[i]
            row("at or below {fmt}", c, get("clang", "snprintf_s", c), get("clang", "fmt", c),
                get("clang", "fmt", c) " ({fmt})")
        }
        split("08.3f .2f e g", fs, " ")
        for (i = 1; i in fs; i++) {
            c = "format/" fs[i]; lim = share(get("clang", "stb", c), 70)
            row("at most 0.7 of stb_sprintf", c, get("clang", "snprintf_s", c), lim,
                largest_met(lim) " (0.7 × " get("clang", "stb", c) ")")
        }
        split("cam_d_s_0x cam_d_s_err left_s_d_lx", fs, " ")
        for (i = 1; i in fs; i++) {
            c = "format/" fs[i]; best = "stb"
            if (get("clang", "fmt", c) < get("clang", "stb", c)) best = "fmt"
            lim = share(get("clang", best, c), 60)
            row("at most 0.6 of the best peer", c, get("clang", "snprintf_s", c), lim,
                largest_met(lim) " (0.6 × " get("clang", best, c) ", " (best == "fmt" ? "{fmt}" : "stb_sprintf") ")")
        }
        # Clang against GCC on every row of the library.
        over = -1e18; met = 0; total = 0
        for (key in n) {
            split(key, p, "|")
            if (p[1] != "clang" || p[2] !~ /_s(Opt(Asm|Tc))?$/ || !has("clang", p[2], p[3]) || !has("gcc", p[2], p[3])) continue
            v = get("clang", p[2], p[3]); lim = share(get("gcc", p[2], p[3]), 103); total++
            if (v <= lim) met++
            else slower[++slow] = sprintf("`%s` %s %.2f×", p[2], p[3], v / get("gcc", p[2], p[3]))
            if (v / lim > over) { over = v / lim; wk = p[2] " " p[3]; wv = v; wg = get("gcc", p[2], p[3]) }
        }
        # The rows that missed, in a fixed order.
        for (i = 2; i <= slow; i++)
            for (j = i; j > 1 && slower[j] < slower[j - 1]; j--) { t = slower[j]; slower[j] = slower[j - 1]; slower[j - 1] = t }
        text = ""
        for (i = 1; i <= slow; i++) text = text (i > 1 ? ", " : "") slower[i]
        printf "| Clang no more than 3%% above GCC | %s (worst of %d; %d met) | %d | %s (1.03 × %d) | %s |\n",
            wk, total, met, wv, largest_met(share(wg, 103)), wg, met == total ? "met" : "**missed**: " text
        small_copies = cases("copy", "1 3 7 8 16 31 32 64", "")
        small_fills = cases("fill", "1 3 8 13 32", "/0") cases("fill", "1 3 8 13 32", "/0x5a")
        worst("`memcpy_sOptAsm` 1–64 B", "memcpy_sOptAsm", "memcpy", small_copies, 8, 100)
        worst("`memcpy_sOptTc` 1–64 B", "memcpy_sOptTc", "memcpy", small_copies, 8, 100)
        worst("`memset_sOptAsm` 1–32 B", "memset_sOptAsm", "memset", small_fills, 5, 100)
        worst("`memset_sOptTc` 1–32 B", "memset_sOptTc", "memset", small_fills, 5, 100)
        worst("`memcpy_s` 1–64 B", "memcpy_s", "memcpy", small_copies, 20, 100)
        worst("`memset_s` 1–32 B", "memset_s", "memset", small_fills, 12, 100)
        large_copies = cases("copy", "65 256", "")
        large_fills = cases("fill", "33 256", "/0") cases("fill", "33 256", "/0x5a")
        worst("`memcpy_sOptAsm` above 64 B", "memcpy_sOptAsm", "memcpy_s", large_copies, 0, 100)
        worst("`memcpy_sOptTc` above 64 B", "memcpy_sOptTc", "memcpy_s", large_copies, 0, 100)
        worst("`memset_sOptAsm` above 32 B", "memset_sOptAsm", "memset_s", large_fills, 0, 100)
        worst("`memset_sOptTc` above 32 B", "memset_sOptTc", "memset_s", large_fills, 0, 100)
        huge_copies = cases("copy", "4096 65536", "")
        huge_fills = cases("fill", "4096 65536", "/0") cases("fill", "4096 65536", "/0x5a")
        split("memcpy_s memcpy_sOptAsm memcpy_sOptTc", ss, " ")
        for (i = 1; i in ss; i++)
            worst("`" ss[i] "` 4 KiB and up", ss[i], "memcpy", huge_copies, 0, 104)
        split("memset_s memset_sOptAsm memset_sOptTc", ss, " ")
        for (i = 1; i in ss; i++)
            worst("`" ss[i] "` 4 KiB and up", ss[i], "memset", huge_fills, 0, 104)
    }' "$2"
    ;;
compare)
    [ $# -eq 3 ] || usage
    awk -v tolerance="${INSN_TOLERANCE:-2}" '
        /^#/ || NF != 4 { next }
        NR == FNR { base[$1 " " $2 " " $3] = $4; order[++rows] = $1 " " $2 " " $3; next }
        { now[$1 " " $2 " " $3] = $4; if (!(($1 " " $2 " " $3) in base)) extra[++extras] = $1 " " $2 " " $3 }
        END {
            bad = 0; changed = 0
            printf "%-48s %9s %9s %8s\n", "row", "baseline", "now", "change"
            for (i = 1; i <= rows; i++) {
                k = order[i]; b = base[k]
                if (!(k in now)) { printf "%-48s %9s %9s %8s  MISSING\n", k, b, "-", ""; bad++; continue }
                v = now[k]
                if (b == "differs" || v == "differs") {
                    if (b != v) { printf "%-48s %9s %9s %8s  CHANGED\n", k, b, v, ""; bad++ }
                    continue
                }
                if (v == b) continue
                pct = (v - b) * 100 / b; changed++
                rise = pct > tolerance
                printf "%-48s %9d %9d %+7.1f%%%s\n", k, b, v, pct, rise ? "  ROSE" : ""
                if (rise) bad++
            }
            for (i = 1; i <= extras; i++) { printf "%-48s %9s %9s %8s  NEW\n", extra[i], "-", now[extra[i]], ""; bad++ }
            printf "insn: %d rows, %d changed, %d failing (rise above %s%%, missing, new or output changed)\n",
                rows, changed, bad, tolerance
            exit bad > 0
        }' "$2" "$3"
    ;;
*) usage ;;
esac
