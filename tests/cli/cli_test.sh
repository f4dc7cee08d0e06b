#!/usr/bin/env bash
# End-to-end checks of the `stowpad` executable: library selection, streams and exit
# statuses, and hostile library files. Usage: cli_test.sh <stowpad> <fixture library>
set -u
stowpad=$(realpath "$1")
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# expect NAME STATUS STDOUT-PATTERN STDERR-PATTERN -- command...
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  checks=$((checks + 1))
  local got_out got_err got_status
  got_out=$(timeout 20 "$@" 2>"$work/err" </dev/null)
  got_status=$?
  got_err=$(cat "$work/err")
  local err_lines
  err_lines=$(wc -l < "$work/err")
  local one_line=no
  [ "$err" = one-line ] && one_line=yes && err='.'
  if [ "$got_status" != "$status" ] || ! [[ "$got_out" =~ $out ]] || ! [[ "$got_err" =~ $err ]] ||
     { [ "$one_line" = yes ] && [ "$err_lines" != 1 ]; }; then
    echo "FAIL $name: status $got_status, stdout [${got_out:0:300}], stderr [${got_err:0:300}]"
    failures=$((failures + 1))
  fi
}

expect usage 0 '^Stowpad: stowpad list \| search <text> \| get <id> \| mcp' '^$' -- "$stowpad"
expect "relative library" 0 '"name":"Quarterly report.pdf"' '^$' -- env -C "$(dirname "$fixture")" STOWPAD_LIBRARY="$(basename "$fixture")" "$stowpad" list
expect "empty variable means the current folder" 0 '^\[' '^$' -- env -C "$fixture" STOWPAD_LIBRARY= "$stowpad" list
expect "missing library" 1 '^$' 'no such file' -- env STOWPAD_LIBRARY="$work/none" "$stowpad" list
expect "unknown id" 1 '^$' '^Capture not found$' -- env STOWPAD_LIBRARY="$fixture" "$stowpad" get 00000000-0000-0000-0000-000000000000

# An answer that cannot be written is a failure, reported on standard error.
full() {
  local name=$1 input=$2
  shift 2
  checks=$((checks + 1))
  local status
  printf '%s' "$input" | env STOWPAD_LIBRARY="$fixture" "$@" >/dev/full 2>"$work/err"
  status=$?
  if [ "$status" != 1 ] || [ "$(cat "$work/err")" != "stowpad: cannot write to standard output: No space left on device" ]; then
    echo "FAIL $name to /dev/full: status $status, stderr [$(cat "$work/err")]"
    failures=$((failures + 1))
  fi
}
full "list" "" "$stowpad" list
full "get" "" "$stowpad" get A0000000-0000-4000-8000-000000000001
full "usage" "" "$stowpad"
full "mcp" '{"id":1,"method":"ping"}
{"id":2,"method":"ping"}
' "$stowpad" mcp

# The default library comes from the location file when no variable is set.
mkdir -p "$work/data/Stowpad"
printf '"%s"' "$(echo "$fixture" | sed 's|/|\\/|g')" > "$work/data/Stowpad/location.json"
expect "location file" 0 '"name":"Hello Wor"' '^$' -- env -u STOWPAD_LIBRARY XDG_DATA_HOME="$work/data" "$stowpad" search hello

# Hostile library.json files: one line on stderr, status 1, nothing on stdout, no hang.
hostile() {
  local name=$1
  local dir="$work/$name"
  mkdir -p "$dir"
  case $name in
    fifo) mkfifo "$dir/library.json" ;;
    link) ln -s "$fixture/library.json" "$dir/library.json" ;;
    directory) mkdir "$dir/library.json" ;;
    truncated) head -c 200 "$fixture/library.json" > "$dir/library.json" ;;
    wrong-types) echo '[{"id":"A0000000-0000-4000-8000-000000000001","name":1,"kind":"k","date":1,"file":"f","archived":false,"trashed":false}]' > "$dir/library.json" ;;
    duplicate-ids) echo '[{"id":"A0000000-0000-4000-8000-000000000001","name":"a","kind":"k","date":1,"file":"f","archived":false,"trashed":false},{"id":"a0000000-0000-4000-8000-000000000001","name":"b","kind":"k","date":1,"file":"g","archived":false,"trashed":false}]' > "$dir/library.json" ;;
    escaping-path) echo '[{"id":"A0000000-0000-4000-8000-000000000001","name":"a","kind":"k","date":1,"file":"f","storagePath":"..\/..\/etc\/passwd","archived":false,"trashed":false}]' > "$dir/library.json" ;;
    linked-originals) ln -s /etc "$dir/Originals"; echo '[{"id":"A0000000-0000-4000-8000-000000000001","name":"a","kind":"k","date":1,"file":"passwd","archived":false,"trashed":false}]' > "$dir/library.json" ;;
    deep) python3 -c 'print("["*100000 + "]"*100000)' > "$dir/library.json" ;;
    binary) head -c 100000 /dev/urandom > "$dir/library.json" ;;
    huge-string) python3 -c 'print("[{\"id\":\"" + "A"*50000000 + "\"}]")' > "$dir/library.json" ;;
  esac
  expect "hostile $name" 1 '^$' one-line -- env STOWPAD_LIBRARY="$dir" "$stowpad" list
}
for case in fifo link directory truncated wrong-types duplicate-ids escaping-path linked-originals deep binary huge-string; do
  hostile "$case"
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
