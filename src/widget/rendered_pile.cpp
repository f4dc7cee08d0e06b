/*
 * Flattens a large pile into few bitmaps, so that the view need not draw every card.
 * PileRenderer::make selects the entry's materials, asks the layout for their poses, sorts them by
 * height and paints still cards over one another on a single surface. Where a card with a replayed
 * arrival comes up, the cards painted so far are captured as an image layer, the surface is wiped,
 * and the card becomes a layer of its own. Because the surface is reused, a run has to be copied
 * before the next one starts.
 */
#include "rendered_pile.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>

#include "box_entry.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"
#include "thumbnail_loader.hpp"

namespace stowpad::widget {

// The reference points into the layer and is valid only as long as the layer is.
const Uuid& RenderedPile::layerID(const Layer& layer) noexcept {
  if (const auto* image = std::get_if<ImageLayer>(&layer)) return image->id;
  return std::get<MovingLayer>(layer).material.id;
}

// Makes a real copy, because the pile's surface is wiped and painted again after each capture;
// sharing it would change layers already stored.
Bitmap captureSurface(cairo_surface_t* surface) noexcept {
  cairo_surface_flush(surface);
  SurfaceHandle copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                cairo_image_surface_get_height(surface)));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  ContextHandle context(cairo_create(copy.get()));
  // SOURCE replaces the target's pixels, alpha included, instead of blending with them.
  cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(context.get(), surface, 0, 0);
  cairo_paint(context.get());
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  context.reset();
  cairo_surface_flush(copy.get());
  return shareSurface(std::move(copy));
}

