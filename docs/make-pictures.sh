#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures of docs/, made by the programs they show: a lab of six runs
# on one and on two processors (pin it to idle processors: taskset -c LIST
# docs/make-pictures.sh), its page as a screenshot 1400 and 420
# pixels wide and its figure of the two-processor set-up; and trace-plot's
# --summary figure of twenty one-processor runs beside the weights' model.
# Needs chromium (Debian: chromium); runs for about a minute.
#
# usage: docs/make-pictures.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
docs=$(cd "$(dirname "$0")" && pwd)
lab=$build/priority-lab
plot=$build/tools/trace-plot/trace-plot
levels=$build/priority-levels
for program in "$lab" "$plot" "$levels" "$build/priority-trace"; do
  [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done
command -v chromium >/dev/null || { echo "needs chromium" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -r)," \
  "$(getconf _NPROCESSORS_ONLN) processors online, this script on" \
  "$(taskset -pc $$ | sed 's/.*: //'), load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

"$lab" -n 6 --processors 1,2 --nice 0 -o "$work/lab" >"$work/lab.out"
cp "$work/lab/summary-p2-nice0-other-root.svg" "$docs/lab-setup-two-processors.svg"

# Twenty runs on the first processor this script may use.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
for run in $(seq 20); do
  taskset -c "$cpu" "$build/priority-trace" >"$work/run$run.txt"
done
"$levels" --tsv >"$work/levels.tsv"
"$plot" --summary --model "$work/levels.tsv" -o "$docs/summary-of-runs.svg" \
  "$work"/run*.txt

# A screenshot at each width: Chromium headless, a profile of its own, and
# no sandbox only where it cannot start one (as root).
shot() {
  local size=$1 out=$2 url=$3 sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  chromium --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update \
    --disable-sync --user-data-dir="$(mktemp -d -p "$work")" \
    "${sandbox[@]}" --hide-scrollbars --window-size="$size" \
    --screenshot="$out" "$url" 2>/dev/null >/dev/null
}
shot 1400,1800 "$docs/priority-lab-page.png" "file://$work/lab/index.html"
shot 420,2400 "$docs/priority-lab-page-420.png" "file://$work/lab/index.html"
ls -l "$docs"/priority-lab-page*.png "$docs/summary-of-runs.svg" \
  "$docs/lab-setup-two-processors.svg"
