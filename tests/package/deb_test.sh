#!/usr/bin/env bash
# Makes the Debian package of the build with cpack, checks its control fields
# (runtime dependencies found by dpkg-shlibdeps, a description, the licence) and
# its files, unpacks it into a scratch root with dpkg -x and runs the tools from
# there on the demo library.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR    Environment: WITH_WIDGET, WITH_IMAGING (ON/OFF)
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$source/demo/library
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
debs=("$work"/out/stowpad_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single stowpad_*.deb in ${debs[*]}"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = stowpad ] || fail "Package: $(field Package)"
[ -n "$(field Version)" ] || fail "no Version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for library in libc6 libstdc++6 libicu libssl libfmt liburiparser libdate-tz; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if [ "$WITH_WIDGET" = ON ] || [ "$WITH_IMAGING" = ON ]; then
  grep -q libvips <<<"$depends" || fail "Depends lacks libvips: $depends"
fi
description=$(field Description)
grep -q "MCP server" <<<"$description" || fail "Description: $description"
grep -q "License: MIT" <<<"$description" || fail "the description does not name the licence"

contents=$(dpkg-deb --contents "$deb")
for item in ./usr/bin/stowpad ./usr/bin/stowpadctl ./usr/share/man/man1/stowpad.1.gz ./usr/share/man/man1/stowpadctl.1.gz \
            ./usr/share/doc/stowpad/copyright ./usr/include/stowpad/store/library.hpp stowpad.pc StowpadConfig.cmake \
            completions/stowpad completions/stowpadctl _stowpadctl; do
  grep -qF "$item" <<<"$contents" || fail "the package lacks $item"
done

dpkg -x "$deb" "$work/root"
root=$work/root
listed=$(STOWPAD_LIBRARY=$demo "$root/usr/bin/stowpad" list) || fail "stowpad list from the unpacked package"
[ "$(jq length <<<"$listed")" -eq "$(jq '[.[] | select(.trashed | not)] | length' "$demo/library.json")" ] ||
  fail "stowpad list from the unpacked package: ${listed:0:200}"
"$root/usr/bin/stowpadctl" --help | grep -q "^usage: stowpadctl" || fail "stowpadctl --help from the unpacked package"
grep -q "MIT" "$root/usr/share/doc/stowpad/copyright" || fail "copyright file"
man -l "$root/usr/share/man/man1/stowpad.1.gz" 2>/dev/null | grep -q "LIBRARY SELECTION" || fail "man page stowpad(1)"
if [ "$WITH_WIDGET" = ON ]; then
  "$root/usr/bin/stowpad-widget-host" describe >/dev/null || fail "stowpad-widget-host from the unpacked package"
fi
if [ "$WITH_IMAGING" = ON ]; then
  grep -q '/stowpad/stowpad-thumbnailer\.so$' <<<"$contents" || fail "the package lacks the thumbnailer plug-in"
  pictures=$(STOWPAD_THUMBNAILER= "$root/usr/bin/stowpadctl" --library "$demo" snapshot --shared "$work/shared" | jq .pictures) ||
    fail "stowpadctl snapshot from the unpacked package"
  [ "${pictures:-0}" -gt 0 ] || fail "stowpadctl snapshot from the unpacked package made no thumbnails"
fi

[ "$failures" -eq 0 ] && echo "package test passed: $(basename "$deb"), Depends: $depends"
[ "$failures" -eq 0 ]
