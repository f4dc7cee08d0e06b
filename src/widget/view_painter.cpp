/*
 * Turns a widget view into pixels. paint makes a surface and hands it to paintInto, which clears
 * the target, scales the context from points to pixels and starts the recursive paintNode at the
 * root. Node frames are in widget points at every depth, so children need no offset from their
 * parent, but they do inherit its clip and transform. For an animation, a caller gets an eased
 * progress from timingCurve, turns it into card offsets with changeMotion and passes these to the
 * painter. Reusing one painter across frames is what makes its two bitmap caches pay off.
 */
#include "view_painter.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "text_metrics.hpp"
#include "thumbnail_loader.hpp"

namespace stowpad::widget {
namespace {

// The radius is limited to half the shorter side so that the corner arcs cannot overlap: a radius
// of 20 on a 100 by 30 box becomes 15, and a negative size gives 0. The new sub-path keeps cairo
// from joining the first arc to an earlier point.
void roundedRectangle(cairo_t* context, double x, double y, double w, double h, double radius) {
  radius = std::max(std::min({radius, w / 2, h / 2}), 0.0);
  cairo_new_sub_path(context);
  cairo_arc(context, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(context, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(context, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(context, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(context);
}

void setColour(cairo_t* context, const Colour& colour) {
  cairo_set_source_rgba(context, colour.red, colour.green, colour.blue, colour.alpha);
}

// A grey copy (luminance) of a premultiplied surface: pictures the vibrant
// rendering mode does not keep in full colour.
Bitmap greyCopy(cairo_surface_t* source) {
  const int width = cairo_image_surface_get_width(source);
  const int height = cairo_image_surface_get_height(source);
  SurfaceHandle copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(source);
  cairo_surface_flush(copy.get());
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* out = cairo_image_surface_get_data(copy.get());
  const int inStride = cairo_image_surface_get_stride(source);
  const int outStride = cairo_image_surface_get_stride(copy.get());
  for (int y = 0; y < height; ++y) {
    const auto* a = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(y) * inStride);
    auto* b = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = a[x];
      const unsigned alpha = p >> 24;
      // The weights add up to 256, so the shift by 8 divides by their sum: pure white gives 255 *
      // 256 / 256 = 255. The channels are already premultiplied, so the grey stays within alpha
      // and needs no further multiplication.
      const unsigned grey = (((p >> 16) & 0xFF) * 54 + ((p >> 8) & 0xFF) * 183 + (p & 0xFF) * 19) >> 8;
      b[x] = (alpha << 24) | (grey << 16) | (grey << 8) | grey;
    }
  }
  cairo_surface_mark_dirty(copy.get());
  return shareSurface(std::move(copy));
}

void drawBitmap(cairo_t* context, cairo_surface_t* bitmap, double x, double y, double w, double h) {
  const double bw = cairo_image_surface_get_width(bitmap);
  const double bh = cairo_image_surface_get_height(bitmap);
  // Scaling by zero would put the cairo context in an error state and stop all later drawing on
  // it.
  if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0) return;
  cairo_save(context);
  cairo_translate(context, x, y);
  cairo_scale(context, w / bw, h / bh);
  cairo_set_source_surface(context, bitmap, 0, 0);
  // Filter and extend belong to the current source pattern, so they are set after the source.
  // Padding repeats the edge pixels, which keeps the border from blending with transparency when
  // the bitmap is resized.
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
  cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
  cairo_rectangle(context, 0, 0, bw, bh);
  cairo_fill(context);
  cairo_restore(context);
}

// Walks ten points 36 degrees apart, starting straight up and switching between the outer and the
// inner radius. An 11 by 10.45 frame gives radii of 5.225 and about 2.35.
void drawStar(cairo_t* context, const ViewFrame& frame) {
  const double cx = frame.midX();
  const double cy = frame.midY();
  const double outer = std::min(frame.width, frame.height) / 2;
  const double inner = outer * 0.45;
  cairo_new_path(context);
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -M_PI / 2 + i * M_PI / 5;
    cairo_line_to(context, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(context);
  cairo_fill(context);
}

void drawText(cairo_t* context, const ViewNode& node, bool centred) {
  PangoLayout* layout = makeTextLayout(context, node.text, node.fontSize * node.fontScale, node.fontWeight);
  // Half a point of slack: rounding must not cut a text its frame was measured for.
  pango_layout_set_width(layout, static_cast<int>((std::max(node.frame.width, 1.0) + 0.5) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  if (node.lineLimit == 1) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  } else {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pango reads a negative height as a number of lines per paragraph and a positive one as a
    // length, hence the sign. Without a limit the text wraps freely.
    if (node.lineLimit > 1) pango_layout_set_height(layout, -node.lineLimit);
  }
  if (centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  PangoRectangle logical;
  // The height depends on the width, wrapping and line limit, so it is read after these are set.
  pango_layout_get_extents(layout, nullptr, &logical);
  const double textHeight = logical.height / static_cast<double>(PANGO_SCALE);
  const double y = centred ? node.frame.y + (node.frame.height - textHeight) / 2 : node.frame.y;
  setColour(context, node.colour);
  cairo_move_to(context, node.frame.x, y);
  pango_cairo_show_layout(context, layout);
  g_object_unref(layout);
}

}  // namespace

// The end points are 0 and 1, so the first Bezier term vanishes and the last is t cubed. With
// first = 1/3, second = 2/3 and t = 0.5 the terms are 0.125 + 0.25 + 0.125 = 0.5, a straight line.
double timingCurve(double first, double second, double t) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  const double u = 1 - t;
  return 3 * t * u * u * first + 3 * t * t * u * second + t * t * t;
}

std::unordered_map<std::string, CardMotion> changeMotion(const WidgetView& before, const WidgetView& after,
                                                         double progress) {
  std::unordered_map<std::string, CardMotion> motion;
  std::vector<const ViewNode*> cards;
  collectNodes(after.root, "card", cards);
  // The share of the displacement still left: 1 at the start and 0 at the end, where cards sit at
  // their final place. A card that moves from midX 100 to 140 has dx = 0.75 * -40 = -30 at
  // progress 0.25.
  const double rest = 1 - progress;
  for (const ViewNode* card : cards) {
    // A transition takes precedence over an old position. A card with neither gets no entry, and
    // paintNode then draws it at rest.
    if (card->transition) {
      motion[card->identity] = {rest * card->transition->dx, rest * card->transition->dy,
                                rest * card->transition->turn};
    } else if (const ViewNode* old = findIdentity(before.root, card->identity); old && old->kind == "card") {
      motion[card->identity] = {rest * (old->frame.midX() - card->frame.midX()),
                                rest * (old->frame.midY() - card->frame.midY()), rest * (old->rotation - card->rotation)};
    }
  }
  return motion;
}

// A layer lands on whole device pixels whenever the widget does (its frame is
// the pile's), so it is resampled once per size into a bitmap of exactly those
// pixels and then copied. Resampling the full-canvas bitmaps on every frame
// took most of an arrival frame's time.
void ViewPainter::paintLayer(cairo_t* context, const Bitmap& bitmap, const ViewFrame& f, bool grey) {
  // Two opposite corners are enough to find the covered device pixels as long as the matrix has no
  // rotation or skew, which is checked below.
  double x0 = f.x;
  double y0 = f.y;
  double x1 = f.x + f.width;
  double y1 = f.y + f.height;
  cairo_user_to_device(context, &x0, &y0);
  cairo_user_to_device(context, &x1, &y1);
  cairo_matrix_t matrix;
  cairo_get_matrix(context, &matrix);
  // The tolerance absorbs floating-point noise from the scaling. A frame edge at 5 points is whole
  // at scale 2 (10) but not at scale 1.5 (7.5).
  const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  if (matrix.xy != 0 || matrix.yx != 0 || !whole(x0) || !whole(y0) || !whole(x1) || !whole(y1) || x1 <= x0 ||
      y1 <= y0) {
    // A rotated, skewed or unaligned layer is drawn straight through the current matrix and
    // bypasses the cache, so its grey copy is made again on each call.
    Bitmap shown = grey ? greyCopy(bitmap.get()) : bitmap;
    if (shown) drawBitmap(context, shown.get(), f.x, f.y, f.width, f.height);
    return;
  }
  const int width = static_cast<int>(std::lround(x1 - x0));
  const int height = static_cast<int>(std::lround(y1 - y0));
  const auto key = std::make_tuple(bitmap.get(), width, height, grey);
  auto found = layers_.find(key);
  if (found == layers_.end()) {
    Bitmap shown = grey ? greyCopy(bitmap.get()) : bitmap;
    Bitmap scaled;
    if (shown) {
      SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
      if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
        ContextHandle resample(cairo_create(surface.get()));
        drawBitmap(resample.get(), shown.get(), 0, 0, width, height);
        resample.reset();
        cairo_surface_flush(surface.get());
        scaled = shareSurface(std::move(surface));
      }
    }
    // The source is kept with its copy, so its address cannot be reused.
    found = layers_.emplace(key, std::make_pair(bitmap, scaled)).first;
  }
  const Bitmap& scaled = found->second.second;
  // A failed resample is cached as null too, so it is skipped here on later frames and not
  // attempted again.
  if (!scaled) return;
  cairo_save(context);
  // x0 and y0 are device coordinates already, so the current scale must not be applied a second
  // time. With it removed, one bitmap pixel covers one surface pixel.
  cairo_identity_matrix(context);
  cairo_set_source_surface(context, scaled.get(), x0, y0);
  cairo_rectangle(context, x0, y0, width, height);
  cairo_fill(context);
  cairo_restore(context);
}

// The size and the grey flag are part of the key because they change the pixels. Null results are
// stored as well, so an unreadable picture costs one attempt per key. Entries stay for the life of
// the painter: a file that changes under the same path keeps its first bitmap.
Bitmap ViewPainter::thumbnail(const std::string& path, int pixels, bool grey) {
  const auto key = std::make_tuple(path, pixels, grey);
  const auto found = thumbnails_.find(key);
  if (found != thumbnails_.end()) return found->second;
  Bitmap bitmap = loadThumbnail(path, pixels);
  if (bitmap && grey) bitmap = greyCopy(bitmap.get());
  thumbnails_.emplace(key, bitmap);
  return bitmap;
}

SurfaceHandle ViewPainter::paint(const WidgetView& view, double scale,
                                 const std::unordered_map<std::string, CardMotion>& motion) {
  const double s = scale > 0 && std::isfinite(scale) ? scale : 2;
  const double pw = std::ceil(view.width * s);
  const double ph = std::ceil(view.height * s);
  // Written as a negated condition so that a NaN size, which fails all comparisons, is rejected
  // before the cast to int.
  if (!(pw >= 1 && ph >= 1 && pw <= 16384 && ph <= 16384)) return nullptr;
  SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (!paintInto(surface.get(), view, s, motion)) return nullptr;
  return surface;
}

bool ViewPainter::paintInto(cairo_surface_t* target, const WidgetView& view, double scale,
                            const std::unordered_map<std::string, CardMotion>& motion) {
  // Kept in a member because paintNode needs it to choose thumbnail sizes. It repeats the check in
  // paint since callers can also come here directly.
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 2;
  ContextHandle context(cairo_create(target));
  cairo_set_operator(context.get(), CAIRO_OPERATOR_CLEAR);
  cairo_paint(context.get());
  cairo_set_operator(context.get(), CAIRO_OPERATOR_OVER);
  cairo_scale(context.get(), scale_, scale_);
  paintNode(context.get(), view.root, view, motion);
  // A cairo context keeps its first error and ignores later drawing, so one check at the end
  // covers the whole tree.
  const bool painted = cairo_status(context.get()) == CAIRO_STATUS_SUCCESS;
  context.reset();
  cairo_surface_flush(target);
  return painted;
}

// The save here and the restore after the children bracket the whole subtree: a card's transform
// or a pile's clip reaches its descendants but not its siblings. Kinds without a branch, such as
// widget and header, draw nothing themselves and just pass through to their children.
void ViewPainter::paintNode(cairo_t* context, const ViewNode& node, const WidgetView& view,
                            const std::unordered_map<std::string, CardMotion>& motion) {
  const ViewFrame& f = node.frame;
  const bool grey = view.renderingMode == RenderingMode::vibrant;
  cairo_save(context);

  if (node.kind == "background") {
    roundedRectangle(context, f.x, f.y, f.width, f.height, 20);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, f.y, 0, f.y + f.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.965, 0.965, 0.965);
    cairo_set_source(context, gradient);
    cairo_fill_preserve(context);
    cairo_pattern_destroy(gradient);
    // A 1-point border inside the shape.
    cairo_clip(context);
    // Clipping consumed the path, so it is built again for the stroke. The line is 2 points wide
    // and centred on the edge; the clip removes its outer half.
    roundedRectangle(context, f.x, f.y, f.width, f.height, 20);
    cairo_set_line_width(context, 2);
    cairo_set_source_rgba(context, 0, 0, 0, 0.04);
    cairo_stroke(context);
  } else if (node.kind == "pile") {
    // The clip takes the antialias setting in force when it is made, giving a hard edge. The
    // default is put back at once because the children inherit the setting.
    cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(context, f.x, f.y, f.width, f.height);
    cairo_clip(context);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_DEFAULT);
  } else if (node.kind == "imageLayer") {
    if (node.bitmap) paintLayer(context, node.bitmap, f, grey);
  } else if (node.kind == "card") {
    CardMotion move;
    if (const auto found = motion.find(node.identity); found != motion.end()) move = found->second;
    // Read from the last call up: move the card's centre to the origin, turn it there, then put it
    // at the centre plus the motion. The card therefore turns about its own middle.
    cairo_translate(context, f.midX() + move.dx, f.midY() + move.dy);
    cairo_rotate(context, node.rotation + move.rotation);
    cairo_translate(context, -f.midX(), -f.midY());
  } else if (node.kind == "picture") {
    // The longer side in device pixels, so a 40 by 30 point picture at scale 2 asks for 80. The
    // clamp comes before the cast to int.
    const int pixels = static_cast<int>(std::clamp(std::ceil(scale_ * std::max(f.width, f.height)), 2.0, 16384.0));
    if (Bitmap bitmap = thumbnail(node.picture, pixels, grey && !node.fullColour)) {
      drawBitmap(context, bitmap.get(), f.x, f.y, f.width, f.height);
    }
  } else if (node.kind == "textCard") {
    roundedRectangle(context, f.x, f.y, f.width, f.height, 4);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_fill_preserve(context);
    cairo_clip(context);
  } else if (node.kind == "text" || node.kind == "empty") {
    // Multi-line text is centred in its frame. Single-line text has a frame measured to fit and
    // starts at its top left.
    drawText(context, node, node.lineLimit != 1);
  } else if (node.kind == "symbol") {
    setColour(context, node.colour);
    drawStar(context, f);
  }

  // Children in z-order; equal z keeps their order.
  std::vector<std::size_t> order(node.children.size());
  // Indices are sorted instead of nodes because the view is const and nodes hold whole subtrees.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return node.children[a].zIndex < node.children[b].zIndex; });
  for (std::size_t i : order) paintNode(context, node.children[i], view, motion);
  cairo_restore(context);
}

// The error string is touched just on failure, so a caller must go by the return value.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace stowpad::widget
