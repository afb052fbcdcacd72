#!/bin/sh
# SPDX-License-Identifier: MIT
# The Linux layer's own headers are included by the layer and by its own
# tests alone: everything else reaches it through platform/platform.h, and a
# tool through platform/linux_scheduling.h too.
# usage: layer-stays-inside.sh SOURCE_DIR
set -eu
cd "$1"
outside=$(grep -rn --include='*.cpp' --include='*.h' '#include "platform/linux/' \
  src tools bench tests | grep -v -e '^src/platform/linux/' -e '^tests/platform/linux/' || true)
if [ -n "$outside" ]; then
  echo "the Linux layer's own headers, included outside it:"
  echo "$outside"
  exit 1
fi
echo "the Linux layer's own headers stay inside it"
