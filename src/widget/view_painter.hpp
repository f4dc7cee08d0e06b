// Paints a WidgetView with cairo and pango into a premultiplied ARGB32 image
// surface at `scale` pixels per point, and writes PNGs. Pictures are decoded as
// thumbnails at the size they are shown, and pre-rendered layers resampled to
// the pixels they cover; both are kept per painter, so the frames of an
// animation decode and resample each once.
// One painter per thread.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "view_tree.hpp"

namespace stowpad::widget {

// An animated displacement of a card, added to its frame and rotation.
struct CardMotion {
  double dx = 0;
  double dy = 0;
  double rotation = 0;
};

class ViewPainter {
 public:
  // The view painted on a transparent surface of ceil(width × scale) ×
  // ceil(height × scale) pixels; cards whose identity is in `motion` are moved
  // by it. Null when the surface cannot be made.
  SurfaceHandle paint(const WidgetView& view, double scale,
                      const std::unordered_map<std::string, CardMotion>& motion = {});

  // The same painting onto `target`, an ARGB32 image surface (a window's back
  // buffer), after clearing it; pixels beyond the view stay transparent. False
  // when cairo reports a failure (the target then holds a partial picture).
  bool paintInto(cairo_surface_t* target, const WidgetView& view, double scale,
                 const std::unordered_map<std::string, CardMotion>& motion = {});

 private:
  void paintNode(cairo_t* context, const ViewNode& node, const WidgetView& view,
                 const std::unordered_map<std::string, CardMotion>& motion);
  Bitmap thumbnail(const std::string& path, int pixels, bool grey);
  void paintLayer(cairo_t* context, const Bitmap& bitmap, const ViewFrame& frame, bool grey);

  double scale_ = 2;
  std::map<std::tuple<std::string, int, bool>, Bitmap> thumbnails_;
  // Image layers resampled to the device pixels they cover (see paintLayer).
  std::map<std::tuple<cairo_surface_t*, int, int, bool>, std::pair<Bitmap, Bitmap>> layers_;
};

// Writes the surface as a PNG; false with a message in `error` on failure.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error);

// The value at normalised time t of the cubic timing curve with control points
// (1/3, first) and (2/3, second).
double timingCurve(double first, double second, double t) noexcept;

// The motion of every card of `after` at `progress` of the change from `before`:
// inserted cards run their transition, cards present in both move from their
// old frame and rotation.
std::unordered_map<std::string, CardMotion> changeMotion(const WidgetView& before, const WidgetView& after,
                                                         double progress);

}  // namespace stowpad::widget
