#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite as an ordinary account (nobody), as a contributor
# without root runs it: the tracked sources copied where nobody may read
# them, built and tested there by nobody; the cases that need root skip.
#
# usage: sudo tests/run-as-nobody.sh
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root, to become nobody" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$copy" "$scratch"' EXIT
chmod 755 "$copy"
git -C "$here" ls-files -z | (cd "$here" && xargs -0 cp --parents -t "$copy")
chown -R 65534:65534 "$copy" "$scratch"
account=(env HOME="$copy")
namespace=()
# With ccache as the compiler's launcher (as .ci/run has it), nobody takes
# what root's builds compiled alike from root's cache, seen read-only in a
# mount namespace of its own, and writes nothing to it; its paths count
# from the copy, as root's from its checkout. Without a namespace, ccache
# keeps to a cache of nobody's own, thrown away with the copy.
if [ "${CMAKE_CXX_COMPILER_LAUNCHER:-}" = ccache ]; then
  account+=(CCACHE_BASEDIR="$copy" CCACHE_NOHASHDIR=1 CCACHE_TEMPDIR="$scratch/tmp")
  cache=$(ccache -k cache_dir)
  if [ -d "$cache" ] && unshare --mount true 2>/dev/null; then
    mkdir "$scratch/root-cache"
    namespace=(unshare --mount sh -c 'mount --bind -o ro "$1" "$2" && shift 2 && exec "$@"'
      sh "$cache" "$scratch/root-cache")
    account+=(CCACHE_DIR="$scratch/root-cache" CCACHE_READONLY=1 CCACHE_NOSTATS=1)
  else
    account+=(CCACHE_DIR="$scratch/cache")
  fi
fi
"${namespace[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
  "${account[@]}" bash -c 'cd "$1" &&
    cmake --preset default -DPRIORITY_TRACE_BENCH=OFF >/dev/null &&
    cmake --build --preset default &&
    ctest --preset default' bash "$copy"
