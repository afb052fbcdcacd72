#!/bin/sh
# SPDX-License-Identifier: MIT
# The program's levels against busy programs beside it, measured by the lab
# and set beside the hierarchical model: one processor (the idlest two of
# the machine, the lab's sampler on the second), RUNS runs of each set-up,
# beside 1 and 4 busy programs in the lab's session and in sessions of their
# own, with autogroup on and off (root only; as another account the setting
# found), as the lab's account and, as root, as nobody too. Prints per
# set-up, while all seven levels ran, in how many runs the model held within
# 1 point for each fair level, each busy program and the program as a
# whole, and the medians; the same with the shares taken among the program
# and its busy programs alone, which leaves out what other tasks of the
# machine took from the processor; and beside them the whole run's medians
# and the end wait.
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

picked=$(idlest | head -n 2)
cpus=$(printf '%s\n' "$picked" | cut -d: -f1 | sort -n | paste -sd, -)
idle=$(printf '%s\n' "$picked" | sed 's/^\([0-9]*\):\(.*\)/cpu \1 \2 % idle/' | paste -sd, -)
more=""
if [ "$(id -u)" = 0 ]; then
  more="--user nobody"
  [ "$autogroup" = - ] || more="$more --autogroup $autogroup"
fi
echo "# kernel $(uname -r), processors $cpus ($idle over the second before)," \
  "autogroup found" \
  "$(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null || echo -)," \
  "$(id -un), load $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2086
taskset -c "$cpus" "$lab" -n "$runs" -o "$out" --processors 1 --nice 0 \
  --beside "$beside" $more >"$out.txt" 2>"$out.err" || true
sed -n '/^shares of the set-up/,$p' "$out.txt"

# Per set-up, while all seven levels ran (the lab's all_ran_* columns):
# the medians of the program's and the busy programs' share, the model's
# beside them, and in how many runs the model held within 1 point for the
# program as a whole and for each fair level (IDLE aside) and busy program
# at once ("each"), of the processor and among the program and its busy
# programs alone ("among", which leaves out what other tasks took); then
# the whole run's medians and the end wait (from the first level's end to
# the last's) with the busy programs' share in it.
awk -F'\t' '
function median(list,    n, v, i, j, t) {
  n = split(list, v, " ")
  for (i = 2; i <= n; i++) {
    t = v[i] + 0
    for (j = i - 1; j >= 1 && v[j] + 0 > t; j--) v[j + 1] = v[j]
    v[j + 1] = t
  }
  if (n == 0) return -1
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
$(at["fault"]) != "-" || $(at["program_model_share"]) == "-" || $(at["all_ran_program_share"]) == "-" { next }
{
  s = $(at["setup"]); n[s]++
  p = $(at["all_ran_program_share"]); pm = $(at["program_model_share"])
  b = $(at["all_ran_beside_share"]); bm = $(at["beside_model_share"])
  P[s] = P[s] " " p; PM[s] = PM[s] " " pm; B[s] = B[s] " " b; BM[s] = BM[s] " " bm
  W[s] = W[s] " " $(at["program_share"]); WB[s] = WB[s] " " $(at["beside_share"])
  E[s] = E[s] " " $(at["end_wait_s"])
  if ($(at["end_wait_beside_share"]) != "-") EB[s] = EB[s] " " $(at["end_wait_beside_share"])
  if (p - pm <= 1 && pm - p <= 1) prog[s]++
  both = p + b
  split($(at["all_ran_levels_share"]), lv, ","); split($(at["levels_model_share"]), lm, ",")
  ok = 1; oka = 1
  for (k = 2; k <= 7; k++) {
    d = lv[k] - lm[k]; if (d > 1 || d < -1) ok = 0
    d = 100 * lv[k] / both - lm[k]; if (d > 1 || d < -1) oka = 0
  }
  split($(at["all_ran_beside_shares"]), bv, ","); split($(at["beside_model_shares"]), bmm, ",")
  for (k in bv) {
    d = bv[k] - bmm[k]; if (d > 1 || d < -1) ok = 0
    d = 100 * bv[k] / both - bmm[k]; if (d > 1 || d < -1) oka = 0
  }
  each[s] += ok; eachAmong[s] += oka
  others[s] += 100 - both
  if (!(s in order)) { order[s] = ++count; name[count] = s }
}
END {
  printf "%-44s %4s %15s %15s %5s %5s %5s %6s %6s %6s %6s %6s\n", "set-up (all seven ran)", "runs", "program (model)", "busy (model)", "prog", "each", "among", "others", "whole", "busy", "end s", "busy"
  for (i = 1; i <= count; i++) {
    s = name[i]
    printf "%-44s %4d %6.2f (%6.2f) %6.2f (%6.2f) %5d %5d %5d %5.1f%% %6.2f %6.2f %6.3f %6.2f\n", s, n[s], median(P[s]), median(PM[s]), median(B[s]), median(BM[s]), prog[s], each[s], eachAmong[s], others[s] / n[s], median(W[s]), median(WB[s]), median(E[s]), median(EB[s])
  }
}' "$out/runs.tsv"
echo "# the lab's folder: $out (its output in $out.txt)"
