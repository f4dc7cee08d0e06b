#!/usr/bin/env bash
# The table ./scripts/demo ends with: one row per listed material under a header,
# favourites marked, long names cut with "…" to fit, and the count.
# Usage: demo_table_test.sh SOURCE_DIR STOWPAD
set -euo pipefail
source=$1
stowpad=$2
listed=$(STOWPAD_LIBRARY=$source/demo/library "$stowpad" list)
table=$(jq -r -f "$source/scripts/demo-table.jq" <<<"$listed")
count=$(jq length <<<"$listed")
favourites=$(jq '[.[] | select(.favorite)] | length' <<<"$listed")
failures=0
check() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    failures=$((failures + 1))
  fi
}
check "header" '[[ $(head -1 <<<"$table") =~ ^NAME\ +CATEGORY\ +DATE\ \(UTC\)\ +FAVOURITE$ ]]'
check "one row per material" '[ "$(wc -l <<<"$table")" -eq $((count + 3)) ]'
check "favourites marked" '[ "$(grep -c "★$" <<<"$table")" -eq "$favourites" ]'
check "the count" '[ "$(tail -1 <<<"$table")" = "$count materials of demo/library, newest first." ]'
check "first row" '[[ $(sed -n 2p <<<"$table") == "$(jq -r ".[0].name" <<<"$listed")"* ]]'
check "long names cut" 'grep -q "…  " <<<"$table"'
check "no trailing spaces" '! grep -q " $" <<<"$table"'
[ "$failures" -eq 0 ] && echo "demo table test passed"
[ "$failures" -eq 0 ]
