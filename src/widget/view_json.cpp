/*
 * Serialises a built widget view to JSON by walking its node tree. viewJson owns the writer and
 * returns its text, while writeViewJson appends the same object to a writer that the caller
 * already has. View-level values come first and keep their keys even when empty, as null; the
 * nodes follow recursively and leave out most fields that hold their plain value. The order of the
 * calls is the order of the keys, so moving a call changes the output.
 */
#include "view_json.hpp"

#include <cmath>

#include "rendered_pile.hpp"

namespace stowpad::widget {
namespace {

// Layout values are rounded to 1/1000 point: enough for any check, and stable.
double rounded(double value) { return std::isfinite(value) ? std::round(value * 1000) / 1000 : 0; }

// A NaN or infinite coordinate comes out as 0 through rounded, because JSON has no number for it;
// 12.34567 comes out as 12.346.
void writeFrame(JsonWriter& out, const ViewFrame& frame) {
  out.beginObject();
  out.plainKey("x");
  out.number(rounded(frame.x));
  out.plainKey("y");
  out.number(rounded(frame.y));
  out.plainKey("width");
  out.number(rounded(frame.width));
  out.plainKey("height");
  out.number(rounded(frame.height));
  out.endObject();
}

// The order is red, green, blue, alpha, and position is the only label a reader has.
void writeColour(JsonWriter& out, const Colour& colour) {
  out.beginArray();
  out.number(rounded(colour.red));
  out.number(rounded(colour.green));
  out.number(rounded(colour.blue));
  out.number(rounded(colour.alpha));
  out.endArray();
}

void writeNode(JsonWriter& out, const ViewNode& node) {
  out.beginObject();
  out.plainKey("kind");
  out.string(node.kind);
  // From here on a missing key carries meaning: no identity, no rotation, a zIndex of 0, no
  // clipping, hit testing on, no label.
  if (!node.identity.empty()) {
    out.plainKey("identity");
    out.string(node.identity);
  }
  out.plainKey("frame");
  writeFrame(out, node.frame);
  if (node.rotation != 0) {
    out.plainKey("rotation");
    out.number(rounded(node.rotation));
  }
  if (node.zIndex != 0) {
    out.plainKey("zIndex");
    out.number(node.zIndex);
  }
  if (node.clips) {
    out.plainKey("clips");
    out.boolean(true);
  }
  if (!node.hitTesting) {
    out.plainKey("hitTesting");
    out.boolean(false);
  }
  if (!node.accessibilityLabel.empty()) {
    out.plainKey("accessibilityLabel");
    out.string(node.accessibilityLabel);
  }
  // The three kinds share the text fields; a symbol stores its name in text but is written under
  // its own key.
  if (node.kind == "text" || node.kind == "empty" || node.kind == "symbol") {
    out.plainKey(node.kind == "symbol" ? "symbol" : "text");
    out.string(node.text);
    out.plainKey("fontSize");
    out.number(node.fontSize);
    if (node.fontWeight != 400) {
      out.plainKey("fontWeight");
      out.integer(node.fontWeight);
    }
    out.plainKey("colour");
    writeColour(out, node.colour);
    if (node.lineLimit > 0) {
      out.plainKey("lineLimit");
      out.integer(node.lineLimit);
    }
    // fontScale matters just for text that is allowed to shrink, so the two keys appear together
    // or not at all.
    if (node.minimumScaleFactor != 1) {
      out.plainKey("minimumScaleFactor");
      out.number(node.minimumScaleFactor);
      out.plainKey("fontScale");
      out.number(rounded(node.fontScale));
    }
  }
  if (node.kind == "picture") {
    out.plainKey("picture");
    out.string(node.picture);
  }
  if (node.kind == "picture" || node.kind == "imageLayer") {
    out.plainKey("fullColour");
    out.boolean(node.fullColour);
  }
  // The bitmap is described by its width and height in pixels; its contents are not written.
  if (node.kind == "imageLayer" && node.bitmap) {
    out.plainKey("pixels");
    out.beginArray();
    out.integer(cairo_image_surface_get_width(node.bitmap.get()));
    out.integer(cairo_image_surface_get_height(node.bitmap.get()));
    out.endArray();
  }
  if (node.transition) {
    out.plainKey("transition");
    out.beginObject();
    out.plainKey("insertion");
    out.beginObject();
    out.plainKey("offset");
    out.beginArray();
    out.number(rounded(node.transition->dx));
    out.number(rounded(node.transition->dy));
    out.endArray();
    out.plainKey("turnFrom");
    out.number(rounded(node.transition->turn));
    out.plainKey("turnTo");
    // The turn is an offset on top of the card's own rotation, so the end of the insertion is a
    // constant 0.
    out.number(0);
    out.endObject();
    out.plainKey("removal");
    out.null();
    out.endObject();
  }
  if (!node.children.empty()) {
    out.plainKey("children");
    out.beginArray();
    // Children keep their stored order. A reader has to apply zIndex, with ties in this order, to
    // get the painting order.
    for (const ViewNode& child : node.children) writeNode(out, child);
    out.endArray();
  }
  out.endObject();
}

}  // namespace

void writeViewJson(JsonWriter& out, const WidgetView& view) {
  out.beginObject();
  out.plainKey("family");
  out.string(familyName(view.family));
  out.plainKey("renderingMode");
  out.string(renderingModeName(view.renderingMode));
  out.plainKey("reduceMotion");
  out.boolean(view.reduceMotion);
  out.plainKey("size");
  out.beginArray();
  out.number(view.width);
  out.number(view.height);
  out.endArray();
  out.plainKey("locale");
  out.string(view.locale);
  out.plainKey("url");
  if (view.url) out.string(*view.url);
  else out.null();
  out.plainKey("animation");
  if (view.animation) {
    out.beginObject();
    out.plainKey("curve");
    out.string("timingCurve");
    out.plainKey("controlPoints");
    out.beginArray();
    out.beginArray();
    // With x fixed at 1/3 and 2/3 the x of the curve equals its parameter, so time runs evenly and
    // just first and second shape the motion. timingCurve depends on the same two x values and
    // must change together with these.
    out.number(1.0 / 3);
    out.number(view.animation->first);
    out.endArray();
    out.beginArray();
    out.number(2.0 / 3);
    out.number(view.animation->second);
    out.endArray();
    out.endArray();
    out.plainKey("duration");
    out.number(view.animation->duration);
    out.endObject();
  } else {
    out.null();
  }
  out.plainKey("animationValue");
  // An empty list and an absent value stay distinct: the first gives an empty array, the second
  // null.
  if (view.animationValue) {
    out.beginArray();
    for (const std::string& id : *view.animationValue) out.string(id);
    out.endArray();
  } else {
    out.null();
  }
  out.plainKey("root");
  writeNode(out, view.root);
  out.endObject();
}

std::string viewJson(const WidgetView& view) {
  JsonWriter out(4096);
  writeViewJson(out, view);
  return out.take();
}

}  // namespace stowpad::widget
