#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lab's record of what else ran on its processors, against a task the
# script runs there itself: a small lab pinned to two idle processors, once
# quiet and once with a spinner on the second, and per run the other tasks'
# share runs.tsv gives beside the spinner's (its utime + stime from
# /proc/PID/stat, read every 20 ms from a processor outside the lab's, over
# the run's start and wall time), and the warnings each lab gave.
#
# usage: [SPINNER_NICE=N] bench/run-conditions.sh [BUILD_DIR] [RUNS]
#          [CPU_A,CPU_B [WATCH_CPU]]
# Without processors named, the two least busy of the script's over a
# second are taken, and the watcher goes on a third. SPINNER_NICE (0; -20
# as root) gives the spinner a greater share beside the workers.
set -euo pipefail
build=${1:-build}
runs=${2:-6}
spinner_nice=${SPINNER_NICE:-0}
lab=$build/priority-lab
[ -x "$lab" ] || { echo "build $lab first" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

work=$(mktemp -d)
spinner=""
watcher=""
finish() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  [ -n "$spinner" ] && kill "$spinner" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Each processor's busy and steal ticks, as "cpu busy steal".
ticks() { awk '$1 ~ /^cpu[0-9]+$/ { print substr($1, 4), $2 + $3 + $4 + $7 + $8, $9 }' /proc/stat; }
own=$(taskset -pc $$ | sed 's/.*: //')
if [ -n "${3:-}" ]; then
  pair=$3
  watch=${4:-}
else
  ticks >"$work/t0"; sleep 1; ticks >"$work/t1"
  chosen=$(python3 - "$own" "$work/t0" "$work/t1" <<'PY'
import sys
def cpus(text):
    out = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out
allowed = cpus(sys.argv[1])
read = lambda path: {int(c): (int(b), int(s)) for c, b, s in (l.split() for l in open(path))}
t0, t1 = read(sys.argv[2]), read(sys.argv[3])
busy = sorted((t1[c][0] - t0[c][0] + t1[c][1] - t0[c][1], c) for c in t1 if c in allowed and c in t0)
print(",".join(str(c) for _, c in sorted(busy[:2], key=lambda x: x[1])), busy[2][1] if len(busy) > 2 else "")
PY
)
  pair=${chosen% *}
  watch=${chosen#* }
fi
second=${pair#*,}
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -r), $(nproc) processors, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg); lab on cpus $pair, spinner on cpu $second," \
  "watcher on cpu ${watch:-any}; $runs runs of --processors 1,2 --nice 0;" \
  "the spinner at nice $spinner_nice"

# The spinner's utime + stime (ticks) every 20 ms, with the wall clock, from
# bash's own builtins: no process started per reading.
watch_spinner() {
  local pid=$1 line fields
  while [ -r "/proc/$pid/stat" ]; do
    read -r line <"/proc/$pid/stat" || break
    line=${line##*) }
    read -ra fields <<<"$line"
    echo "$EPOCHREALTIME $((fields[11] + fields[12]))"
    sleep 0.02
  done
}

for kind in quiet spinner; do
  if [ "$kind" = spinner ]; then
    nice -n "$spinner_nice" taskset -c "$second" sh -c 'while :; do :; done' &
    spinner=$!
    if [ -n "$watch" ]; then
      (taskset -pc "$watch" $BASHPID >/dev/null; watch_spinner "$spinner") >"$work/watch" &
    else
      watch_spinner "$spinner" >"$work/watch" &
    fi
    watcher=$!
    sleep 0.5
  fi
  taskset -c "$pair" "$lab" -n "$runs" --processors 1,2 --nice 0 -o "$work/$kind" \
    >"$work/$kind.out" 2>"$work/$kind.err" || true
  if [ "$kind" = spinner ]; then
    kill "$spinner" "$watcher" 2>/dev/null || true
    wait "$spinner" "$watcher" 2>/dev/null || true
    spinner="" watcher=""
  else
    : >"$work/watch"
  fi
  python3 - "$kind" "$work/$kind/runs.tsv" "$work/watch" "$second" "$(getconf CLK_TCK)" <<'PY'
import bisect, csv, datetime, sys
kind, runs_path, watch_path, spun, hz = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
samples = [tuple(map(float, l.split())) for l in open(watch_path) if len(l.split()) == 2]
times = [t for t, _ in samples]
def spun_at(when):
    """The spinner's ticks at a moment, between the readings around it."""
    i = bisect.bisect_left(times, when)
    if i == 0 or i == len(times):
        return None
    (t0, v0), (t1, v1) = samples[i - 1], samples[i]
    return v0 + (v1 - v0) * (when - t0) / (t1 - t0)
def cpus(text):
    out = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out
print(f"{kind}: setup                cpus   run  others%  spinner%  apart  steal%  own%")
gaps = []
for row in csv.DictReader(open(runs_path), delimiter="\t"):
    if row["others_share"] == "-":
        print(f"{kind}: {row['setup']:20} {row['cpus']:6} {row['run']:>3}  not measured: {row['conditions_fault']}")
        continue
    others = float(row["others_share"])
    start = datetime.datetime.strptime(row["started"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()
    wall = float(row["wall_s"])
    expected = "-"
    if kind == "quiet" or spun not in cpus(row["cpus"]):
        expected = 0.0
    else:
        a, b = spun_at(start), spun_at(start + wall)
        if a is not None and b is not None:
            expected = 100 * (b - a) / hz / (wall * int(row["processors"]))
    apart = "-" if expected == "-" else f"{others - expected:+.1f}"
    if apart != "-":
        gaps.append(abs(others - expected))
    shown = expected if expected == "-" else f"{expected:.1f}"
    print(f"{kind}: {row['setup']:20} {row['cpus']:6} {row['run']:>3}  {others:7.1f}  {shown:>8}  "
          f"{apart:>5}  {float(row['steal_share']):6.1f}  {float(row['own_share']):5.1f}")
if gaps:
    print(f"{kind}: greatest distance {max(gaps):.1f} points over {len(gaps)} runs")
PY
  # Every warning is printed under the table; those told before the runs
  # too, on standard error.
  before=$(sed -n 's/^priority-lab: warning (\([a-z]*\)).*/\1/p' "$work/$kind.err" | paste -sd, -)
  echo "$kind: warnings (told before the runs: ${before:-none}):"
  sed -n '/^warning (/,$p' "$work/$kind.out" >"$work/$kind.warnings"
  if [ -s "$work/$kind.warnings" ]; then sed "s/^/$kind:   /" "$work/$kind.warnings"; else echo "$kind:   none"; fi
done
