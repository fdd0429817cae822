#!/usr/bin/env bash
# Builds the library with the host stand-ins and runs one fault report and one
# monitor event end to end: the log lines and the services' JSON records
# appear on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base
cmake --preset default -DCAMDORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target camdorvel -j"$(nproc)" >/dev/null

camdorvel=build/default/tools/camdorvel
echo "+ camdorvel report 927009035 --cam 1 --ic sensor_a --detail 'errno -5'" >&2
"$camdorvel" report 927009035 --cam 1 --ic sensor_a --detail "errno -5"
echo "+ camdorvel monitor 907400028 ae_stats luma_overflow" >&2
"$camdorvel" monitor 907400028 ae_stats luma_overflow
