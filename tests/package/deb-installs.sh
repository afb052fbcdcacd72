#!/bin/sh
# SPDX-License-Identifier: MIT
# The .deb that cpack makes holds every program and its manual page, and
# the programs run from where it unpacks.
# usage: deb-installs.sh BUILD_DIR
set -eu
build=$1
. "$(dirname "$0")/make-package.sh"
make_package "$build" DEB
deb=$package
dpkg-deb -f "$deb" Package | grep -qx priority-trace
dpkg-deb -f "$deb" Depends | grep -q libc6
dpkg -x "$deb" "$work/root"
for file in usr/bin/priority-trace usr/bin/priority-levels usr/bin/trace-plot \
            usr/bin/priority-lab \
            usr/share/man/man1/priority-trace.1.gz usr/share/man/man1/priority-levels.1.gz \
            usr/share/man/man1/trace-plot.1.gz usr/share/man/man1/priority-lab.1.gz \
            usr/share/doc/priority-trace/copyright usr/share/doc/priority-trace/changelog.gz; do
  [ -f "$work/root/$file" ] || { echo "$deb has no $file"; exit 1; }
done

"$work/root/usr/bin/priority-trace" >"$work/report.txt"
"$work/root/usr/bin/priority-levels" --tsv >"$work/levels.tsv"
"$work/root/usr/bin/trace-plot" --summary --model "$work/levels.tsv" "$work/report.txt" >"$work/summary.txt"
grep -q '^1 reports; ' "$work/summary.txt" || { cat "$work/summary.txt"; exit 1; }
grep -Eq ' predicted +deviation$' "$work/summary.txt" || { cat "$work/summary.txt"; exit 1; }
tail -c 21 "$work/report.txt" | grep -qx NORMAL_PRIORITY_CLASS
man -l "$work/root/usr/share/man/man1/trace-plot.1.gz" 2>/dev/null | grep -q -- '--summary'
# priority-lab finds the installed programs beside it.
"$work/root/usr/bin/priority-lab" -n 1 --processors 1 --nice 10 -o "$work/lab" >"$work/lab.txt"
# A set-up's name too long for its column (nobody's) has a line of its own.
tr '\n' ' ' <"$work/lab.txt" | grep -q 'p1-nice10-[^ ]* *1/0  [01]/1 [0-9]*-[0-9]*% *[0-9]' ||
  { cat "$work/lab.txt"; exit 1; }
[ "$(wc -l <"$work/lab/summary.tsv")" -eq 2 ] || { cat "$work/lab/summary.tsv"; exit 1; }
[ "$(wc -l <"$work/lab/runs.tsv")" -eq 2 ] || { cat "$work/lab/runs.tsv"; exit 1; }
echo "$(basename "$deb"): installs, runs, and reads its own report"
