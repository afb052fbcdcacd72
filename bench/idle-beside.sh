#!/bin/sh
# SPDX-License-Identifier: MIT
# What the idle level does to the other six against another busy program:
# bench/idle_beside.cpp on one quiet processor, beside a busy loop started
# before the threads (first) or after them (second), with no seventh thread,
# with one at SCHED_IDLE, with the layer's own IDLE level, and with one at
# nice 19; RUNS runs of each, one set-up after another in turn. Prints each
# run's loop share beside the hierarchical model's, over the whole run and
# while all the threads ran (until the log was full), how long the run went
# on after that, and per set-up the median, least and greatest; with how
# busy the machine was. Needs root for
# the levels above nice 0 (as an ordinary account the layer shifts the scale
# down, and the model follows what the kernel holds).
#
# usage: bench/idle-beside.sh [BUILD_DIR [RUNS [PROCESSOR [SET-UP ...]]]]
#   a SET-UP is LOOP:SEVENTH[:nolock], e.g. first:idle or first:idle:nolock
#   (without the run log's lock); by default the eight with the lock
set -eu
build=${1:-build}
runs=${2:-15}
program=$build/bench/idle-beside
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
cpu=${3:-}
if [ $# -ge 4 ]; then
  shift 3
  setups=$*
else
  setups="first:none first:idle first:level first:nice=19 second:none second:idle second:level second:nice=19"
fi

# Each processor's idle part of a second, the idlest first.
idlest() {
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  printf '%s\n' "$a" | while read -r name user nice system idle iowait rest; do
    line=$(printf '%s\n' "$b" | grep "^$name ")
    # shellcheck disable=SC2086 # the line's fields, split on purpose
    set -- $line
    total1=$((user + nice + system + idle + iowait))
    total2=$(($2 + $3 + $4 + $5 + $6))
    idle2=$(($5 + $6))
    spent=$((total2 - total1))
    [ "$spent" -gt 0 ] || spent=1
    echo "${name#cpu}:$((100 * (idle2 - idle - iowait) / spent))%"
  done | sort -t: -k2 -n -r
}

if [ -z "$cpu" ]; then
  cpu=$(idlest | head -n 1 | cut -d: -f1)
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "# kernel $(uname -r), processor $cpu, autogroup $(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null || echo ?), $(id -un)"
echo "# before: load average $(cut -d' ' -f1-3 /proc/loadavg); idle per processor over a second: $(idlest | tr '\n' ' ')"
stat_before=$(grep "^cpu$cpu " /proc/stat)
printf 'set-up\trun\tloop_share\tloop_model\tprogram_share\tloop_turn_ms\twall_s\town_s\twhile_all\tend_s\n'
run=1
while [ "$run" -le "$runs" ]; do
  for setup in $setups; do
    loop=${setup%%:*}
    seventh=${setup#*:}
    lock=
    case $seventh in *:nolock) seventh=${seventh%:nolock} lock=--no-lock ;; esac
    # shellcheck disable=SC2086 # the option or nothing
    taskset -c "$cpu" "$program" --loop "$loop" --seventh "$seventh" $lock >"$out"
    awk -v setup="$setup" -v run="$run" -F '\t' '
      $1 == "loop" { share = $7; model = $8; turn = $6 }
      $1 == "loop_life_s" { own += $2 }
      $1 == "program" { program = $7 }
      $1 == "program_life_s" { own += $2 }
      $1 == "wall_s" { wall = $2 }
      $1 == "while_all" { during = $2 }
      $1 == "end_s" { after = $2 }
      END { printf "%s\t%d\t%s\t%s\t%s\t%s\t%s\t%.4f\t%s\t%s\n", setup, run, share, model, program, turn, wall, own, during, after }' "$out"
  done
  run=$((run + 1))
done | tee "$out.runs"
stat_after=$(grep "^cpu$cpu " /proc/stat)
echo "# after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The processor's steal over the runs, and what others took of it: its busy
# time less the runs' own (the program's threads and the loop), in per cent
# of its time.
own=$(awk -F '\t' '{ s += $8 } END { print s + 0 }' "$out.runs")
tick=$(getconf CLK_TCK)
echo "$stat_before
$stat_after" | awk -v own="$own" -v tick="$tick" '{ t = 0; for (k = 2; k <= 9; k++) t += $k
    busy[NR] = $2 + $3 + $4 + $7 + $8; s[NR] = $9; all[NR] = t }
  END { span = all[2] - all[1]; if (span <= 0) exit
    printf "# processor %s over the runs: steal %.1f %%, others %.1f %% of its time (its busy time less the runs\x27 own %.1f s)\n",
      substr($1, 4), 100 * (s[2] - s[1]) / span, 100 * ((busy[2] - busy[1]) / tick - own) / (span / tick), own }'
echo "# per set-up: runs, the loop's share median (least-greatest) over the whole run and while all ran, the model's, the program's, the run's time after the log was full"
# The median, least and greatest of numbers, one a line.
spread() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit
    printf "%.1f (%.1f-%.1f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
spread3() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit
    printf "%.3f (%.3f-%.3f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
for setup in $setups; do
  column() { awk -F '\t' -v setup="$setup" -v k="$1" '$1 == setup { print $k }' "$out.runs"; }
  count=$(column 2 | wc -l)
  [ "$count" -gt 0 ] || continue
  # In how many runs a column was within 2 points of the model.
  near() { column "$1" | awk -v model="$(column 4 | head -n 1)" '{ d = $1 - model; n += (d < 0 ? -d : d) <= 2 } END { print n + 0 }'; }
  printf '%-20s %2d runs  loop %s %% (within 2 points of the model in %d), while all ran %s %% (in %d)  model %s %%  program %s %%  after the log was full %s s  loop turn %s ms\n' \
    "$setup" "$count" "$(column 3 | spread)" "$(near 3)" "$(column 9 | spread)" "$(near 9)" "$(column 4 | head -n 1)" \
    "$(column 5 | spread)" "$(column 10 | awk '{ printf "%.3f\n", $1 }' | spread3)" "$(column 6 | spread)"
done
rm -f "$out.runs"
