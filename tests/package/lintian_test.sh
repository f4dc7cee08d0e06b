#!/usr/bin/env bash
# Runs lintian on the given Debian packages and fails on any error or warning
# (information tags are shown, not counted). What the packages do on purpose is
# overridden in the packages themselves (data/lintian/, installed below
# /usr/share/lintian/overrides), each override with its reason.
# Usage: lintian_test.sh PACKAGE.deb ...
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: lintian_test.sh PACKAGE.deb ..." >&2; exit 2; }
command -v lintian >/dev/null || { echo "lintian is not installed (./scripts/setup installs it)" >&2; exit 1; }
report=$(lintian --info --display-info --no-tag-display-limit "$@" 2>&1) || true
echo "$report"
if grep -E '^(E|W): ' <<<"$report" >/dev/null; then
  echo "FAIL: lintian reports errors or warnings on $*"
  exit 1
fi
echo "lintian passed: $*"
