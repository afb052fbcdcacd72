#!/bin/sh
# SPDX-License-Identifier: MIT
# The checks that depend on the kernel's scheduler, as one report on standard
# output: blocks from "@@ begin NAME" to "@@ end status=N", read by
# evaluate.py. Runs the same natively and as a guest's first process (busybox
# sh), always on processor 0.
#
# Needs PROGRAM, PLOT (trace-plot), LEVELS (priority-levels), PLATFORM_TESTS
# (with the level-probe it runs) and RUNS (runs per configuration) in the
# environment, and root; with LAB (priority-lab) and three processors or
# more, also the lab's runs on two; with CHECKS=placement, those alone. With
# IDLE_BESIDE (bench/idle-beside), the idle level beside a busy loop; with
# CHECKS=idle-beside, that alone.
set -u
ordinary="prlimit --nice=0 setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --"
work=$(mktemp -d)

echo "@@ kernel $(uname -r) processors $(nproc)"

begin() { echo "@@ begin $1"; }
end() { echo "@@ end status=$1"; }

# NAME and how the program is started; the levels the kernel then holds and
# their shares by weight, and RUNS one-processor reports summed up as a table
# beside the prediction of those shares.
ordering() {
  name=$1
  shift
  begin "levels $name"
  "$@" taskset -c 0 "$LEVELS" --tsv >"$work/$name.tsv" 2>"$work/$name.err"
  levels=$?
  cat "$work/$name.tsv" "$work/$name.err"
  end $levels
  # The model's prediction is trace-plot's, from the levels as read back.
  model=""
  [ "$levels" -eq 0 ] && model="--model $work/$name.tsv"
  status=0
  run=1
  while [ "$run" -le "$RUNS" ]; do
    start=$(date +%s)
    "$@" taskset -c 0 "$PROGRAM" >"$work/$name.$run.txt" || status=$?
    echo "@@ run $name $run: $(($(date +%s) - start)) s"
    run=$((run + 1))
  done
  begin "ordering $name"
  # shellcheck disable=SC2086 # the option and its file, or nothing
  [ "$status" -eq 0 ] && "$PLOT" --summary --tsv $model "$work/$name".*.txt 2>&1
  end $((status + $?))
  rm -f "$work/$name".*.txt "$work/$name.tsv" "$work/$name.err"
}

# Where the balancer puts the levels on two processors, and whether on each
# processor the weights held: the lab's runs with its sampler on a third,
# each level's processor time beside the placement model's; and on one, how
# closely the tallies follow the processor time.
placement() {
  begin "placement"
  "$LAB" -n "$RUNS" --processors 1,2 --nice 0 --program "$PROGRAM" \
    --levels "$LEVELS" -o "$work/lab" >"$work/lab.out" 2>&1 &&
    cat "$work/lab/runs.tsv"
  status=$?
  [ "$status" -eq 0 ] || tail -n 5 "$work/lab.out"
  end $status
  rm -rf "$work/lab" "$work/lab.out"
}

# What the idle level does to the other six against another busy program:
# a busy loop started before the threads or after them, beside the six fair
# levels alone, with a seventh thread at SCHED_IDLE, at nice 19, and at the
# layer's own IDLE level; RUNS of each, taken in turn.
idle_beside() {
  setups="first:none first:idle first:nice=19 first:level second:none second:idle second:nice=19 second:level"
  run=1
  while [ "$run" -le "$RUNS" ]; do
    for setup in $setups; do
      begin "idle-beside $setup $run"
      taskset -c 0 "$IDLE_BESIDE" --loop "${setup%%:*}" --seventh "${setup#*:}" 2>&1
      end $?
    done
    run=$((run + 1))
  done
}

if [ "${CHECKS:-all}" = idle-beside ]; then
  echo "@@ only idle-beside"
  idle_beside
  rm -rf "$work"
  echo "@@ done"
  exit 0
fi

if [ "${CHECKS:-all}" = placement ]; then
  echo "@@ only placement"
  placement
  rm -rf "$work"
  echo "@@ done"
  exit 0
fi

ordering root-nice0 nice -n 0
ordering root-nice10 nice -n 10
ordering user-nice0 $ordinary nice -n 0
ordering user-nice10 $ordinary nice -n 10

# Strict priority: the first worker created outranks the main thread and the
# others, before they exist, and keeps the processor to the end.
begin "realtime"
chrt --rr 1 taskset -c 0 "$PROGRAM" >"$work/rt.txt" && "$PLOT" --stats "$work/rt.txt" 2>&1
end $?
rm -f "$work/rt.txt"

[ -n "${LAB:-}" ] && [ "$(nproc)" -ge 3 ] && placement
[ -n "${IDLE_BESIDE:-}" ] && idle_beside

# Each level read back from the kernel, and the class of each policy and
# nice band: a suite each, so that a suite that ran nothing shows.
for suite in Scales/KernelLevels Table/KernelClass; do
  begin "table $suite"
  "$PLATFORM_TESTS" --gtest_filter="$suite.*" --gtest_brief=1 2>&1
  end $?
done

rm -rf "$work"
echo "@@ done"
