#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What each priority-lab --keep leaves: one real lab per keep (RUNS runs, 2
# by default, of processors 1, 2 and all of the lab's own at nice 0), and per
# keep the bytes of its folder and of its reports (the files' own sizes, as
# du --apparent-size --bytes counts), the bytes of the largest report, the
# lab's wall time, and the wall time of trace-plot --summary reading its
# reports back, as one Markdown table. The runs differ from lab to lab, so
# the sizes are of like runs, not of the same ones.
#
# usage: bench/keep-sizes.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-2}
lab=$build/priority-lab
plot=$build/tools/trace-plot/trace-plot
[ -x "$lab" ] && [ -x "$plot" ] || { echo "build $lab and $plot first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN {printf "%.2f", b - a}'; }
bytes() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }
largest() {
  local most
  most=$(find "$1" -type f -name '*.txt*' -printf '%s\n' | sort -n | tail -n 1)
  echo "${most:--}"
}

echo "| keep | folder bytes | reports bytes | largest report | lab s | trace-plot --summary s |"
echo "|---|---:|---:|---:|---:|---:|"
for keep in all gz tally; do
  dir=$work/$keep
  start=$(seconds)
  "$lab" -n "$runs" --processors 1,2,all --nice 0 --keep "$keep" -o "$dir" >/dev/null 2>&1 ||
    { echo "the lab --keep $keep failed: see $dir" >&2; trap - EXIT; exit 1; }
  lab_s=$(since "$start")
  read_s=-
  if [ "$keep" != tally ]; then
    read_start=$(seconds)
    "$plot" --summary "$dir/reports" >/dev/null
    read_s=$(since "$read_start")
  fi
  echo "| $keep | $(bytes "$dir") | $(bytes "$dir/reports") | $(largest "$dir/reports") | $lab_s | $read_s |"
done
