// The widget's views as a small tree of our own: each node has a kind, a frame
// in widget points (origin at the top-left, y downward, before rotation), a
// rotation about its centre (radians, clockwise on screen, as the declarative
// framework's rotation effect), a z-order, an identity, and for cards an
// insertion transition (an offset and a turn that both run back to zero under
// the view's animation). Texts are already looked up in the catalog of the
// snapshot's language. The tree is what tests inspect; view_painter paints it.
// Plain values; a tree may be read from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "box_entry.hpp"
#include "cairo_handles.hpp"
#include "stowpad/snapshot/widget_motion_replay.hpp"

namespace stowpad::widget {

enum class WidgetFamily { small, medium, large };
enum class RenderingMode { fullColor, accented, vibrant };

const char* familyName(WidgetFamily family) noexcept;
const char* renderingModeName(RenderingMode mode) noexcept;

struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct ViewFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double midX() const noexcept { return x + width / 2; }
  double midY() const noexcept { return y + height / 2; }
};

// An insertion transition: the node starts moved by (dx, dy) and turned by
// `turn` radians (RecordedTurn), and both run to 0.
struct ViewTransition {
  double dx = 0;
  double dy = 0;
  double turn = 0;
};

struct ViewNode {
  // "widget", "background", "pile", "empty", "imageLayer", "card", "picture",
  // "textCard", "header", "text", "symbol".
  std::string kind;
  std::string identity;  // empty: none of its own
  ViewFrame frame;
  double rotation = 0;
  double zIndex = 0;
  bool clips = false;
  bool hitTesting = true;
  std::string accessibilityLabel;

  // Texts and symbols.
  std::string text;  // the shown text; for symbols the symbol name
  double fontSize = 0;
  int fontWeight = 400;  // 500 medium
  Colour colour;
  int lineLimit = 0;            // 0: no limit
  double minimumScaleFactor = 1;
  double fontScale = 1;         // the shrink the layout applied (>= minimumScaleFactor)

  // Pictures and pre-rendered layers.
  std::string picture;  // file of a picture card
  Bitmap bitmap;        // bitmap of an image layer (2 pixels per point)
  bool fullColour = false;  // kept in full colour when rendered accented

  std::optional<ViewTransition> transition;
  std::vector<ViewNode> children;
};

struct WidgetView {
  WidgetFamily family = WidgetFamily::medium;
  RenderingMode renderingMode = RenderingMode::fullColor;
  bool reduceMotion = false;
  double width = 0;
  double height = 0;
  std::string locale;               // the snapshot's language
  std::optional<std::string> url;   // what a tap opens
  // The animation of the pile's changes, tied to `animationValue`: absent when
  // changes are not animated.
  std::optional<WidgetMotionReplay::FallTiming> animation;
  std::optional<std::vector<std::string>> animationValue;
  ViewNode root;
};

struct ViewEnvironment {
  WidgetFamily family = WidgetFamily::medium;
  double width = 364;  // display size in points
  double height = 170;
  RenderingMode renderingMode = RenderingMode::fullColor;
  bool reduceMotion = false;
  std::optional<std::string> sharedFolder;
  std::string scheme = "stowpad";  // the application's URL scheme
};

// The view of one timeline entry.
WidgetView buildWidgetView(const BoxEntry& entry, const ViewEnvironment& environment);

// scheme + "://open", or nothing when the scheme is not a valid URL scheme
// (a letter, then letters, digits, "+", "-" or ".").
std::optional<std::string> widgetURL(std::string_view scheme);
bool isValidURLScheme(std::string_view scheme) noexcept;

// Depth-first search for the first node of a kind / with an identity.
const ViewNode* findNode(const ViewNode& root, std::string_view kind) noexcept;
const ViewNode* findIdentity(const ViewNode& root, std::string_view identity) noexcept;
void collectNodes(const ViewNode& root, std::string_view kind, std::vector<const ViewNode*>& out);

}  // namespace stowpad::widget
