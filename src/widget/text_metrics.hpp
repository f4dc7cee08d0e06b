// Text measurement with pango, as the view layout needs it: the size and the
// first baseline of a text set in the system font ("Sans") at a size in points.
// Safe from any thread (each call uses its own layout).
#pragma once

#include <pango/pangocairo.h>

#include <string_view>

namespace stowpad::widget {

struct TextMetrics {
  double width = 0;
  double height = 0;
  double baseline = 0;  // from the top of the first line
};

// One line, not wrapped.
TextMetrics measureText(std::string_view text, double fontSize, int weight);

// A pango layout for `text` on `context` (or a measuring context when null),
// set in "Sans" at `fontSize` points and `weight`. The caller unrefs it.
PangoLayout* makeTextLayout(cairo_t* context, std::string_view text, double fontSize, int weight);

}  // namespace stowpad::widget
