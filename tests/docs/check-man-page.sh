#!/bin/sh
# A manual page renders, and troff has nothing to warn about in it.
# usage: check-man-page.sh PAGE
set -u
page=$1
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
echo "$page: renders without warnings"
