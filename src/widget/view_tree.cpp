/*
 * Builds the tree of nodes that the painter and the JSON writer consume. buildWidgetView runs a
 * short-lived ViewBuilder, which filters the materials once and then adds background, pile and
 * header, in that order. The pile comes from pre-rendered layers when the entry has them and from
 * a computed layout otherwise; both ways go through card, which converts canvas coordinates to
 * widget points. The search functions at the end walk a finished tree and return pointers into it,
 * valid while that tree stays alive and unchanged.
 */
#include "view_tree.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "rendered_pile.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"
#include "text_metrics.hpp"
#include "thumbnail_loader.hpp"
#include "widget_catalog.hpp"

namespace stowpad::widget {
namespace {

// Inset of the pile on all four sides: a widget 170 points wide leaves 170 - 2 * 5 = 160 for the
// pile.
constexpr double kPilePadding = 5;
constexpr double kHeaderSide = 12;
constexpr double kHeaderTop = 9;
constexpr double kHeaderSpacing = 2;
constexpr double kRowItemSpacing = 8;  // the stack's default spacing between items
constexpr double kRow2Spacing = 5;
constexpr int kMedium = 500;

// The two full-content colours apply in full-colour mode and the two system ones in the other
// modes; card text and the star keep their colour in all of them.
constexpr Colour kFullContent{0.12, 0.14, 0.18, 1};
constexpr Colour kFullSecondary{0.43, 0.45, 0.5, 1};
constexpr Colour kSystemPrimary{0, 0, 0, 0.85};
constexpr Colour kSystemSecondary{0, 0, 0, 0.5};
constexpr Colour kCardText{0.12, 0.14, 0.18, 1};
constexpr Colour kOrange{1.0, 0.584, 0.0, 1};

// The text form serves both as node identity and as the key for looking up poses in replay frames.
std::string idText(const Uuid& id) {
  const auto text = id.text();
  return std::string(text.data(), text.size());
}

// Returns a key for the catalog, not text to show. An unknown type falls back to the title for
// everything.
std::string typeTitleKey(std::string_view type) {
  if (type == "image") return "Images";
  if (type == "screenshot") return "Screenshots";
  if (type == "video") return "Video";
  if (type == "audio") return "Audio";
  if (type == "text") return "Text";
  if (type == "link") return "Links";
  if (type == "file") return "Other files";
  return "All";
}

// Measures before the string is moved into the node; the other way round would measure an emptied
// string. The frame fits one line, and callers whose position depends on that size pass 0, 0 and
// set it afterwards.
ViewNode textNode(std::string text, double x, double y, double fontSize, int weight, Colour colour) {
  const TextMetrics metrics = measureText(text, fontSize, weight);
  ViewNode node;
  node.kind = "text";
  node.text = std::move(text);
  node.fontSize = fontSize;
  node.fontWeight = weight;
  node.colour = colour;
  node.lineLimit = 1;
  node.frame = {x, y, metrics.width, metrics.height};
  return node;
}

class ViewBuilder {
 public:
  // The entry and the environment are kept by reference and must outlive the builder. The
  // selection is made once, so the pile and the item count work from the same list.
  ViewBuilder(const BoxEntry& entry, const ViewEnvironment& environment)
      : entry_(entry),
        environment_(environment),
        catalog_(WidgetCatalog::forLanguage(entry.snapshot.language)),
        full_(environment.renderingMode == RenderingMode::fullColor),
        items_(entry.snapshot.selected(entry.filter)) {}

  WidgetView build() {
    WidgetView view;
    view.family = environment_.family;
    view.renderingMode = environment_.renderingMode;
    view.reduceMotion = environment_.reduceMotion;
    view.width = environment_.width;
    view.height = environment_.height;
    view.locale = entry_.snapshot.language;
    view.url = widgetURL(environment_.scheme);

    const std::optional<WidgetMotionReplay>& replay = entry_.snapshot.replay;
    // The arriving ids are reported even under reduced motion; just the timing is withheld, so the
    // change is known but not animated.
    if (replay) view.animationValue = replay->arrivingIDs;
    if (!environment_.reduceMotion && replay) view.animation = replay->fallTiming();

    ViewNode& root = view.root;
    root.kind = "widget";
    root.frame = {0, 0, view.width, view.height};
    root.accessibilityLabel = catalog_.text("Open Stowpad");
    root.colour = full_ ? kFullContent : kSystemPrimary;

    ViewNode background;
    background.kind = "background";
    background.frame = root.frame;
    // The push order is the painting order for children of equal z: background below, then the
    // pile, with the header on top.
    root.children.push_back(std::move(background));
    root.children.push_back(pile());
    root.children.push_back(header());
    return view;
  }

