#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library, the host stand-ins and the whole test suite with GCC and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base
cmake --preset default -DCAMDORVEL_BUILD_TESTS=ON
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"
