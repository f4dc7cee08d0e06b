#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets there: the
# programs (stripped) run from the prefix, the public headers and nothing private,
# a CMake package and a pkg-config file that name no folder of the source or build
# tree, and a small outside project built against each of them runs on the demo
# library and agrees with the installed tools.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
# Environment: LIBDIR, BASH_COMPLETION_DIR, ZSH_COMPLETION_DIR (below the prefix),
# WITH_WIDGET and WITH_IMAGING (ON/OFF).
set -euo pipefail
build=$1
source=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
demo=$source/demo/library
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" || { cat "$work/install.log"; exit 1; }

# What must be there, and what must not.
expected=(
  bin/stowpad bin/stowpadctl
  include/stowpad/store/library.hpp include/stowpad/platform/error.hpp include/stowpad/snapshot/widget_snapshot.hpp
  include/stowpad/widget/stowpad_widget.h
  "$LIBDIR/libstowpad-core.a" "$LIBDIR/libstowpad-snapshot.a" "$LIBDIR/libstowpad-platform.a"
  "$LIBDIR/libstowpad-geometry.a"
  "$LIBDIR/cmake/Stowpad/StowpadConfig.cmake" "$LIBDIR/cmake/Stowpad/StowpadConfigVersion.cmake"
  "$LIBDIR/cmake/Stowpad/StowpadTargets.cmake" "$LIBDIR/pkgconfig/stowpad.pc"
  share/man/man1/stowpad.1.gz share/man/man1/stowpadctl.1.gz
  "$BASH_COMPLETION_DIR/stowpad" "$BASH_COMPLETION_DIR/stowpadctl"
  "$ZSH_COMPLETION_DIR/_stowpad" "$ZSH_COMPLETION_DIR/_stowpadctl"
  share/doc/stowpad/LICENSE share/doc/stowpad/copyright share/doc/stowpad/README.md
  share/doc/stowpad/changelog.Debian.gz share/doc/stowpad/examples/mcp.json share/doc/stowpad/docs/stowpadctl.md
)
[ "$WITH_WIDGET" = ON ] && expected+=(bin/stowpad-widget-host "$LIBDIR/stowpad/stowpad-widget.so"
                                      share/man/man1/stowpad-widget-host.1.gz
                                      share/icons/hicolor/scalable/apps/stowpad.svg)
[ "$WITH_IMAGING" = ON ] && expected+=("$LIBDIR/stowpad/stowpad-thumbnailer.so")
for item in "${expected[@]}"; do
  [ -e "$prefix/$item" ] || fail "missing $item"
done
for item in include/stowpad/agent include/stowpad/build_settings.hpp include/core include/src; do
  [ ! -e "$prefix/$item" ] || fail "installed private $item"
done
for program in stowpad stowpadctl; do
  file -L "$prefix/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
done
if grep -rlF "$source" "$prefix/$LIBDIR/cmake" "$prefix/$LIBDIR/pkgconfig"; then
  fail "the CMake package or the pkg-config file names a folder of the source or build tree"
fi
grep -q "Copyright (c) .* The Stowpad developers" "$prefix/share/doc/stowpad/LICENSE" || fail "LICENSE"

# The installed tools on the demo library.
listed=$(STOWPAD_LIBRARY=$demo "$prefix/bin/stowpad" list) || fail "installed stowpad list"
materials=$(jq length <<<"$listed")
images=$(jq '[.[] | select(.category == "image" or .category == "screenshot")] | length' <<<"$listed")
collections=$("$prefix/bin/stowpadctl" --library "$demo" collections | jq length) || fail "installed stowpadctl collections"
want=$(jq -cn --argjson m "$materials" --argjson c "$collections" --argjson i "$images" \
  '{collections: $c, images: $i, materials: $m}')
[ "$materials" -gt 0 ] && [ "$collections" -gt 0 ] && [ "$images" -gt 0 ] || fail "demo library answers: $want"
"$prefix/bin/stowpadctl" --version | grep -Eq '^stowpadctl [^ ]+$' || fail "stowpadctl --version"