 private:
  Colour secondary() const { return full_ ? kFullSecondary : kSystemSecondary; }

  ViewNode pile() {
    const double W = std::max(environment_.width - 2 * kPilePadding, 0.0);
    const double H = std::max(environment_.height - 2 * kPilePadding, 0.0);
    ViewNode area;
    area.kind = "pile";
    area.frame = {kPilePadding, kPilePadding, W, H};
    area.clips = true;

    // The message is made as ordinary text to get its measured size, then renamed and centred.
    // Text wider than the area gets a negative offset and is cut evenly on both sides by the
    // pile's clip.
    if (items_.empty()) {
      ViewNode empty = textNode(catalog_.text("No matching materials"), 0, 0, 12, 400, secondary());
      empty.kind = "empty";
      empty.frame.x = kPilePadding + (W - empty.frame.width) / 2;
      empty.frame.y = kPilePadding + (H - empty.frame.height) / 2;
      area.children.push_back(std::move(empty));
      return area;
    }

    if (entry_.pile) {
      const RenderedPile& pile = *entry_.pile;
      const double w = pile.size.width;
      const double h = pile.size.height;
      const double k = w > 0 ? W / w : 1;
      // Framed to w × h, scaled by k about its bottom centre, sitting on the
      // bottom edge of the W × H area.
      const double originX = kPilePadding + W / 2 - k * w / 2;
      // With W and H of 160 and a canvas of 320 by 300, k is 0.5, originX is 5 + 80 - 80 = 5 and
      // originY is 5 + 160 - 150 = 15. The scale follows the width alone, so a tall canvas reaches
      // above the area and is clipped there.
      const double originY = kPilePadding + H - k * h;
      // One counter runs over both kinds of layer, so moving cards keep their place between the
      // flat images.
      double z = 0;
      for (const RenderedPile::Layer& layer : pile.layers) {
        if (const auto* image = std::get_if<RenderedPile::ImageLayer>(&layer)) {
          ViewNode node;
          node.kind = "imageLayer";
          node.identity = idText(image->id);
          node.frame = {originX, originY, k * w, k * h};
          node.bitmap = image->bitmap;
          node.fullColour = environment_.renderingMode != RenderingMode::vibrant;
          node.zIndex = z++;
          area.children.push_back(std::move(node));
        } else {
          const auto& moving = std::get<RenderedPile::MovingLayer>(layer);
          ViewNode node = card(moving.material, moving.pose, h, originX, originY, k);
          node.zIndex = z++;
          area.children.push_back(std::move(node));
        }
      }
      return area;
    }

    const WidgetPileLayout::PoseMap poses = WidgetPileLayout::poses(items_, entry_.snapshot, {W, H});
    std::unordered_set<Uuid, UuidHash> seen;
    for (const WidgetMaterial& material : items_) {
      const auto pose = poses.find(material.id);
      // A material without a pose is skipped, and so is a repeated id, which would otherwise give
      // two cards with the same identity.
      if (pose == poses.end() || !seen.insert(material.id).second) continue;
      // These poses were computed for the W by H area itself, so no scaling is needed.
      ViewNode node = card(material, pose->second, H, kPilePadding, kPilePadding, 1);
      node.zIndex = pose->second.z;
      area.children.push_back(std::move(node));
    }
    return area;
  }

