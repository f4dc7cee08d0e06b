// RenderedPile: a large pile (25 materials or more) pre-painted once per
// timeline entry. Still cards are flattened, in stacking order, into full-canvas
// bitmaps at 2 pixels per point; a card whose arrival is replayed stays a
// separate `moving` layer so the view can animate it. Layers are listed
// bottom-most first; every material occurs at most once.
// Canvas coordinates: points, origin at the lower-left, y upward.
// The pile is immutable once made; safe to share across threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cairo_handles.hpp"
#include "stowpad/snapshot/widget_material.hpp"
#include "stowpad/snapshot/widget_pose.hpp"

namespace stowpad::widget {

struct BoxEntry;

struct RenderedPile {
  struct Size {
    double width = 0;
    double height = 0;
  };
  struct ImageLayer {
    Uuid id;        // the bottom-most material painted into it
    Bitmap bitmap;  // the whole canvas, 2 pixels per point
  };
  struct MovingLayer {
    WidgetMaterial material;
    WidgetPose pose;  // in canvas coordinates
  };
  using Layer = std::variant<ImageLayer, MovingLayer>;

  // Piles need more than this many selected materials.
  static constexpr std::size_t largestUnrenderedPile = 24;
  // Bitmaps wider or higher than this many pixels are not made.
  static constexpr int largestBitmapSide = 16384;

  Size size;
  std::vector<Layer> layers;

  static const Uuid& layerID(const Layer& layer) noexcept;
};

// Paints piles. `capture` copies the context's pixels into a bitmap; tests put a
// failing one in its place.
struct PileRenderer {
  std::function<Bitmap(cairo_surface_t*)> capture;

  // The pre-rendered pile of `entry` (its snapshot filtered, its pile not set)
  // for a canvas of `canvas` points, pictures read from `sharedFolder`. Null when
  // there are 24 selected materials or fewer, when the canvas is empty or its
  // doubled size exceeds largestBitmapSide, when the bitmap cannot be made, or
  // when any flush fails to capture its run (the view then draws every card
  // itself rather than a pile that silently lacks cards).
  std::shared_ptr<const RenderedPile> make(const BoxEntry& entry, RenderedPile::Size canvas,
                                           const std::optional<std::string>& sharedFolder) const;
};

// A copy of the surface's pixels; null when it cannot be made.
Bitmap captureSurface(cairo_surface_t* surface) noexcept;

// Paints one still card of a pile (cairo context in points, y downward): moved to
// (x, canvasHeight − y), turned by the pose's angle; the picture as a thumbnail
// of at most twice the card's longer side in `pixelsPerPoint` units, else a white
// text card with the name on one line.
void paintStillCard(cairo_t* context, const WidgetMaterial& material, const WidgetPose& pose, double canvasHeight,
                    const std::optional<std::string>& sharedFolder);

}  // namespace stowpad::widget
