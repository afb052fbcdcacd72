#!/bin/sh
# SPDX-License-Identifier: MIT
# The configure-time check of the release's facts passes the project's own
# changelog and stops on each kind of disagreement, saying which.
# usage: release-facts.sh SOURCE_DIR VERSION
set -u
source=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# CMake wraps its messages: read as one line, one space between words.
check() {
  out=$(cmake -DCHANGELOG="$1" -DVERSION="$version" -P "$source/cmake/Release.cmake" 2>&1)
  status=$?
  printf '%s' "$out" | tr '\n' ' ' | tr -s ' '
  return $status
}
out=$(check "$source/CHANGELOG.md") || { echo "the project's own changelog is refused: $out"; exit 1; }
# NAME, the changelog's text, and what the refusal must say.
refused() {
  printf '%s\n' "$2" >"$work/$1.md"
  if out=$(check "$work/$1.md"); then
    echo "$1: accepted"; exit 1
  fi
  case $out in
    *"$3"*) ;;
    *) echo "$1: refused, but not for \"$3\": $out"; exit 1 ;;
  esac
}
refused other-version "# Changelog

## 0.0.1 (2026-01-02)

- x" "the newest entry is 0.0.1, but project() says $version"
refused same-date "## $version (2026-01-02)
## 0.0.1 (2026-01-02)" "0.0.1 of 2026-01-02 00:00 is not older than the entry above it (2026-01-02 00:00)"
refused same-day-earlier-time "## $version (2026-01-02 09:00)
## 0.0.1 (2026-01-02 10:30)" "0.0.1 of 2026-01-02 10:30 is not older than the entry above it (2026-01-02 09:00)"
refused older-above "## $version (2026-01-01)
## 0.0.1 (2026-01-02)" "0.0.1 of 2026-01-02 00:00 is not older"
refused no-date "## $version" "\"## $version\" is not \"## VERSION (YYYY-MM-DD)\""
refused bad-old-heading "## $version (2026-01-02)
## 0.0.1 (Jan 1)" "\"## 0.0.1 (Jan 1)\" is not"
refused no-entry "# Changelog" "no entry"
# Two releases of one day, told apart by their times.
printf '## %s (2026-01-02 16:30)\n## 0.0.1 (2026-01-02)\n' "$version" >"$work/same-day.md"
out=$(check "$work/same-day.md") || { echo "same-day: refused: $out"; exit 1; }
echo "the release's facts are checked"
