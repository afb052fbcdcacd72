#!/bin/sh
# SPDX-License-Identifier: MIT
# cmake/SourceCommit.cmake, run as the build runs it, on checkouts made
# here: the commit and whether tracked files changed, "unknown" for a tree
# that is no checkout of its own (or where git is missing), and the header
# left alone, not even touched, when what it says is the same.
# usage: source-commit.sh SOURCE_DIR
set -u
script=$1/cmake/SourceCommit.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
# The header written for the tree $1, at $work/found.h.
found() {
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/found.h" -P "$script" || fail "the script failed on $1"
}
expect() {
  grep -qx "#define PRIORITY_TRACE_COMMIT \"$2\"" "$work/found.h" &&
    grep -qx "#define PRIORITY_TRACE_TREE_CHANGED $3" "$work/found.h" ||
    fail "$1: expected $2 and $3, found: $(cat "$work/found.h")"
}

mkdir "$work/plain"
echo text >"$work/plain/file"
found "$work/plain"
expect "no checkout" unknown 0

if ! command -v git >/dev/null 2>&1; then
  echo "git not found: only a tree without git was checked"
  exit 77
fi
# Without git on the path at all, as the bare build has it.
mkdir "$work/bin"
ln -s "$(command -v cmake)" "$work/bin/cmake"
PATH=$work/bin found "$1"
expect "no git" unknown 0

repo=$work/repo
mkdir "$repo"
git -C "$repo" init -q
echo one >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@localhost commit -qm one
head=$(git -C "$repo" rev-parse HEAD)
found "$repo"
expect "a clean checkout" "$head" 0

# The same twice: the header is not written again.
touch -d '2000-01-01 00:00' "$work/found.h"
found "$repo"
[ "$(stat -c %Y "$work/found.h")" = "$(date -d '2000-01-01 00:00' +%s)" ] ||
  fail "the header was written again though nothing changed"

# A file an editor left beside the sources is none of the build's.
echo notes >"$repo/untracked"
found "$repo"
expect "an untracked file" "$head" 0

echo two >"$repo/file"
found "$repo"
expect "a changed file" "$head" 1

# A new commit, without configuring again.
git -C "$repo" -c user.name=t -c user.email=t@localhost commit -qam two
found "$repo"
expect "a new commit" "$(git -C "$repo" rev-parse HEAD)" 0

# Sources unpacked in a folder of another repository are not its commit.
mkdir "$repo/sources"
echo three >"$repo/sources/file"
found "$repo/sources"
expect "inside another repository" unknown 0
