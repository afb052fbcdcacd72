#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, as root or
# through sudo. With --ci also what CI runs besides: the Windows build and
# Wine, the kernel guests, the fuzzer, the timed benchmarks, the format check,
# and ccache, which lets CI's builds share what they compiled alike.
# usage: tests/install-packages.sh [--ci]
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec sudo sh "$0" "$@"
fi
packages="cmake make g++ libgtest-dev libbenchmark-dev libxml2-utils
  util-linux bsdutils man-db dpkg-dev file lintian strace libcap2-bin acl
  nlohmann-json3-dev libboost-math-dev chromium fonts-dejavu-core zlib1g-dev
  libssl-dev python3-jsonschema"
if [ "${1:-}" = --ci ]; then
  # Wine's 32-bit half needs the i386 packages.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # libclang-rt-dev is the sanitizer and fuzzer runtime of the release's
  # default clang: Debian builds both from one source (llvm-defaults), so the
  # two stay of one version on every release.
  packages="$packages clang-format g++-mingw-w64-i686 wine wine32:i386
    clang libclang-rt-dev hyperfine time qemu-system-x86 busybox-static cpio
    ccache"
fi
missing=""
for package in $packages; do
  dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
if [ -n "$missing" ]; then
  apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
