#!/usr/bin/env bash
# Configures fresh build trees the way a machine with only the core's dependencies
# would see the project: pkg-config finds nothing (so no libvips, cairo or pango)
# and GoogleTest and Google Benchmark are hidden when they are not asked for.
# Usage: configure_test.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
source=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# cmake on a fresh tree without optional libraries; output in $work/NAME.log.
configure() {
  local name=$1
  shift
  env PKG_CONFIG_LIBDIR="$work/no-pkg-config" PKG_CONFIG_PATH= \
    cmake -S "$source" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "$@" >"$work/$name.log" 2>&1
}

# The core, the command-line tools and the tests.
if configure core; then
  grep -q "image decoding OFF, widget OFF, tests ON" "$work/core.log" || fail "optional parts not reported off"
  targets=$(ninja -C "$work/core" -t targets all)
  for target in stowpad stowpadctl store_tests ctl_tests; do
    grep -Eq "(^|/)$target: " <<<"$targets" || fail "no target $target without optional libraries"
  done
  for target in stowpad-widget-host stowpad-widget.so stowpad-thumbnailer.so StowpadImaging widget_tests imaging_tests; do
    ! grep -q "$target" <<<"$targets" || fail "target $target configured without its libraries"
  done
  # stowpadctl's snapshot command compiles without libvips.
  ninja -C "$work/core" src/ctl/CMakeFiles/stowpadctl.dir/ctl_snapshot.cpp.o \
    src/ctl/CMakeFiles/stowpadctl.dir/ctl_thumbnail_none.cpp.o >"$work/compile.log" 2>&1 ||
    { cat "$work/compile.log"; fail "stowpadctl's snapshot without libvips"; }
else
  cat "$work/core.log"
  fail "configuring with only the core's dependencies"
fi

# A build for installing needs neither GoogleTest nor Google Benchmark.
configure install -DSTOWPAD_BUILD_TESTS=OFF -DSTOWPAD_BUILD_BENCHMARKS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON ||
  { cat "$work/install.log"; fail "configuring without tests and benchmarks"; }

# Asking for the widget without its libraries fails, and says what is missing.
if configure widget -DSTOWPAD_WITH_WIDGET=ON; then
  fail "the widget was configured without its libraries"
else
  grep -q "libvips" "$work/widget.log" || fail "the refusal does not name libvips: $(tail -5 "$work/widget.log")"
fi

[ "$failures" -eq 0 ] && echo "configure test passed"
[ "$failures" -eq 0 ]
