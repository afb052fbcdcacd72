#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# priority-lab --compare of two large labs: the wall time and the most memory
# resident (/usr/bin/time -v) of the text alone and of the text with the
# figure, as one Markdown table.
#
# The labs are made from one real run of the lab (one run of priority-trace
# on one processor at nice 0): its runs.tsv's header and row, as the lab
# writes them, copied SETUPS times RUNS times (4000 and 34 by default) under
# set-up names of their own, the sampler's columns as for a run not sampled
# (4000 x 34 sampled rows would pass the 64 MiB the reader takes), each
# copy's tallies the real run's spread by a few per cent (B's shifted by 1 %, so that the tests have something to
# find), and rose_strictly and every_level_ran as those tallies say. Each
# figure is the median of ROUNDS rounds (3 by default).
#
# usage: bench/compare-many.sh [BUILD_DIR] [SETUPS] [RUNS]
set -euo pipefail
build=${1:-build}
setups=${2:-4000}
runs=${3:-34}
rounds=${ROUNDS:-3}
lab=$build/priority-lab
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 1; }
[ -x "$lab" ] && [ -x "$build/priority-trace" ] || { echo "build $lab first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$lab" -n 1 --processors 1 --nice 0 -o "$work/real" >/dev/null 2>&1 ||
  { echo "the real lab failed: $work/real" >&2; exit 1; }
python3 - "$work" "$setups" "$runs" <<'PY'
import os, random, sys
work, setups, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = open(f"{work}/real/runs.tsv").read().splitlines()
header, row = lines[0].split("\t"), lines[1].split("\t")
at = {name: i for i, name in enumerate(header)}
levels = ["IDLE", "LOWEST", "BELOW_NORMAL", "NORMAL", "ABOVE_NORMAL", "HIGHEST",
          "TIME_CRITICAL"]
base = [int(row[at[level]]) for level in levels]
# The sampler's columns as for a run not sampled: a row of a few hundred
# bytes, so that 4000 x 34 of them stay under the 64 MiB the reader takes.
for name in header[at["IDLE_cpu_share"]:]:
    row[at[name]] = "-"
row[at["sampling"]] = "not sampled"
for name, shift, seed in (("A", 1.0, 1), ("B", 1.01, 2)):
    draw = random.Random(seed)
    os.mkdir(f"{work}/{name}")
    with open(f"{work}/{name}/runs.tsv", "w") as out:
        out.write("\t".join(header) + "\n")
        for setup in range(setups):
            for run in range(1, runs + 1):
                fields = list(row)
                fields[at["setup"]] = f"p1-nice0-other-s{setup:04d}"
                fields[at["run"]] = str(run)
                fields[at["report"]] = f"reports/p1-nice0-other-s{setup:04d}-{run}.txt"
                tallies = [max(0, round(b * shift * draw.gauss(1, 0.03))) for b in base]
                for level, tally in zip(levels, tallies):
                    fields[at[level]] = str(tally)
                rising = all(a < b for a, b in zip(tallies, tallies[1:]))
                fields[at["rose_strictly"]] = "yes" if rising else "no"
                fields[at["every_level_ran"]] = "yes" if all(tallies) else "no"
                out.write("\t".join(fields) + "\n")
PY

# "SECONDS KB" of one run, from /usr/bin/time -v.
measure() {
  /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>/dev/null ||
    { echo "failed: $*" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
                for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
              /Maximum resident set size/ { k = $2 }
              END { printf "%.3f %d\n", s, k }' "$work/time"
}
median() { sort -n | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }

echo "| set-ups × runs | \`--compare A B\` | \`--compare A B -o FIGURE\` |"
echo "|---|---|---|"
rm -f "$work"/times.*
for _ in $(seq "$rounds"); do
  measure "$lab" --compare "$work/A" "$work/B" >>"$work/times.text"
  measure "$lab" --compare "$work/A" "$work/B" -o "$work/figure.svg" >>"$work/times.figure"
done
cell() { awk -v t="${1% *}" -v k="${1#* }" 'BEGIN { printf "%.2f s, %.1f MB", t, k / 1024 }'; }
echo "| $setups × $runs | $(cell "$(median <"$work/times.text")") | $(cell "$(median <"$work/times.figure")") |"
echo
echo "runs.tsv of each lab: $(du -h "$work/A/runs.tsv" | cut -f1); medians of $rounds rounds;" \
  "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)."
