#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs clang-tidy with the checks of .clang-tidy over the C++ half of the
# project: camera/, tools/ and the host stand-ins in platform/, with the
# headers they include from there. Any finding fails.
#
#   scripts/lanes/tidy.sh           the lane
#   scripts/lanes/tidy.sh --vantor  also vantor/, with the checks that fit C
#
# tests/ stays out: GoogleTest's macros and the tests' stand-ins of liblog and
# the allocator trip the checks by the hundred. vantor/ stays out of the lane
# until it passes its C checks.
#
# Nothing is built: CMake configures build/tidy with Clang and writes the
# compilation database that clang-tidy reads. A canary file with known faults
# must fail first, so a lost or unread .clang-tidy cannot pass for clean.
# Settings (environment): LANES_JOBS (nproc) parallel clang-tidy runs.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
# The root as a regular expression, for the file filters below.
root_re=$(printf '%s' "$root" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
jobs=${LANES_JOBS:-$(nproc)}
build=build/tidy

with_vantor=no
case "${1:-}" in
"") ;;
--vantor) with_vantor=yes ;;
*)
    echo "usage: scripts/lanes/tidy.sh [--vantor]" >&2
    exit 2
    ;;
esac

# C has none of the C++ checks; these are the ones that mean something there,
# less the same exceptions as in .clang-tidy.
c_checks='-*,clang-diagnostic-*,bugprone-*,-bugprone-easily-swappable-parameters,cert-*'
c_checks+=',-cert-err33-c,clang-analyzer-*'
c_checks+=',-clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling'

say() { echo "tidy: $*"; }

scripts/install-deps.sh base tidy || {
    say "could not install the packages this lane needs (groups base tidy)"
    exit 1
}
for tool in clang clang++ clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null || { say "$tool is missing (scripts/install-deps.sh tidy)"; exit 1; }
done

started=$SECONDS
mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_NM=/usr/bin/nm -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCAMDORVEL_BUILD_TESTS=OFF >"$build/configure.log" 2>&1; then
    say "configuring $build failed:"
    tail -n 20 "$build/configure.log"
    exit 1
fi

# The canary sits below the root, so clang-tidy finds .clang-tidy as it does
# for the sources; it is compiled with the project's warnings.
canary=$build/canary/canary.cpp
mkdir -p "$(dirname "$canary")"
cat >"$canary" <<'EOF'
#include <string>

std::string& Names() {
    static std::string names;
    return names;
}

int Parse(const char* text, int* value);

int Count(const char* text) {
    int count;
    Parse(text, &count);
    return count;
}
EOF
canary_output=$(clang-tidy --quiet "$canary" -- -std=c++17 -Wall -Wextra 2>&1)
canary_status=$?
for expected in clang-diagnostic-exit-time-destructors cppcoreguidelines-init-variables; do
    if [ "$canary_status" -eq 0 ] || ! grep -q -- "\[$expected" <<<"$canary_output"; then
        say "canary: $expected was not reported as an error (exit $canary_status):"
        echo "$canary_output"
        exit 1
    fi
done
say "canary: stopped (exit $canary_status)"

# run_tidy WHAT REGEX [CLANG-TIDY OPTIONS...]: clang-tidy over the files of the
# database whose path matches REGEX; prints only what it found.
run_tidy() {
    local what=$1 regex=$2
    shift 2
    local count log=$build/$what.log
    count=$(python3 -c 'import json, re, sys
print(sum(1 for e in json.load(open(sys.argv[1])) if re.search(sys.argv[2], e["file"])))' \
        "$build/compile_commands.json" "$regex") || return 1
    if [ "$count" -eq 0 ]; then
        say "$what: no sources in $build/compile_commands.json"
        return 1
    fi
    run-clang-tidy -p "$build" -j "$jobs" -quiet "$@" "$regex" >"$log" 2>&1
    local status=$?
    # Diagnostics with their notes and source lines; not the command lines.
    local findings
    findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" |
        grep -v -E '^(/usr/bin/|/usr/lib/llvm|clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|$)')
    if [ "$status" -ne 0 ]; then
        say "$what: findings in the $count files checked (full output in $log):"
        if [ -n "$findings" ]; then echo "$findings"; else tail -n 20 "$log"; fi
        return 1
    fi
    say "$what: $count files clean"
}

failed=0
run_tidy cxx "^$root_re/(camera|platform|tools)/" || failed=1
if [ "$with_vantor" = yes ]; then
    run_tidy vantor "^$root_re/vantor/.*\\.c\$" -checks="$c_checks" -header-filter="^$root_re/vantor/" ||
        failed=1
fi
say "done in $((SECONDS - started))s"
exit "$failed"
