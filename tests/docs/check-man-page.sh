#!/bin/sh
# SPDX-License-Identifier: MIT
# A manual page renders, troff has nothing to warn about in it, and it names
# the project's version and the release's date.
# usage: check-man-page.sh PAGE VERSION DATE
set -u
page=$1
version=$2
date=$3
err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$err" ]; then
  echo "$page: man exited $status"
  echo "$err"
  exit 1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
  printf '%s\n' "$text" | grep -qx "$section" || { echo "$page: no $section section"; exit 1; }
done
footer=$(printf '%s\n' "$text" | tail -n 1)
case $footer in
  *"priority-trace $version "*"$date"*) ;;
  *) echo "$page: its footer does not name priority-trace $version of $date"; exit 1 ;;
esac
echo "$page: renders without warnings"