# A project of its own, through find_package(Stowpad CONFIG) and through pkg-config,
# with the compiler of the build and with clang++: the installed libraries hold
# machine code any of them links.
compilers=("$cxx")
command -v clang++ >/dev/null && [ "$(basename "$cxx")" != clang++ ] && compilers+=(clang++)
export PKG_CONFIG_PATH=$prefix/$LIBDIR/pkgconfig
cflags=$(pkg-config --cflags stowpad) || fail "pkg-config --cflags stowpad"
cflags=${cflags%% }
[ "$cflags" = "-I$prefix/include" ] || fail "pkg-config --cflags stowpad gives $cflags, not -I$prefix/include"
for compiler in "${compilers[@]}"; do
  name=$(basename "$compiler")
  if cmake -S "$source/tests/package/embed" -B "$work/embed-cmake-$name" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
       -DCMAKE_PREFIX_PATH="$prefix" >"$work/embed-$name.log" 2>&1 &&
     cmake --build "$work/embed-cmake-$name" >>"$work/embed-$name.log" 2>&1; then
    got=$("$work/embed-cmake-$name/embed" "$demo") || fail "the CMake-built program ($name) failed"
    [ "$got" = "$want" ] || fail "the CMake-built program ($name) says $got, the installed tools $want"
  else
    cat "$work/embed-$name.log"
    fail "building against the CMake package with $name"
  fi
  if flags=$(pkg-config --cflags --libs stowpad) &&
     # shellcheck disable=SC2086
     "$compiler" -std=c++20 -o "$work/embed-pc-$name" "$source/tests/package/embed/main.cpp" $flags \
       >"$work/pc-$name.log" 2>&1; then
    got=$("$work/embed-pc-$name" "$demo") || fail "the pkg-config-built program ($name) failed"
    [ "$got" = "$want" ] || fail "the pkg-config-built program ($name) says $got, the installed tools $want"
  else
    cat "$work/pc-$name.log"
    fail "building with $name and pkg-config --cflags --libs stowpad"
  fi
done

# The README's embedding example, as pasted: app.cpp and its CMakeLists.txt.
readme_block() {
  awk -v name="$1" '$0 == "<!-- embed:" name " -->" { found = 1; next }
                    found && /^```/ { if (inside) exit; inside = 1; next }
                    inside { print }' "$source/README.md"
}
mkdir -p "$work/readme-app"
readme_block app.cpp >"$work/readme-app/app.cpp"
readme_block CMakeLists.txt >"$work/readme-app/CMakeLists.txt"
if [ -s "$work/readme-app/app.cpp" ] && [ -s "$work/readme-app/CMakeLists.txt" ] &&
   cmake -S "$work/readme-app" -B "$work/readme-app/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_PREFIX_PATH="$prefix" >"$work/readme.log" 2>&1 &&
   cmake --build "$work/readme-app/build" >>"$work/readme.log" 2>&1; then
  names=$("$work/readme-app/build/app" "$demo") || fail "the README's example failed"
  [ "$(wc -l <<<"$names")" -eq "$(jq length "$demo/library.json")" ] || fail "the README's example printed: $names"
else
  cat "$work/readme.log" "$work/readme-app/app.cpp"
  fail "the README's embedding example does not build as pasted"
fi

# The installed stowpadctl makes thumbnails with the thumbnailer installed with it
# (and with no other), which only the snapshot command loads.
if [ "$WITH_IMAGING" = ON ]; then
  unset STOWPAD_THUMBNAILER
  snapshot=$("$prefix/bin/stowpadctl" --library "$demo" snapshot --shared "$work/shared") ||
    fail "installed stowpadctl snapshot"
  [ "$(jq .pictures <<<"$snapshot")" -gt 0 ] || fail "installed stowpadctl snapshot made no thumbnails: $snapshot"
  needed=$(readelf -d "$prefix/bin/stowpadctl")
  grep -q 'NEEDED.*vips' <<<"$needed" && fail "the installed stowpadctl links libvips"
  thumbnailer=$prefix/$LIBDIR/stowpad/stowpad-thumbnailer.so
  mv "$thumbnailer" "$work/thumbnailer.so"
  echo "not a plug-in" >"$thumbnailer"
  if err=$("$prefix/bin/stowpadctl" --library "$demo" snapshot --shared "$work/shared-broken" 2>&1 >/dev/null); then
    fail "the installed stowpadctl did not load the installed thumbnailer"
  else
    grep -qF "$thumbnailer" <<<"$err" || fail "the installed stowpadctl loaded another thumbnailer: $err"
  fi
  mv "$work/thumbnailer.so" "$thumbnailer"
fi

# The installed widget host loads the plug-in installed with it.
if [ "$WITH_WIDGET" = ON ]; then
  "$prefix/bin/stowpad-widget-host" describe >/dev/null || fail "installed stowpad-widget-host describe"
  plugin=$prefix/$LIBDIR/stowpad/stowpad-widget.so
  echo "not a plug-in" >"$plugin"
  if err=$("$prefix/bin/stowpad-widget-host" describe 2>&1 >/dev/null); then
    fail "the installed host did not load the installed plug-in"
  else
    grep -qF "$plugin" <<<"$err" || fail "the installed host loaded another plug-in: $err"
  fi
fi

[ "$failures" -eq 0 ] && echo "install test passed (the outside project built with ${compilers[*]})"
[ "$failures" -eq 0 ]
