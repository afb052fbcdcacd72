#!/bin/sh
# SPDX-License-Identifier: MIT
# The .zip that cpack makes of the Windows build holds the exe and how to run
# it, and the exe runs from where it unpacks.
# usage: zip-installs.sh BUILD_DIR
set -eu
build=$1
. "$(dirname "$0")/make-package.sh"
make_package "$build" ZIP
zip=$package
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$(ls -d "$work"/unpacked/*)
[ "$(ls "$folder" | tr '\n' ' ')" = "LICENSE README.txt priority-levels.exe priority-trace.exe " ] ||
  { echo "$zip holds: $(ls -R "$folder")"; exit 1; }
grep -q 'affinity 1 priority-trace.exe' "$folder/README.txt"

"$build/wine-run" "$folder/priority-trace.exe" >"$work/report.txt"
tail -c 21 "$work/report.txt" | grep -qx NORMAL_PRIORITY_CLASS
"$build/wine-run" "$folder/priority-levels.exe" --tsv | grep -q "^TIME_CRITICAL	NORMAL_PRIORITY_CLASS	15	-	strict"
echo "$(basename "$zip"): holds the programs and their README, and they run"
