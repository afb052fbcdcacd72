#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite on a busy machine: a spinner at nice 0 on every processor but
# the last one this script may use, while ctest runs each preset given
# (already configured and built) ROUNDS times. A test that needs a
# processor to itself must find the idle one, or skip saying why; none may
# fail. The spinners end with the script, whatever ends it.
#
# usage: tests/run-under-load.sh ROUNDS PRESET...
set -euo pipefail
rounds=$1
shift
cd "$(dirname "$0")/.."
mapfile -t cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
[ "${#cpus[@]}" -ge 2 ] || { echo "needs two processors or more" >&2; exit 1; }
spinners=()
stop() { [ "${#spinners[@]}" -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true; }
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for cpu in "${cpus[@]:0:${#cpus[@]}-1}"; do
  taskset -c "$cpu" nice -n 0 sh -c 'while :; do :; done' &
  spinners+=("$!")
done
echo "spinning on ${#spinners[@]} of ${#cpus[@]} processors (${cpus[-1]} left idle)"
failed=0
for round in $(seq "$rounds"); do
  for preset in "$@"; do
    echo "== round $round, $preset ($(date +%T))"
    ctest --preset "$preset" --output-on-failure || failed=$((failed + 1))
  done
done
echo "== $failed of $((rounds * $#)) suites failed ($(date +%T))"
[ "$failed" -eq 0 ]
