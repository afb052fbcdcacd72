#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scheduler checks on the kernels users run: each Debian kernel package
# named (by default 6.1 LTS and 6.12 LTS) boots in a one-processor QEMU guest
# whose first process runs checks.sh, and the last named boots once more on
# three processors for the lab's runs on two of them (its sampler on the
# third), and each once more for the idle level beside a busy loop
# (bench/idle_beside.cpp), all guests at once; evaluate.py then prints a line
# per kernel and check. Exits non-zero when any check fails.
#
# usage: tests/kernels/run-guests.sh [BUILD_DIR [RUNS [KERNEL_PACKAGE ...]]]
#        tests/kernels/run-guests.sh --native [BUILD_DIR [RUNS]]
# Needs root, qemu-system-x86, busybox-static, cpio; fetches the kernels with
# apt-get download into BUILD_DIR/kernels.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=false
if [ "${1:-}" = --native ]; then native=true; shift; fi
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
packages=("${@:3}")
[ "${#packages[@]}" -gt 0 ] || packages=(linux-image-cloud-amd64 linux-image-6.12-cloud-amd64)

export PROGRAM=$build/priority-trace PLOT=$build/tools/trace-plot/trace-plot \
  LEVELS=$build/tools/priority-levels/priority-levels PROBE=$build/tests/level-probe \
  PLATFORM_TESTS=$build/tests/platform_tests RUNS=$runs LAB=$build/priority-lab \
  IDLE_BESIDE=$build/bench/idle-beside
for binary in "$PROGRAM" "$PLOT" "$LEVELS" "$PROBE" "$PLATFORM_TESTS" "$LAB" "$IDLE_BESIDE"; do
  [ -x "$binary" ] || { echo "build $binary first" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root: the checks take real-time and other users' levels" >&2; exit 1; }
work=$build/kernels
mkdir -p "$work"

if $native; then
  # The checks run programs as nobody, who may not enter a private build
  # folder (a checkout under /root): they run copies in one anyone may.
  reachable=$(mktemp -d)
  trap 'rm -rf "$reachable"' EXIT
  chmod 755 "$reachable"
  cp "$PROGRAM" "$PLOT" "$LEVELS" "$reachable/"
  PROGRAM=$reachable/$(basename "$PROGRAM") PLOT=$reachable/$(basename "$PLOT") \
    LEVELS=$reachable/$(basename "$LEVELS") sh "$here/checks.sh" >"$work/native.log"
  python3 "$here/evaluate.py" --idle-markdown "native $(uname -r)" "$work/native.log" >"$work/idle-beside.md"
  python3 "$here/evaluate.py" --markdown "native $(uname -r)" "$work/native.log" >"$work/model-tables.md"
  python3 "$here/evaluate.py" "native $(uname -r)" "$work/native.log"
  exit
fi
for tool in qemu-system-x86_64 cpio busybox; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: qemu-system-x86 cpio busybox-static)" >&2; exit 1; }
done

# The kernel of each package, as Debian builds it, without installing it.
kernels=()
for package in "${packages[@]}"; do
  real=$(apt-cache depends "$package" | awk '/Depends: linux-image-/ { print $2; exit }')
  real=${real:-$package}
  if [ ! -f "$work/$real.vmlinuz" ]; then
    (cd "$work" && rm -rf unpacked ./*.deb && apt-get download "$real" >/dev/null &&
      dpkg-deb -x ./*.deb unpacked && cp unpacked/boot/vmlinuz-* "$real.vmlinuz" &&
      rm -rf unpacked ./*.deb)
  fi
  kernels+=("$real")
done

# One initramfs for all: busybox, the host's scheduling tools, our programs
# at the paths they were built with, and every library they load.
root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,usr/bin,etc,proc,sys,dev,tmp}
cp "$(command -v busybox)" "$root/bin/busybox"
binaries=("$PROGRAM" "$PLOT" "$LEVELS" "$PROBE" "$PLATFORM_TESTS" "$LAB" "$IDLE_BESIDE")
for tool in nice taskset chrt setpriv prlimit; do
  cp "$(command -v "$tool")" "$root/usr/bin/"
  binaries+=("$(command -v "$tool")")
done
for binary in "${binaries[@]}"; do
  mkdir -p "$root$(dirname "$binary")"
  cp -L "$binary" "$root$binary"
  for library in $(ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
done
printf 'root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"
printf 'PROGRAM=%s\nPLOT=%s\nLEVELS=%s\nPROBE=%s\nPLATFORM_TESTS=%s\nRUNS=%s\nLAB=%s\nIDLE_BESIDE=%s\n' \
  "$PROGRAM" "$PLOT" "$LEVELS" "$PROBE" "$PLATFORM_TESTS" "$runs" "$LAB" "$IDLE_BESIDE" >"$root/harness.conf"
cp "$here/checks.sh" "$root/checks.sh"
cp "$here/guest-init" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$work/initramfs.gz"

# KVM hangs or fails on the machines we have, so the guests are emulated.
# Their clock follows the instructions they execute (-icount), not the
# host's: a stall of the host then charges no guest thread for time in which
# it did no work, which would otherwise push a level out of its order.
# Only the last kernel has three processors: 6.1 did not boot so in 10
# minutes under emulation, where 6.12 takes one.
pids=()
boot() { # KERNEL PROCESSORS LOG [KERNEL_ARGUMENT]
  timeout 1800 qemu-system-x86_64 -accel tcg -icount shift=0 -m 1024 -smp "$2" -nographic -no-reboot \
    -kernel "$work/$1.vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 panic=-1 quiet ${4:-}" </dev/null >"$3" 2>&1 &
  pids+=($!)
}
for kernel in "${kernels[@]}"; do boot "$kernel" 1 "$work/$kernel.log"; done
placed=${kernels[${#kernels[@]} - 1]}
boot "$placed" 3 "$work/$placed.placement.log" priority_trace.checks=placement
# The idle level beside a loop takes as long as the other checks together:
# a guest of its own for each kernel.
for kernel in "${kernels[@]}"; do
  boot "$kernel" 1 "$work/$kernel.idle-beside.log" priority_trace.checks=idle-beside
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

status=0
pairs=()
for kernel in "${kernels[@]}"; do
  python3 "$here/evaluate.py" "$kernel" "$work/$kernel.log" || status=1
  pairs+=("$kernel" "$work/$kernel.log")
done
python3 "$here/evaluate.py" "$placed" "$work/$placed.placement.log" || status=1
idle=()
for kernel in "${kernels[@]}"; do
  python3 "$here/evaluate.py" "$kernel" "$work/$kernel.idle-beside.log" || status=1
  idle+=("$kernel" "$work/$kernel.idle-beside.log")
done
python3 "$here/evaluate.py" --markdown "${pairs[@]}" >"$work/model-tables.md"
python3 "$here/evaluate.py" --idle-markdown "${idle[@]}" >"$work/idle-beside.md"
echo "the model beside the tallies, as tables: $work/model-tables.md"
echo "the loop beside the levels, as a table: $work/idle-beside.md"
exit "$status"
