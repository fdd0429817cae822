#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the checking lanes that follow the host test run:
#   style     clang-format over the tree, the licence line in every source
#   tidy      clang-tidy over the C++ half (scripts/lanes/tidy.sh)
#   clang     whole build and suite with Clang, warnings as errors
#   asan      whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan      the concurrency tests under ThreadSanitizer
#   arm64     cross build for aarch64-linux-gnu, whole suite under qemu-aarch64
#   armhf     cross build for 32-bit Arm (arm-linux-gnueabihf), whole suite under qemu-arm
#   i686      cross build for 32-bit x86 (i686-linux-gnu), whole suite run natively
#   bionic    every Android.bp module compiled for four Android ABIs against bionic,
#             the library and the command linked against stubs at the minimum API level
#   libcxx    whole build and suite with Clang and libc++, the device's C++ library
#   arm64-libcxx  Clang and libc++ cross build for aarch64-linux-gnu, under qemu-aarch64
#   device-link   library linked against service libraries from a system prefix
#                 (CAMDORVEL_HOST_SERVICES=OFF), the suite that needs no stand-in
#   abi       the public interface against the reference dumps in abi/
#   fuzz      every libFuzzer target for a bounded time
#   memcheck  whole suite of the GCC build under Valgrind's Memcheck
#   insn      arm64 instructions per call under qemu-aarch64 against the
#             baseline bench/insn/baseline.txt (scripts/lanes/insn.sh)
#
#   scripts/lanes.sh [LANE...]      (no LANE: all of them, in the order above,
#                                    but for the lanes run only by name)
#
# Every lane runs even when an earlier one failed; the exit status is non-zero
# when any lane failed. Each lane's full output is in build/lanes/LANE.log.
# Settings (environment): LANES_FUZZ_SECONDS (60) run time of each fuzz target,
# LANES_FUZZ_MIN_EXECS (100000) executions each target must reach,
# LANES_JOBS (nproc) parallel jobs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_lanes=(style tidy clang asan tsan arm64 armhf i686 bionic libcxx arm64-libcxx device-link abi fuzz memcheck insn)
# Lanes that run only when named, not in a plain run or CI (none at present).
named_lanes=()
jobs=${LANES_JOBS:-$(nproc)}
fuzz_seconds=${LANES_FUZZ_SECONDS:-60}
fuzz_min_execs=${LANES_FUZZ_MIN_EXECS:-100000}
log_dir=$root/build/lanes
mkdir -p "$log_dir"

