#!/usr/bin/env bash
# Makes the Debian packages of the build with cpack (stowpad, stowpad-widget,
# libstowpad-dev), checks their control fields (runtime dependencies found by
# dpkg-shlibdeps, what they recommend, a description, the licence, the maintainer)
# and which files each holds, unpacks them into a scratch root with dpkg -x and
# runs the tools from there on the demo library.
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
# One package each: the tools, the desktop part, the core to build on.
package_of() {
  local found=("$work"/out/"$1"_*.deb)
  [ "${#found[@]}" -eq 1 ] && [ -f "${found[0]}" ] || { echo "FAIL: no single $1_*.deb in $work/out" >&2; return 1; }
  echo "${found[0]}"
}
deb=$(package_of stowpad) || exit 1
dev=$(package_of libstowpad-dev) || exit 1
packages=("$deb" "$dev")
if [ "$WITH_WIDGET" = ON ] || [ "$WITH_IMAGING" = ON ]; then
  widget=$(package_of stowpad-widget) || exit 1
  packages+=("$widget")
fi

field() { dpkg-deb --field "$1" "$2"; }
version=$(field "$deb" Version)
[[ "$version" =~ ^[0-9.]+-[0-9]+$ ]] || fail "Version: $version (upstream version and Debian revision)"
for package in "${packages[@]}"; do
  name=$(basename "$package")
  [ "$(field "$package" Version)" = "$version" ] || fail "$name: Version $(field "$package" Version), not $version"
  maintainer=$(field "$package" Maintainer)
  [[ "$maintainer" =~ ^[^@]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] && [[ "$maintainer" != *@localhost* ]] ||
    fail "$name: Maintainer $maintainer"
  grep -q "License: MIT" <<<"$(field "$package" Description)" || fail "$name: the description does not name the licence"
done
[ "$(field "$deb" Package)" = stowpad ] || fail "Package: $(field "$deb" Package)"
[ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field "$deb" Architecture)"
depends=$(field "$deb" Depends)
for library in libc6 libstdc++6 libicu libssl libfmt liburiparser libdate-tz; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
for library in libvips libgtk libcairo libpango; do
  grep -q "$library" <<<"$depends" && fail "stowpad depends on $library: $depends"
done
grep -q "bash-completion" <<<"$(field "$deb" Recommends)" || fail "stowpad does not recommend bash-completion"
grep -q "MCP server" <<<"$(field "$deb" Description)" || fail "Description: $(field "$deb" Description)"
grep -q "libicu-dev" <<<"$(field "$dev" Depends)" || fail "libstowpad-dev Depends: $(field "$dev" Depends)"
[ "$(field "$dev" Section)" = libdevel ] || fail "libstowpad-dev Section: $(field "$dev" Section)"
if [ -n "${widget:-}" ]; then
  widget_depends=$(field "$widget" Depends)
  grep -q "stowpad (= $version)" <<<"$widget_depends" || fail "stowpad-widget Depends: $widget_depends"
  grep -q libvips <<<"$widget_depends" || fail "stowpad-widget Depends lacks libvips: $widget_depends"
  grep -q "xdg-utils" <<<"$(field "$widget" Recommends)" || fail "stowpad-widget does not recommend xdg-utils"
fi

# Which package holds what.
holds() {
  local package=$1
  shift
  local contents
  contents=$(dpkg-deb --contents "$package")
  for item in "$@"; do
    grep -qF "$item" <<<"$contents" || fail "$(basename "$package") lacks $item"
  done
}
lacks() {
  local package=$1
  shift
  local contents
  contents=$(dpkg-deb --contents "$package")
  for item in "$@"; do
    grep -qF "$item" <<<"$contents" && fail "$(basename "$package") holds $item"
  done
  return 0
}
holds "$deb" ./usr/bin/stowpad ./usr/bin/stowpadctl ./usr/share/man/man1/stowpad.1.gz \
  ./usr/share/man/man1/stowpadctl.1.gz ./usr/share/doc/stowpad/copyright ./usr/share/doc/stowpad/changelog.Debian.gz \
  ./usr/share/doc/stowpad/examples/mcp.json completions/stowpad completions/stowpadctl _stowpadctl
lacks "$deb" .so stowpad-widget-host include/ .a
holds "$dev" ./usr/include/stowpad/store/library.hpp stowpad.pc StowpadConfig.cmake libstowpad-core.a \
  ./usr/share/doc/libstowpad-dev/copyright ./usr/share/doc/libstowpad-dev/changelog.Debian.gz
lacks "$dev" ./usr/bin/
if [ -n "${widget:-}" ]; then
  holds "$widget" ./usr/share/doc/stowpad-widget/copyright ./usr/share/doc/stowpad-widget/changelog.Debian.gz
  lacks "$widget" ./usr/bin/stowpad\  ./usr/bin/stowpadctl include/
fi
if [ "$WITH_WIDGET" = ON ]; then
  holds "$widget" ./usr/bin/stowpad-widget-host stowpad-widget.so ./usr/share/man/man1/stowpad-widget-host.1.gz \
    ./usr/share/applications/stowpad-widget.desktop ./usr/share/icons/hicolor/scalable/apps/stowpad.svg
fi

for package in "${packages[@]}"; do dpkg -x "$package" "$work/root"; done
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
  holds "$widget" /stowpad/stowpad-thumbnailer.so
  pictures=$(STOWPAD_THUMBNAILER= "$root/usr/bin/stowpadctl" --library "$demo" snapshot --shared "$work/shared" | jq .pictures) ||
    fail "stowpadctl snapshot from the unpacked package"
  [ "${pictures:-0}" -gt 0 ] || fail "stowpadctl snapshot from the unpacked package made no thumbnails"
fi

[ "$failures" -eq 0 ] && echo "package test passed: ${packages[*]##*/}, stowpad Depends: $depends"
[ "$failures" -eq 0 ]
