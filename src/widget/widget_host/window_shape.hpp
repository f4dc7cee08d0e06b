#pragma once
// The shape a window takes where no compositor shows transparency: a cairo region
// made of the horizontal runs of pixels that lie inside the window's outline.
// A plain function of its arguments; safe on any thread.
#include <cairo.h>

namespace stowpad::host {

// Returns a new region (the caller destroys it) holding every pixel (x, y) of a
// width × height window, top-left origin, for which `inside(x, y)` holds.
template <class Inside>
cairo_region_t* windowShapeRegion(int width, int height, Inside inside) {
  cairo_region_t* region = cairo_region_create();
  for (int y = 0; y < height; ++y) {
    int start = -1;
    for (int x = 0; x <= width; ++x) {
      const bool in = x < width && inside(x, y);
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        const cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(region, &run);
        start = -1;
      }
    }
  }
  return region;
}

}  // namespace stowpad::host
