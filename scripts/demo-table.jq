# The demo's listing as a table a person can read at a glance: stowpad's JSON
# answer in, one line per material out (name, category, date, favourite), then a
# count. Wide (CJK) characters take two columns.
# Usage: stowpad list | jq -r -f scripts/demo-table.jq
def width: if (. >= 4352 and . <= 4447) or (. >= 11904 and . <= 42191) or (. >= 44032 and . <= 55203)
              or (. >= 63744 and . <= 64255) or (. >= 65072 and . <= 65135) or (. >= 65280 and . <= 65376)
              or (. >= 65504 and . <= 65510) or (. >= 127744 and . <= 129791) then 2 else 1 end;
def columns: explode | map(width) | add // 0;
# The text cut to n columns (with "…" when cut) and padded to n.
def cell(n): tostring
  | if columns <= n then .
    else explode
      | reduce .[] as $c ({kept: [], used: 0, full: false};
          if .full or .used + ($c | width) > n - 1 then .full = true
          else .kept += [$c] | .used += ($c | width) end)
      | .kept + [8230] | implode
    end
  | . + (" " * (n - columns));
(["NAME", "CATEGORY", "DATE (UTC)", "FAVOURITE"] | "\(.[0] | cell(44))  \(.[1] | cell(10))  \(.[2] | cell(16))  \(.[3])"),
(.[] | "\(.name | cell(44))  \(.category | cell(10))  \(.date[0:16] | sub("T"; " ") | cell(16))  \(if .favorite then "★" else "" end)"
      | sub(" +$"; "")),
"",
"\(length) materials of demo/library, newest first."
