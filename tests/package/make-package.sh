# SPDX-License-Identifier: MIT
# Sourced by the package checks: makes the build's package of GENERATOR in a
# scratch folder that goes when the check ends, and names it in $package.
# usage: make_package BUILD_DIR GENERATOR
make_package() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cpack --config "$1/CPackConfig.cmake" -G "$2" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
  package=$(ls "$work"/out/*.*)
}
