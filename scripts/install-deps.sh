#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that a build needs, when they are missing.
#   scripts/install-deps.sh GROUP...
# The groups and their packages are the table GROUP below: base (compiler,
# CMake, liblog, GoogleTest) and one group for each lane or tool that needs
# more, such as arm64 (cross toolchain, qemu-user, arm64 liblog and
# GoogleTest).
# Prints one line when it installs anything; apt's output goes to the log
# named by INSTALL_DEPS_LOG (default build/install-deps.log), appended.
set -euo pipefail

declare -A GROUP=(
    [base]="build-essential cmake pkgconf android-liblog-dev libgtest-dev file binutils"
    [bench]="libbenchmark-dev valgrind"
    [clang]="clang libclang-rt-14-dev"
    [valgrind]="valgrind"
    [arm64]="g++-aarch64-linux-gnu binutils-aarch64-linux-gnu libc6-arm64-cross qemu-user android-liblog-dev:arm64 libgtest-dev:arm64"
    [armhf]="g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf libc6-armhf-cross qemu-user android-liblog-dev:armhf libgtest-dev:armhf"
    [i686]="g++-i686-linux-gnu binutils-i686-linux-gnu libc6-i386-cross android-liblog-dev:i386 libgtest-dev:i386"
    [bionic]="clang lld llvm-14 ninja-build googletest libc++-14-dev"
    [libcxx]="clang lld libc++-14-dev libc++abi-14-dev libunwind-14-dev"
    [soong]="blueprint-tools"
    [abi]="abigail-tools"
    [tidy]="clang-tidy clang"
    [style]="clang-format"
    [charts]="gnuplot-nox"
    [peers]="libstb-dev libfmt-dev libsafec-dev"
    [insn]="qemu-user g++-aarch64-linux-gnu libc6-arm64-cross clang lld libstb-dev libfmt-dev"
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(base)

wanted=()
for group in "${groups[@]}"; do
    [ -n "${GROUP[$group]+x}" ] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
    for pkg in ${GROUP[$group]}; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            wanted+=("$pkg")
    done
done
[ ${#wanted[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: missing packages: ${wanted[*]}" >&2
    echo "install-deps: this is not a Debian system; install their equivalents by hand." >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-deps: missing packages: ${wanted[*]}" >&2
    echo "install-deps: run as root or install sudo to have them installed." >&2
    exit 1
fi

log=${INSTALL_DEPS_LOG:-$(cd "$(dirname "$0")/.." && pwd)/build/install-deps.log}
mkdir -p "$(dirname "$log")"
# run CMD...: its output into the log; on failure, where to read it.
run() {
    echo "+ $*" >>"$log"
    "$@" >>"$log" 2>&1 && return 0
    echo "install-deps: '$*' failed; last lines of $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
}

# Packages of another architecture (NAME:ARCH) need it in dpkg first.
for arch in $(printf '%s\n' "${wanted[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$arch" ||
        run "${sudo[@]}" dpkg --add-architecture "$arch"
done

echo "install-deps: installing ${#wanted[@]} packages: ${wanted[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
run "${sudo[@]}" apt-get update
run "${sudo[@]}" apt-get install -y --no-install-recommends "${wanted[@]}"
