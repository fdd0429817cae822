#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library with the host stand-ins and runs one fault report and one
# monitor event end to end: the log lines and the services' JSON records
# appear on standard error. Each step before that prints one line; the full
# output of every step is in build/demo.log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=$PWD/build/demo.log
: >"$log"

# step MESSAGE CMD...: one line for the step, its output into the log; on
# failure, where to read it.
step() {
    local message=$1
    shift
    echo "demo: $message" >&2
    echo "+ $*" >>"$log"
    "$@" >>"$log" 2>&1 && return 0
    echo "demo: $message failed; last lines of $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
}

# Prints its own line when it installs anything.
INSTALL_DEPS_LOG=$log scripts/install-deps.sh base ||
    { echo "demo: installing packages failed; full output in $log" >&2; exit 1; }
step "configuring (build/default)" cmake --preset default -DCAMDORVEL_BUILD_TESTS=OFF
step "building camdorvel" cmake --build --preset default --target camdorvel -j"$(nproc)"

camdorvel=build/default/tools/camdorvel
echo "+ camdorvel report 927009035 --cam 1 --ic sensor_a --detail 'errno -5'" >&2
"$camdorvel" report 927009035 --cam 1 --ic sensor_a --detail "errno -5"
echo "+ camdorvel monitor 907400028 ae_stats luma_overflow" >&2
"$camdorvel" monitor 907400028 ae_stats luma_overflow
echo "demo: done; the command is $camdorvel (try '$camdorvel --help')" >&2
