# Optional parts of the build. Each defaults on when its libraries are found and
# can be switched off; switched on without its libraries, configuring fails and
# names what is missing.
#   STOWPAD_WITH_IMAGING  image decoding with libvips (StowpadImaging, and the
#                         picture thumbnails of `stowpadctl snapshot`)
#   STOWPAD_WITH_WIDGET   the widget plug-in and stowpad-widget-host (libvips,
#                         cairo, pango)
find_package(PkgConfig QUIET)
set(_stowpad_have_vips OFF)
set(_stowpad_have_pangocairo OFF)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(STOWPAD_VIPS QUIET IMPORTED_TARGET GLOBAL vips)
  pkg_check_modules(STOWPAD_PANGOCAIRO QUIET IMPORTED_TARGET GLOBAL pangocairo cairo)
  if(STOWPAD_VIPS_FOUND)
    set(_stowpad_have_vips ON)
  endif()
  if(STOWPAD_PANGOCAIRO_FOUND)
    set(_stowpad_have_pangocairo ON)
  endif()
endif()

set(_stowpad_widget_default OFF)
if(_stowpad_have_vips AND _stowpad_have_pangocairo)
  set(_stowpad_widget_default ON)
endif()
option(STOWPAD_WITH_IMAGING "Image decoding and thumbnails with libvips" ${_stowpad_have_vips})
option(STOWPAD_WITH_WIDGET "The widget plug-in and its host (libvips, cairo, pango)" ${_stowpad_widget_default})

if((STOWPAD_WITH_IMAGING OR STOWPAD_WITH_WIDGET) AND NOT _stowpad_have_vips)
  message(FATAL_ERROR "STOWPAD_WITH_IMAGING and STOWPAD_WITH_WIDGET need libvips (Debian: libvips-dev) "
                      "through pkg-config; install it or configure with -DSTOWPAD_WITH_IMAGING=OFF -DSTOWPAD_WITH_WIDGET=OFF")
endif()
if(STOWPAD_WITH_WIDGET AND NOT _stowpad_have_pangocairo)
  message(FATAL_ERROR "STOWPAD_WITH_WIDGET needs cairo and pango (Debian: libcairo2-dev libpango1.0-dev) "
                      "through pkg-config; install them or configure with -DSTOWPAD_WITH_WIDGET=OFF")
endif()
message(STATUS "Stowpad: image decoding ${STOWPAD_WITH_IMAGING}, widget ${STOWPAD_WITH_WIDGET}, "
               "tests ${STOWPAD_BUILD_TESTS}, benchmarks ${STOWPAD_BUILD_BENCHMARKS}")
