#!/usr/bin/env bash
# What stowpadctl needs to start: the shared libraries it loads are those of
# `stowpad` (OpenSSL's libcrypto loads only when a backup or a check first hashes, the
# picture decoder and its graphics stack only with the thumbnailer plug-in, for
# pictures), and it starts, and runs library commands,
# within a small address space. A sanitized build reserves terabytes of address
# space for its shadow memory, so there only the libraries are checked.
# Usage: stowpadctl_startup_test.sh STOWPADCTL STOWPAD SANITIZED(ON/OFF)
set -u
ctl=$1
stowpad=$2
sanitized=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its changes must not publish into the user's widget folder.
export STOWPAD_NO_SNAPSHOT=1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Directly needed, and loaded in all.
needed=$(readelf -d "$ctl" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
graphics=$(grep -Ei 'vips|gtk|gdk|cairo|pango|glib|gobject|gio|png|jpeg|tiff|webp|heif|pixman|x11' <<<"$needed")
[ -z "$graphics" ] || fail "stowpadctl links graphics libraries: $(tr '\n' ' ' <<<"$graphics")"
loaded() { ldd "$1" | awk '{ print $1 }' | sed 's|.*/||' | sort -u; }
loaded "$stowpad" >"$work/stowpad"
loaded "$ctl" >"$work/stowpadctl"
extra=$(comm -13 "$work/stowpad" "$work/stowpadctl")
[ -z "$extra" ] || fail "stowpadctl loads more than stowpad: $(tr '\n' ' ' <<<"$extra")"

if [ "$sanitized" != ON ]; then
  # About 58 MiB: stowpad's share plus OpenSSL, with room to work.
  limited() { (ulimit -v 60000 && "$@"); }
  version=$(limited "$ctl" --version 2>&1)
  [[ "$version" =~ ^stowpadctl\ [^\ ]+$ ]] || fail "--version within 60000 KiB: status $?, said [$version]"
  library=$work/library
  limited "$ctl" --library "$library" add-text "within the limit" >/dev/null 2>"$work/err" ||
    fail "add-text within 60000 KiB: $(cat "$work/err")"
  listed=$(limited "$ctl" --library "$library" search limit 2>"$work/err") ||
    fail "search within 60000 KiB: $(cat "$work/err")"
  [[ "$listed" =~ ^\{\"ids\":\[\"[0-9A-F-]{36}\"\]\}$ ]] || fail "search within 60000 KiB said [$listed]"
  # A library too large for the limit is an error that says so, not a crash.
  mkdir "$work/large"
  { printf '['; head -c 30000000 /dev/zero | tr '\0' ' '; printf ']'; } >"$work/large/library.json"
  limited "$ctl" --library "$work/large" collections >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = 1 ] && grep -qi "memory" "$work/err" && grep -q "library.json" "$work/err" ||
    fail "a library too large for 60000 KiB: status $status, said [$(cat "$work/err")]"
fi

[ "$failures" -eq 0 ] && echo "startup test passed"
[ "$failures" -eq 0 ]