  // A card in a canvas `canvasHeight` high whose top-left lies at (originX,
  // originY) in the widget, drawn at `scale` widget points per canvas point.
  ViewNode card(const WidgetMaterial& material, const WidgetPose& pose, double canvasHeight, double originX,
                double originY, double scale) {
    // Under reduced motion the replay is treated as absent, which also keeps the plain id as
    // identity and leaves the transition unset.
    const WidgetMotionReplay* replay = environment_.reduceMotion ? nullptr : entry_.replay(material);
    const std::string id = idText(material.id);

    ViewNode node;
    node.kind = "card";
    // Adding the replay's id makes an arriving card a new node for whoever compares identities,
    // even if the same material was shown before.
    node.identity = replay ? id + idText(replay->id) : id;
    const double width = std::max(pose.width, 1.0) * scale;
    const double height = std::max(pose.height, 1.0) * scale;
    const double centreX = originX + scale * pose.x;
    // Canvas y grows upwards and widget y downwards. With a canvas 160 high, pose.y of 30, originY
    // of 5 and scale 1 the centre lies at 5 + 130 = 135. The angle changes sign below for the same
    // reason.
    const double centreY = originY + scale * (canvasHeight - pose.y);
    node.frame = {centreX - width / 2, centreY - height / 2, width, height};
    node.rotation = -pose.angle;
    node.accessibilityLabel = material.name;

    if (replay && !replay->frames.empty()) {
      const auto last = replay->frames.back().poses.find(id);
      if (last != replay->frames.back().poses.end() && last->second.width > 0) {
        // Relates the replay's coordinates to this canvas through the card's width in the last
        // frame, which the check above keeps from being zero. A width of 60 here against 120 there
        // gives s = 0.5, so an entrance at x 200 becomes 100; with pose.x at 80 the card starts 20
        // canvas points to the right.
        const double s = pose.width / last->second.width;
        if (const std::optional<WidgetPose> entrance = replay->visibleEntrance(id, canvasHeight, s)) {
          node.transition = ViewTransition{scale * (s * entrance->x - pose.x), scale * (pose.y - s * entrance->y),
                                           pose.angle - entrance->angle};
        }
      }
    }

    ViewNode face;
    // The face repeats the unrotated frame of its card; the turn comes from the card's transform
    // when it is painted.
    face.frame = node.frame;
    std::optional<std::string> path;
    if (environment_.sharedFolder) path = material.picturePath(*environment_.sharedFolder);
    // This checks whether a loader exists; the pixels are decoded later by the painter. Without a
    // shared folder, a path or a loader, the card shows the material's name.
    if (path && isLoadablePicture(*path)) {
      face.kind = "picture";
      face.picture = *path;
      face.fullColour = environment_.renderingMode != RenderingMode::vibrant;
    } else {
      face.kind = "textCard";
      ViewNode text;
      text.kind = "text";
      text.text = material.name;
      // Font size and insets follow the scale so that the text shrinks with its card: at 0.5 the
      // font is 4 points and the inset 2.5.
      text.fontSize = 8 * scale;
      text.colour = kCardText;
      text.lineLimit = 4;
      text.frame = {node.frame.x + 5 * scale, node.frame.y + 5 * scale, std::max(width - 10 * scale, 0.0),
                    std::max(height - 10 * scale, 0.0)};
      face.children.push_back(std::move(text));
    }
    node.children.push_back(std::move(face));
    return node;
  }

  ViewNode header() {
    ViewNode header;
    header.kind = "header";
    header.hitTesting = false;
    const double left = kHeaderSide;
    const double right = environment_.width - kHeaderSide;
    const double titleSize = environment_.family == WidgetFamily::small ? 16 : 18;

    ViewNode title =
        textNode(catalog_.text(entry_.filter.scope == "all" ? "All files" : "Today"), left, kHeaderTop, titleSize,
                 kMedium, full_ ? kFullContent : kSystemPrimary);
    title.identity = "title";
    title.minimumScaleFactor = 0.85;
    // The items on the right are placed by this baseline instead of by their tops, so text of
    // different sizes lines up.
    const double titleBaseline = kHeaderTop + measureText(title.text, titleSize, kMedium).baseline;

    // Trailing items, right to left.
    std::vector<ViewNode> trailing;
    // The cursor marks the right edge of the next item and moves left by the item's width, then by
    // the spacing.
    double x = right;
    if (entry_.filter.type != "all") {
      ViewNode type = textNode(catalog_.text(typeTitleKey(entry_.filter.type)), 0, 0, 11, 400, secondary());
      type.identity = "type";
      x -= type.frame.width;
      type.frame.x = x;
      type.frame.y = titleBaseline - measureText(type.text, 11, 400).baseline;
      trailing.push_back(std::move(type));
      x -= kRowItemSpacing;
    }
    if (entry_.filter.favoritesOnly) {
      ViewNode star;
      star.kind = "symbol";
      star.identity = "favorites";
      star.text = "star.fill";
      star.fontSize = 11;
      star.colour = kOrange;
      const double side = 11;
      x -= side;
      // The symbol sits on the baseline like a capital letter.
      star.frame = {x, titleBaseline - side * 0.85, side, side * 0.95};
      trailing.push_back(std::move(star));
      x -= kRowItemSpacing;
    }
    // The title keeps what the trailing items leave, shrinking to 0.85 first.
    const double available = std::max((trailing.empty() ? right : x - kRowItemSpacing) - left, 0.0);
    // In a widget 170 wide with just the star, x ends at 158 - 11 - 8 = 139, leaving 139 - 8 - 12
    // = 119. A title of 130 shrinks by about 0.915 and fits. One of 200 stops at 0.85, which is
    // still 170 wide, so its frame is capped at 119 and the painter ends it with an ellipsis.
    if (title.frame.width > available && title.frame.width > 0) {
      title.fontScale = std::max(available / title.frame.width, title.minimumScaleFactor);
      title.frame.width = std::min(title.frame.width * title.fontScale, available);
    }
    double row1Bottom = title.frame.y + title.frame.height * title.fontScale;
    header.children.push_back(std::move(title));
    for (ViewNode& item : trailing) {
      row1Bottom = std::max(row1Bottom, item.frame.y + item.frame.height);
      header.children.push_back(std::move(item));
    }

    const double row2Top = row1Bottom + kHeaderSpacing;
    ViewNode count = textNode(catalog_.itemCount(static_cast<long long>(items_.size())), left, row2Top, 10, 400,
                              secondary());
    count.identity = "count";
    double rowHeight = count.frame.height;
    // The width and height of the count are read before the node is moved into the header.
    double next = left + count.frame.width + kRow2Spacing;
    header.children.push_back(std::move(count));
    if (entry_.filter.source != "all") {
      const std::string label =
          std::string("\u00B7 ") + catalog_.text(entry_.filter.source == "clipboard" ? "Copied content" : "Actively collected");
      ViewNode source = textNode(label, next, row2Top, 10, 400, secondary());
      source.identity = "source";
      // Whatever does not fit before the right margin is cut from the frame, and the painter then
      // shortens the text.
      source.frame.width = std::min(source.frame.width, std::max(right - next, 0.0));
      rowHeight = std::max(rowHeight, source.frame.height);
      header.children.push_back(std::move(source));
    }
    header.frame = {left, kHeaderTop, right - left, row2Top + rowHeight - kHeaderTop};
    return header;
  }

