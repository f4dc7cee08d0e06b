/*
 * Builds Pango layouts with one fixed setup and measures text with them. measureText asks
 * makeTextLayout for a layout without a drawing context and reads its extents and baseline. A
 * caller that draws passes its own cairo context and gets the same font, size and hinting
 * settings, which is what lets a measured frame fit the drawn text. A layout is handed over with
 * one reference that the receiver must release.
 */
#include "text_metrics.hpp"

#include "cairo_handles.hpp"

namespace stowpad::widget {

PangoLayout* makeTextLayout(cairo_t* context, std::string_view text, double fontSize, int weight) {
  PangoLayout* layout = nullptr;
  if (context != nullptr) {
    layout = pango_cairo_create_layout(context);
  } else {
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    ContextHandle measuring(cairo_create(surface.get()));
    layout = pango_cairo_create_layout(measuring.get());
  }
  // Unhinted metrics: a text measures the same at every scale it is drawn at.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size bypasses the resolution of the font map: a fontSize of 12 becomes 12 * 1024 =
  // 12288 Pango units.
  pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

TextMetrics measureText(std::string_view text, double fontSize, int weight) {
  PangoLayout* layout = makeTextLayout(nullptr, text, fontSize, weight);
  // A line break in the text must not start a second line, or the height would cover more than
  // one.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  TextMetrics metrics;
  metrics.width = logical.width / static_cast<double>(PANGO_SCALE);
  metrics.height = logical.height / static_cast<double>(PANGO_SCALE);
  metrics.baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
  g_object_unref(layout);
  return metrics;
}

}  // namespace stowpad::widget
