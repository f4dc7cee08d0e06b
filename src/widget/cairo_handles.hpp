// Owning handles for cairo objects, and the widget's bitmap type: a cairo image
// surface in premultiplied ARGB32, shared and never changed once made.
#pragma once

#include <cairo.h>

#include <memory>

namespace stowpad::widget {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};

using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextHandle = std::unique_ptr<cairo_t, ContextRelease>;
// An immutable bitmap shared between entries, views and painters.
using Bitmap = std::shared_ptr<cairo_surface_t>;

inline Bitmap shareSurface(SurfaceHandle surface) {
  return Bitmap(surface.release(), SurfaceRelease{});
}

}  // namespace stowpad::widget
