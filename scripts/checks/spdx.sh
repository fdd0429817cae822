#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a tracked source, script or build file lacks the licence line
# in its first five lines. Data (corpora, ABI dumps, JSON) and prose are out.
#   scripts/checks/spdx.sh [FILE...]   (no FILE: every tracked file)
set -euo pipefail
cd "$(dirname "$0")/../.."

wanted='SPDX-License-Identifier: Apache-2.0'

is_code() {
    case "$1" in
        fuzz/corpus/*|abi/*) return 1 ;;
        *.c|*.h|*.cpp|*.hpp|*.cc|*.in|*.cmake|*.sh|*.py|*.bp|*.map|*.supp) return 0 ;;
        CMakeLists.txt|*/CMakeLists.txt|.ci/run) return 0 ;;
    esac
    return 1
}

if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files); fi
missing=0
for file in "${files[@]}"; do
    is_code "$file" || continue
    [ -f "$file" ] || continue
    if ! head -n 5 "$file" | grep -qF "$wanted"; then
        echo "spdx: $file has no '$wanted' line" >&2
        missing=$((missing + 1))
    fi
done
if [ "$missing" -gt 0 ]; then
    echo "spdx: $missing file(s) without the licence line" >&2
    exit 1
fi
echo "spdx: every source, script and build file carries the licence line"