lanes=("$@")
[ ${#lanes[@]} -eq 0 ] && lanes=("${all_lanes[@]}")
for lane in "${lanes[@]}"; do
    [[ " ${all_lanes[*]} ${named_lanes[*]} " == *" $lane "* ]] ||
        { echo "lanes: unknown lane '$lane' (lanes: ${all_lanes[*]} ${named_lanes[*]})" >&2; exit 2; }
done

log=/dev/null
# step CMD...: runs one step of the current lane, its output into the lane's log.
step() {
    echo "+ $*" | tee -a "$log"
    "$@" >>"$log" 2>&1
}

# tested CMD...: runs a test command; its output goes to the console as well.
tested() {
    echo "+ $*" | tee -a "$log"
    "$@" 2>&1 | tee -a "$log"
    return "${PIPESTATUS[0]}"
}

# expect_stop CHECKER-OUTPUT-PATTERN CMD...: the command must fail and print
# the pattern; proves that the lane's checker halts on a plain fault.
expect_stop() {
    local pattern=$1
    shift
    local output status
    output=$("$@" 2>&1)
    status=$?
    echo "$output" >>"$log"
    if [ "$status" -ne 0 ] && grep -q -- "$pattern" <<<"$output"; then
        echo "  canary $(basename "$1") ${*: -1}: stopped (exit $status)" | tee -a "$log"
        return 0
    fi
    echo "  canary $(basename "$1") ${*: -1}: NOT stopped (exit $status)" | tee -a "$log"
    return 1
}

# canary PRESET: configures the preset and builds the canary
# (tests/lanes/canary.c, build/PRESET/tests/lanes_canary) in its build, so
# the canary carries exactly the flags, sanitizers included, of the suite that
# the lane then trusts.
canary() {
    step cmake --preset "$1" && step cmake --build --preset "$1" --target lanes_canary
}

ctest_summary() {
    grep -E '^[0-9]+% tests passed' "$log" | tail -1
}

lane_clang() {
    step scripts/install-deps.sh base clang &&
        step cmake --preset clang &&
        step cmake --build --preset clang -j"$jobs" &&
        tested ctest --preset clang -j"$jobs"
}

lane_asan() {
    step scripts/install-deps.sh base clang || return 1
    canary asan || return 1
    local canary=build/asan/tests/lanes_canary
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    expect_stop AddressSanitizer "$canary" heap-overflow &&
        expect_stop 'runtime error' "$canary" signed-overflow &&
        expect_stop LeakSanitizer "$canary" leak || return 1
    step cmake --build --preset asan -j"$jobs" &&
        tested ctest --preset asan -j"$jobs"
}

lane_tsan() {
    step scripts/install-deps.sh base clang || return 1
    canary tsan || return 1
    local canary=build/tsan/tests/lanes_canary
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    expect_stop 'ThreadSanitizer: data race' "$canary" data-race || return 1
    step cmake --build --preset tsan -j"$jobs" &&
        tested ctest --preset tsan -j"$jobs"
}

# aarch64_only BUILD: every executable of the suite in BUILD must really be
# arm64 code.
aarch64_only() {
    machine_only "$1" "ARM aarch64"
}

# machine_only BUILD MACHINE: every executable of the suite in BUILD must be
# code for MACHINE, as file(1) names it.
machine_only() {
    local build=$1 machine=$2 binary description wrong=0
    while IFS= read -r binary; do
        description=$(file -b "$binary")
        echo "  $binary: ${description%%, BuildID*}" | tee -a "$log"
        [[ "$description" == *"$machine"* ]] || wrong=1
    done < <(find "$build/tests" "$build/tools" -type f -perm -u+x \
        ! -name '*.sh' ! -path '*/CMakeFiles/*' 2>/dev/null | LC_ALL=C sort)
    [ "$wrong" -eq 0 ] || { echo "  a test binary of $build is not $machine code" | tee -a "$log"; return 1; }
}

# links_libcxx LIBRARY: the library must need libc++ and not libstdc++, so a
# lane that quietly fell back to the host's C++ library fails.
links_libcxx() {
    local needed
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    echo "  $1 needs: $needed" | tee -a "$log"
    [[ " $needed" == *" libc++.so.1 "* && " $needed" != *" libstdc++"* ]] ||
        { echo "  the library is not linked against libc++" | tee -a "$log"; return 1; }
}

lane_arm64() {
    step scripts/install-deps.sh base arm64 &&
        step cmake --preset arm64 &&
        step cmake --build --preset arm64 -j"$jobs" &&
        aarch64_only build/arm64 || return 1
    tested ctest --preset arm64 -j"$jobs"
}

# The 32-bit targets: a 32-bit size_t, long and pointer, no 128-bit integer,
# and (on Arm) doubles in the same argument area as integers and pointers.
# cross_suite PRESET MACHINE: the preset's build (its install-deps group has
# the same name), every test executable code for MACHINE, the whole suite.
cross_suite() {
    local preset=$1 machine=$2
    step scripts/install-deps.sh base "$preset" &&
        step cmake --preset "$preset" &&
        step cmake --build --preset "$preset" -j"$jobs" &&
        machine_only build/"$preset" "$machine" || return 1
    tested ctest --preset "$preset" -j"$jobs"
}

lane_armhf() { cross_suite armhf "ARM, EABI5"; }
lane_i686() { cross_suite i686 "Intel 80386"; }

# The device build against bionic (scripts/lanes/bionic.sh); it skips, and
# says so, where no bionic sysroot is found.
lane_bionic() {
    step scripts/install-deps.sh base bionic || return 1
    tested bash scripts/lanes/bionic.sh
    local status=$?
    summary=$(grep -E '^bionic: (SKIPPED|[0-9]+ ABIs)' "$log" | tail -1)
    return $status
}

lane_libcxx() {
    step scripts/install-deps.sh base clang libcxx soong &&
        step cmake --preset libcxx &&
        step cmake --build --preset libcxx -j"$jobs" &&
        links_libcxx build/libcxx/libcamdorvel_utils.so &&
        tested ctest --preset libcxx -j"$jobs"
}

lane_arm64-libcxx() {
    local libcxx_root=build/arm64-libcxx-root
    step scripts/install-deps.sh base arm64 libcxx || return 1
    if [ ! -e "$libcxx_root/usr/lib/llvm-14/lib/libc++.so.1" ]; then
        step cmake -DDEST="$root/$libcxx_root" -P cmake/FetchArm64LibCxx.cmake || return 1
    fi
    step cmake --preset arm64-libcxx &&
        step cmake --build --preset arm64-libcxx -j"$jobs" &&
        aarch64_only build/arm64-libcxx &&
        links_libcxx build/arm64-libcxx/libcamdorvel_utils.so || return 1
    tested ctest --preset arm64-libcxx -j"$jobs"
}

# The stand-ins installed into a scratch prefix play the system's libdorvel
# and libselvane; the library is built with CAMDORVEL_HOST_SERVICES=OFF and
# finds them there, as it finds the real ones in a device build.
lane_device-link() {
    local system=build/device-link-system
    step scripts/install-deps.sh base &&
        step cmake --preset device-link-services &&
        step cmake --build --preset device-link-services -j"$jobs" --target dorvel selvane &&
        step rm -rf "$system" &&
        step cmake --install build/device-link-services --component HostServices --prefix "$system" &&
        step cmake --preset device-link &&
        step cmake --build --preset device-link -j"$jobs" || return 1
    local linked
    linked=$(sed -n 's/^\(DORVEL\|SELVANE\)_LIBRARY:FILEPATH=//p' build/device-link/CMakeCache.txt)
    echo "  services linked: $(echo $linked)" | tee -a "$log"
    [ "$linked" = "$root/$system/lib/libdorvel.so"$'\n'"$root/$system/lib/libselvane.so" ] ||
        { echo "  the services were not found in $system" | tee -a "$log"; return 1; }
    tested ctest --preset device-link -j"$jobs"
}

# Formatting and licence lines: cheap, so they run first and fail fast.
lane_style() {
    step scripts/install-deps.sh base style || return 1
    local sources
    mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' | grep -v '^fuzz/corpus/')
    tested clang-format --dry-run -Werror "${sources[@]}" &&
        tested scripts/checks/spdx.sh
}

lane_tidy() {
    tested bash scripts/lanes/tidy.sh
}

# The interface check builds its own trees (build/abi-ARCH) and runs its
# self-test after a passing comparison.
lane_abi() {
    step scripts/install-deps.sh base arm64 abi || return 1
    tested bash scripts/lanes/abi.sh
}

lane_fuzz() {
    step scripts/install-deps.sh base clang &&
        step cmake --preset fuzz &&
        step cmake --build --preset fuzz -j"$jobs" || return 1
    local targets target failed=0 line execs
    mapfile -t targets < build/fuzz/fuzz/targets.txt
    [ ${#targets[@]} -gt 0 ] || { echo "  no fuzz targets" | tee -a "$log"; return 1; }
    summary=""
    for target in "${targets[@]}"; do
        local work=build/fuzz/work/$target artifacts=build/fuzz/artifacts/$target
        rm -rf "$work" && mkdir -p "$work" "$artifacts"
        echo "+ $target -max_total_time=$fuzz_seconds" | tee -a "$log"
        if [ ! -d fuzz/corpus/"$target" ]; then
            echo "  $target: no seed corpus in fuzz/corpus/$target" | tee -a "$log"
            summary="${summary:+$summary; }$target: no seed corpus"
            failed=1
            continue
        fi
        local started=$SECONDS
        # New inputs go to the work folder; the seed corpus stays as committed.
        build/fuzz/fuzz/"$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            -timeout=25 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" \
            "$work" fuzz/corpus/"$target" >"$log_dir/fuzz-$target.log" 2>&1
        local status=$?
        cat "$log_dir/fuzz-$target.log" >>"$log"
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log_dir/fuzz-$target.log")
        line="$target: ${execs:-0} executions in $((SECONDS - started))s"
        if [ "$status" -ne 0 ]; then
            line+=", FINDING (exit $status), inputs in $artifacts"
            grep -E '^(==[0-9]+==|SUMMARY|.*runtime error|fuzz_[a-z]+:|  [a-z])' "$log_dir/fuzz-$target.log" | head -20
            failed=1
        elif [ "${execs:-0}" -lt "$fuzz_min_execs" ]; then
            line+=", below $fuzz_min_execs"
            failed=1
        fi
        echo "  $line" | tee -a "$log"
        summary+="${summary:+; }$line"
    done
    return $failed
}

# Tests that count allocations define operator new in their executable;
# nouserintercepts leaves those definitions in place (they forward to malloc,
# which Memcheck still tracks).
memcheck_options=(
    --error-exitcode=99 --soname-synonyms=somalloc=nouserintercepts --leak-check=full --errors-for-leak-kinds=definite,indirect,possible
    --show-leak-kinds=definite,indirect,possible --track-origins=yes --num-callers=30
    --trace-children=yes "--trace-children-skip=/bin/*,/usr/bin/*,*/sh,*/bash"
    --child-silent-after-fork=yes "--suppressions=$root/scripts/lanes/memcheck.supp"
)

lane_memcheck() {
    step scripts/install-deps.sh base valgrind || return 1
    # Memcheck needs no instrumentation; the canary is built plainly, at -O1
    # so that its uninitialised read stays a read.
    local canary=build/lanes/canary-plain
    step gcc -std=c11 -Wall -Wextra -Werror -O1 -g tests/lanes/canary.c -o "$canary" -pthread ||
        return 1
    expect_stop 'Invalid read' valgrind "${memcheck_options[@]}" "$canary" heap-overflow &&
        expect_stop 'definitely lost' valgrind "${memcheck_options[@]}" "$canary" leak &&
        expect_stop 'uninitialised' valgrind "${memcheck_options[@]}" "$canary" uninitialised ||
        return 1
    # The GCC build of the host lane, tests included, run through Memcheck.
    # Left out are the checks that run tools rather than the library: the
    # export check (nm), the install check (CMake, the compiler) and the
    # format-attribute compile checks (the compiler).
    # The differential format test compares 100,000 formats in the host lane;
    # here a fifth of them is enough to show the engine's memory use clean.
    export VANTOR_FORMAT_DIFF_FORMATS=${VANTOR_FORMAT_DIFF_FORMATS:-20000}
    step cmake --preset default -DCAMDORVEL_BUILD_TESTS=ON &&
        step cmake --build --preset default -j"$jobs" &&
        tested ctest --test-dir build/default -T memcheck -j"$jobs" -E '^(exports|install|format)\.' \
            --output-on-failure --overwrite MemoryCheckCommand="$(command -v valgrind)" \
            --overwrite "MemoryCheckCommandOptions=${memcheck_options[*]}"
    local status=$?
    if grep -q -E '^(Memory checking results:)' "$log" &&
        sed -n '/^Memory checking results:/,$p' "$log" | grep -q -E ' - [0-9]+$'; then
        echo "  Memcheck reported defects (see $log)"
        status=1
    fi
    return $status
}

# The counts of the device build and the GCC build against their baseline;
# the script builds its own trees (build/insn-clang, build/insn-gcc).
lane_insn() {
    INSN_JOBS=$jobs tested bash scripts/lanes/insn.sh
    local status=$?
    summary=$(sed -n 's/^insn: \([0-9]* rows, .* failing\).*/\1/p' "$log" | tail -1)
    return $status
}

declare -A lane_result lane_time lane_summary
failed_lanes=0
for lane in "${lanes[@]}"; do
    log=$log_dir/$lane.log
    : >"$log"
    echo
    echo "=== lane: $lane ==="
    summary=""
    start=$SECONDS
    (
        # Each lane in a subshell, so settings of one lane stay out of the next.
        "lane_$lane"
        status=$?
        # A lane that ran the suite is summed up by ctest's last count.
        [ -n "$summary" ] || summary=$(ctest_summary)
        echo "$summary" >"$log_dir/$lane.summary"
        exit $status
    )
    status=$?
    lane_time[$lane]=$((SECONDS - start))
    lane_summary[$lane]=$(cat "$log_dir/$lane.summary" 2>/dev/null)
    if [ "$status" -eq 0 ]; then
        lane_result[$lane]=passed
    else
        lane_result[$lane]=FAILED
        failed_lanes=$((failed_lanes + 1))
        echo "--- lane $lane failed; last lines of $log:"
        tail -n "$([ "${CI:-}" = true ] && echo 200 || echo 40)" "$log"
    fi
    echo "=== lane $lane: ${lane_result[$lane]} in ${lane_time[$lane]}s ${lane_summary[$lane]:+(${lane_summary[$lane]})}"
done

echo
echo "=== lanes ==="
for lane in "${lanes[@]}"; do
    printf '%-12s %-7s %5ss  %s\n' "$lane" "${lane_result[$lane]}" "${lane_time[$lane]}" \
        "${lane_summary[$lane]}"
done
[ "$failed_lanes" -eq 0 ]
