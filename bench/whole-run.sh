#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole runs of priority-trace beside the mandated work alone (the same 65541
# slices on seven threads, no lock, no log, no output), on one processor and
# on seven, as ratios. Runs alternate in rounds so that drift in the machine's
# speed falls on both sides alike.
#
# usage: bench/whole-run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-10}
program=$build/priority-trace
alone=$build/bench/priority-trace-work-alone
for tool in hyperfine python3 taskset; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$program" ] && [ -x "$alone" ] || { echo "build $program and $alone first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seven=$(( $(nproc) < 7 ? $(nproc) : 7 ))
for cpus in 0 "0-$((seven - 1))"; do
  for round in $(seq "$rounds"); do
    first="taskset -c $cpus $program" second="taskset -c $cpus $alone"
    # Every other round the other goes first.
    [ $((round % 2)) -eq 0 ] && { tmp=$first; first=$second; second=$tmp; }
    hyperfine -N --runs 2 --warmup 1 --style none --export-json "$work/$cpus.$round.json" \
      "$first" "$second" >/dev/null
  done
done

python3 - "$work" "$rounds" "$seven" "$program" <<'PY'
import json, statistics, sys
work, rounds, seven, program = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
for cpus, label in (("0", "1 processor"), (f"0-{seven - 1}", f"{seven} processors")):
    ratios, runs, alones = [], [], []
    for r in range(1, rounds + 1):
        results = json.load(open(f"{work}/{cpus}.{r}.json"))["results"]
        times = {x["command"].endswith(program): statistics.mean(x["times"])
                 for x in results}
        run, alone = times[True], times[False]
        runs.append(run); alones.append(alone); ratios.append(run / alone)
    print(f"{label:>13}: run {statistics.median(runs):.3f} s, work alone "
          f"{statistics.median(alones):.3f} s, ratio {statistics.median(ratios):.3f} "
          f"(mean {statistics.mean(ratios):.3f} ± "
          f"{statistics.stdev(ratios) if len(ratios) > 1 else 0:.3f}, "
          f"range {min(ratios):.3f} … {max(ratios):.3f}, {rounds} rounds)")
PY
