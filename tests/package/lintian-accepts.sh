#!/bin/sh
# SPDX-License-Identifier: MIT
# Debian's own checker accepts the .deb: no error and no warning, but for the
# placeholder maintainer address (in the control file and the changelog) that
# a publisher replaces (-DPRIORITY_TRACE_MAINTAINER=...).
# usage: lintian-accepts.sh BUILD_DIR
set -eu
build=$1
. "$(dirname "$0")/make-package.sh"
make_package "$build" DEB
# lintian warns when run as root, which is how CI runs it.
lintian --tag-display-limit 0 --fail-on none "$package" 2>/dev/null >"$work/lintian.txt" || true
cat "$work/lintian.txt"
if grep -E '^[EW]: ' "$work/lintian.txt" | grep -vE 'bogus-mail-host(-in-debian-changelog)? (Maintainer )?priority-trace@localhost( |$)' | grep -q .; then
  echo "lintian finds fault with $(basename "$package")"
  exit 1
fi
grep -q '^E: priority-trace: ' "$work/lintian.txt" && echo "(only the placeholder maintainer)"
echo "$(basename "$package"): lintian accepts it"
