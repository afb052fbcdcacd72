#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# trace-plot over many reports: for each count, the wall time and the most
# memory resident of each mode beside `wc -l` over the same files, as one
# Markdown table. The reports are symbolic links to one real report: reading
# costs the same for any run. Each figure is the best of RUNS runs.
#
# usage: bench/many-reports.sh [BUILD_DIR] [COUNT ...]
#   (counts 10 100 1000 10000 by default; RUNS=3 in the environment)
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(10 100 1000 10000)
runs=${RUNS:-3}
program=$build/priority-trace
plot=$build/tools/trace-plot/trace-plot
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 1; }
[ -x "$program" ] && [ -x "$plot" ] || { echo "build $program and $plot first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" >"$work/report.txt"

# "SECONDS KB" of the best of the runs of a command, its output to a file:
# the wall time to the millisecond, the most resident from /usr/bin/time.
measure() {
  local best="" line start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >"$work/out" 2>/dev/null ||
      { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    line="$(awk -v n=$((end - start)) 'BEGIN { printf "%.3f", n / 1e9 }') $(cat "$work/time")"
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  rm -f "$work/out" "$work/picture.svg"
  echo "$best"
}

# "0.54 s, 2 MB (1.0)": time, resident size, and the time over wc -l's.
cell() {
  awk -v t="${1% *}" -v k="${1#* }" -v w="$2" \
    'BEGIN { printf "%.3f s, %.1f MB (%.1f)", t, k / 1024, (w > 0 ? t / w : 0) }'
}

echo "| reports | \`wc -l\` | \`--summary\` | \`--summary --tsv\` | \`--summary -o\` | \`--stats\` | picture (\`-o\`) |"
echo "|---|---|---|---|---|---|---|"
for count in "${counts[@]}"; do
  mkdir -p "$work/$count"
  for i in $(seq "$count"); do ln -s ../report.txt "$work/$count/run$i.txt"; done
  files=("$work/$count"/run*.txt)
  wc=$(measure wc -l "${files[@]}")
  row="| $count | $(cell "$wc" "${wc% *}")"
  for mode in "--summary" "--summary --tsv" "--summary -o $work/picture.svg" \
    "--stats" "-o $work/picture.svg"; do
    # shellcheck disable=SC2086 # the mode's words are its options
    row+=" | $(cell "$(measure "$plot" $mode "${files[@]}")" "${wc% *}")"
  done
  echo "$row |"
  rm -rf "${work:?}/$count"
done
