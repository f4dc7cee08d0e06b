#!/usr/bin/env bash
# Packs the build with cpack into a scratch folder and runs lintian on the packages.
# Usage: lintian_build_test.sh BUILD_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
"$(dirname "$0")/lintian_test.sh" "$work"/*.deb