  const BoxEntry& entry_;
  const ViewEnvironment& environment_;
  WidgetCatalog catalog_;
  bool full_;
  std::vector<WidgetMaterial> items_;
};

}  // namespace

// The return after the switch covers a value outside the enumerators, such as one cast from an
// integer.
const char* familyName(WidgetFamily family) noexcept {
  switch (family) {
    case WidgetFamily::small: return "small";
    case WidgetFamily::medium: return "medium";
    case WidgetFamily::large: return "large";
  }
  return "medium";
}

const char* renderingModeName(RenderingMode mode) noexcept {
  switch (mode) {
    case RenderingMode::fullColor: return "full";
    case RenderingMode::accented: return "accented";
    case RenderingMode::vibrant: return "vibrant";
  }
  return "full";
}

bool isValidURLScheme(std::string_view scheme) noexcept {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  // The cast avoids passing a negative char to the character tests, which is undefined. The limit
  // of 0x80 keeps out letters that a locale might accept beyond ASCII. So my-app passes, while
  // 1app already fails on its first character.
  return std::all_of(scheme.begin(), scheme.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '+' || c == '-' || c == '.');
  });
}

std::optional<std::string> widgetURL(std::string_view scheme) {
  if (!isValidURLScheme(scheme)) return std::nullopt;
  return std::string(scheme) + "://open";
}

WidgetView buildWidgetView(const BoxEntry& entry, const ViewEnvironment& environment) {
  return ViewBuilder(entry, environment).build();
}

// Tests a node before its children and takes them in stored order, so the first match in reading
// order wins, not the topmost in z.
const ViewNode* findNode(const ViewNode& root, std::string_view kind) noexcept {
  if (root.kind == kind) return &root;
  for (const ViewNode& child : root.children) {
    if (const ViewNode* found = findNode(child, kind)) return found;
  }
  return nullptr;
}

// Searches like findNode. Nodes without an identity hold an empty string, so searching for an
// empty identity finds the first of those.
const ViewNode* findIdentity(const ViewNode& root, std::string_view identity) noexcept {
  if (root.identity == identity) return &root;
  for (const ViewNode& child : root.children) {
    if (const ViewNode* found = findIdentity(child, identity)) return found;
  }
  return nullptr;
}

// Appends in the same order without clearing the list, so results from several trees can be
// gathered in one.
void collectNodes(const ViewNode& root, std::string_view kind, std::vector<const ViewNode*>& out) {
  if (root.kind == kind) out.push_back(&root);
  for (const ViewNode& child : root.children) collectNodes(child, kind, out);
}

}  // namespace stowpad::widget
