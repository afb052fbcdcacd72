#!/bin/sh
# SPDX-License-Identifier: MIT
# The program's levels against busy programs beside it, measured by the lab
# and set beside the hierarchical model: one processor (the idlest two of
# the machine, the lab's sampler on the second), RUNS runs of each set-up,
# beside 1 and 4 busy programs in the lab's session and in sessions of their
# own, with autogroup on and off (root only; as another account the setting
# found), as the lab's account and, as root, as nobody too. Prints per
# set-up in how many runs the model held within 1 point for each fair level,
# each busy program and the program as a whole, and the medians; then the
# same with the shares taken among the program and its busy programs only,
# which leaves out what other tasks of the machine took from the processor.
#
# usage: bench/beside.sh [BUILD_DIR [RUNS [OUT_DIR [BESIDE [AUTOGROUP]]]]]
#   BESIDE: --beside's list (default 1,4,1@session,4@session)
#   AUTOGROUP: --autogroup's list as root (default on,off; "-": as found).
#   The setting is the whole machine's while the lab runs: other programs
#   started meanwhile are grouped by it too.
set -eu
build=${1:-build}
runs=${2:-15}
out=${3:-beside-$(date -u +%Y%m%d-%H%M%S)}
beside=${4:-1,4,1@session,4@session}
autogroup=${5:-on,off}
lab=$build/priority-lab
[ -x "$lab" ] || { echo "build $lab first" >&2; exit 1; }

# Each processor's idle part of a second, the idlest first.
idlest() {
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  printf '%s\n' "$a" | while read -r name user nice system idle iowait rest; do
    line=$(printf '%s\n' "$b" | grep "^$name ")
    set -- $line
    total1=$((user + nice + system + idle + iowait))
    total2=$(($2 + $3 + $4 + $5 + $6))
    spent=$((total2 - total1))
    [ "$spent" -gt 0 ] || spent=1
    echo "${name#cpu}:$((100 * ($5 - idle) / spent))"
  done | sort -t: -k2 -n -r
}

cpus=$(idlest | head -n 2 | cut -d: -f1 | sort -n | paste -sd, -)
more=""
if [ "$(id -u)" = 0 ]; then
  more="--user nobody"
  [ "$autogroup" = - ] || more="$more --autogroup $autogroup"
fi
echo "# kernel $(uname -r), processors $cpus, autogroup found" \
  "$(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null || echo -)," \
  "$(id -un), load $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2086
taskset -c "$cpus" "$lab" -n "$runs" -o "$out" --processors 1 --nice 0 \
  --beside "$beside" $more >"$out.txt" 2>"$out.err" || true
sed -n '/^shares of the set-up/,$p' "$out.txt"

# Per set-up: runs in which the model held within 1 point, for the program
# as a whole and for each fair level and busy program at once ("each"),
# each fair level (IDLE aside) and each busy program; measured of the
# processors, and among the program and its busy programs.
awk -F'\t' '
NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
$(at["fault"]) != "-" || $(at["program_model_share"]) == "-" { next }
{
  s = $(at["setup"]); n[s]++
  p = $(at["program_share"]); pm = $(at["program_model_share"])
  b = $(at["beside_share"]); bm = $(at["beside_model_share"])
  if (p - pm <= 1 && pm - p <= 1) prog[s]++
  # Among the program and its busy programs: what others took left out.
  both = p + b
  if (both > 0 && (100 * p / both - pm <= 1) && (pm - 100 * p / both <= 1)) among[s]++
  split($(at["levels_share"]), lv, ","); split($(at["levels_model_share"]), lm, ",")
  ok = 1; oka = 1
  for (k = 2; k <= 7; k++) {
    d = lv[k] - lm[k]; if (d > 1 || d < -1) ok = 0
    d = 100 * lv[k] / both - lm[k]; if (d > 1 || d < -1) oka = 0
  }
  split($(at["beside_shares"]), bv, ","); split($(at["beside_model_shares"]), bmm, ",")
  for (k in bv) {
    d = bv[k] - bmm[k]; if (d > 1 || d < -1) ok = 0
    d = 100 * bv[k] / both - bmm[k]; if (d > 1 || d < -1) oka = 0
  }
  each[s] += ok; eachAmong[s] += oka
  others[s] += 100 - both
  if (!(s in order)) { order[s] = ++count; name[count] = s }
}
END {
  printf "%-52s %4s %9s %9s %9s %9s %7s\n", "set-up", "runs", "program", "each", "among:pr", "among:all", "others"
  for (i = 1; i <= count; i++) {
    s = name[i]
    printf "%-52s %4d %4d/%-4d %4d/%-4d %4d/%-4d %4d/%-4d %6.1f%%\n", s, n[s], prog[s], n[s], each[s], n[s], among[s], n[s], eachAmong[s], n[s], others[s] / n[s]
  }
}' "$out/runs.tsv"
echo "# the lab's folder: $out (its output in $out.txt)"