void paintStillCard(cairo_t* context, const WidgetMaterial& material, const WidgetPose& pose, double canvasHeight,
                    const std::optional<std::string>& sharedFolder) {
  cairo_save(context);
  // Canvas y grows upward; cairo's downward. A counter-clockwise angle on screen
  // is a negative rotation in cairo's system.
  cairo_translate(context, pose.x, canvasHeight - pose.y);
  // From here on the origin is the card's centre and the axes turn with it: a 40 × 30 card spans
  // -20 to 20 and -15 to 15. A pose with y 30 on a canvas 100 high has its centre 70 below the
  // top.
  cairo_rotate(context, -pose.angle);
  const double w = pose.width;
  const double h = pose.height;

  bool painted = false;
  if (sharedFolder) {
    if (std::optional<std::string> path = material.picturePath(*sharedFolder)) {
      // Asks for two pixels per point, the density of the pile's surface: a 60 × 40 card wants a
      // thumbnail of at most 120 pixels. Infinity and NaN are caught before the cast, since
      // converting them to int is undefined.
      const double longer = 2 * std::max(w, h);
      const int maximum = std::isfinite(longer) ? static_cast<int>(std::max(std::ceil(longer), 2.0)) : 2;
      if (Bitmap thumbnail = loadThumbnail(*path, std::min(maximum, RenderedPile::largestBitmapSide))) {
        const double tw = cairo_image_surface_get_width(thumbnail.get());
        const double th = cairo_image_surface_get_height(thumbnail.get());
        // Keeps zero sizes out of the scaling below: they would divide by zero or give a matrix
        // that cannot be inverted, which puts the cairo context into an error state for all later
        // drawing.
        if (tw > 0 && th > 0 && w > 0 && h > 0) {
          cairo_save(context);
          cairo_translate(context, -w / 2, -h / 2);
          // Each axis is scaled on its own, so the picture fills the card exactly, even if their
          // proportions differ.
          cairo_scale(context, w / tw, h / th);
          cairo_set_source_surface(context, thumbnail.get(), 0, 0);
          cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
          // Repeats the border pixels outward, so that filtering does not mix transparency into
          // the picture's edges.
          cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
          cairo_rectangle(context, 0, 0, tw, th);
          cairo_fill(context);
          cairo_restore(context);
        }
        // Set as soon as a thumbnail was loaded, even if a zero size meant that nothing was drawn;
        // the text card is for pictures that are missing or cannot be loaded.
        painted = true;
      }
    }
  }

  if (!painted) {
    // Corners of 2 points, but never more than half a side, so that opposite arcs do not overlap:
    // a card 3 points high gets 1.5.
    const double radius = std::min({2.0, w / 2, h / 2});
    cairo_new_path(context);
    if (radius > 0) {
      const double x0 = -w / 2, y0 = -h / 2, x1 = w / 2, y1 = h / 2;
      cairo_arc(context, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
      cairo_arc(context, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
      cairo_arc(context, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
      cairo_arc(context, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
      cairo_close_path(context);
    } else {
      cairo_rectangle(context, -w / 2, -h / 2, w, h);
    }
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    // The clip lasts until the final restore, so it also cuts off a name that is wider than the
    // card.
    cairo_clip(context);
    cairo_set_source_rgba(context, 1, 1, 1, 1);
    cairo_rectangle(context, -w / 2, -h / 2, w, h);
    cairo_fill(context);

    // 60 % of the height, at most 8: a card 10 points high gets 6, one of 20 gets 8.
    const double fontSize = std::min(0.6 * h, 8.0);
    if (fontSize > 0 && !material.name.empty()) {
      PangoLayout* layout = pango_cairo_create_layout(context);
      PangoFontDescription* font = pango_font_description_from_string("Sans");
      pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      // Keeps line breaks in a name from starting a new line.
      pango_layout_set_single_paragraph_mode(layout, TRUE);
      pango_layout_set_text(layout, material.name.c_str(), static_cast<int>(material.name.size()));
      const double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
      cairo_set_source_rgba(context, 0, 0, 0, 1);
      // Two points in from the left edge, the baseline two points below the centre line.
      cairo_move_to(context, -w / 2 + 2, 2 - baseline);
      pango_cairo_show_layout(context, layout);
      g_object_unref(layout);
    }
  }
  cairo_restore(context);
}

std::shared_ptr<const RenderedPile> PileRenderer::make(const BoxEntry& entry, RenderedPile::Size canvas,
                                                       const std::optional<std::string>& sharedFolder) const {
  const std::vector<WidgetMaterial> items = entry.snapshot.selected(entry.filter);
  // Written as negated comparisons so that a NaN size is refused too.
  if (items.size() <= RenderedPile::largestUnrenderedPile || !(canvas.width > 0) || !(canvas.height > 0)) {
    return nullptr;
  }
  // Compared with the limit while still a double, so the casts to int below cannot overflow. A
  // width of 170.3 points becomes 341 pixels.
  const double pixelWidth = std::ceil(2 * canvas.width);
  const double pixelHeight = std::ceil(2 * canvas.height);
  if (pixelWidth > RenderedPile::largestBitmapSide || pixelHeight > RenderedPile::largestBitmapSide) return nullptr;

  const WidgetPileLayout::PoseMap poses =
      WidgetPileLayout::poses(items, entry.snapshot, {canvas.width, canvas.height});

  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto zOf = [&](std::size_t i) {
    const auto pose = poses.find(items[i].id);
    return pose == poses.end() ? 0.0 : pose->second.z;
  };
  // Sorts indexes from the bottom up. Being stable, it leaves cards of equal z in their selected
  // order, so the same entry stacks the same way each time.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return zOf(a) < zOf(b); });

  SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixelWidth),
                                                   static_cast<int>(pixelHeight)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  ContextHandle context(cairo_create(surface.get()));
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_scale(context.get(), 2, 2);

  auto pile = std::make_shared<RenderedPile>();
  pile->size = canvas;
  std::optional<Uuid> run;
  bool captureFailed = false;
  const auto& capturer = capture ? capture : std::function<Bitmap(cairo_surface_t*)>(captureSurface);
  // Ends the current run: stores the surface as an image layer and wipes it. Without a run nothing
  // is stored, so two moving cards in a row leave no empty bitmap between them.
  auto flush = [&] {
    if (run) {
      Bitmap image = capturer(surface.get());
      if (image) {
        pile->layers.push_back(RenderedPile::ImageLayer{*run, std::move(image)});
      } else {
        captureFailed = true;
      }
    }
    cairo_save(context.get());
    // Confined by save and restore; if CLEAR stayed set, the next cards would erase instead of
    // paint.
    cairo_set_operator(context.get(), CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(context.get(), 0, 0, canvas.width, canvas.height);
    cairo_fill(context.get());
    cairo_restore(context.get());
    run.reset();
  };

  // A material listed twice is painted once: layer ids stay unique.
  std::unordered_set<Uuid, UuidHash> seen;
  for (std::size_t index : order) {
    const WidgetMaterial& material = items[index];
    const auto pose = poses.find(material.id);
    if (pose == poses.end()) continue;
    if (!seen.insert(material.id).second) continue;
    if (entry.replay(material) != nullptr) {
      // Has to come before the moving layer is added, so that the cards below it stay below. With
      // still A and B, moving C and still D, the layers are an image named A, then C, then an
      // image named D.
      flush();
      pile->layers.push_back(RenderedPile::MovingLayer{material, pose->second});
    } else {
      // The first card of a run names its layer. Cards come from the bottom up, so that is the
      // lowest one.
      if (!run) run = material.id;
      paintStillCard(context.get(), material, pose->second, canvas.height, sharedFolder);
    }
  }
  // Stores the still cards above the last moving one, or the whole pile when nothing moves.
  flush();
  if (captureFailed) return nullptr;
  return pile;
}

}  // namespace stowpad::widget
