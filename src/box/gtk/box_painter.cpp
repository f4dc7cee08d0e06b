/*
 * Draws a frame of the box with cairo: the rim and floor, the visible cards from the bottom of the
 * pile to the top, the rim's edge again, then the labels. Cards are not drawn afresh each frame;
 * paintCards() places images that cardImage() caches per card. Thumbnails come from
 * loadNextPicture(), one a call, and a picture card stays a blank face until its own is made.
 * Pictures, their masks, card images and icons are kept between frames, and keepOnly() drops those
 * of cards that are gone. World positions have y upward from the floor, cairo's have y downward,
 * so heights and angles are negated on the way.
 */
#include "box_painter.hpp"

#include <cmath>
#include <numbers>

#include "stowpad/geometry/box_window_geometry.hpp"
#include "stowpad/geometry/image_card_sizing.hpp"
#include "text_metrics.hpp"
#include "thumbnail_loader.hpp"

namespace stowpad::box {
namespace {

constexpr double kCardRadius = 6;
constexpr double kTextSize = 10;
// Blank border around a card's image. The shadow, offset by (1, 2), and the outline must stay
// within it, or the image's edge cuts them off; visibleCards() counts on it as well.
constexpr double kShadow = 3;

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Keeps the arcs from overlapping on small shapes: a radius of 6 on a 20 by 8 rectangle becomes
  // 4.
  r = std::min({r, w / 2, h / 2});
  // Starts a fresh contour, so no line is drawn from an earlier current point. The shape is added
  // to the path already there, which paintRimEdge() needs; the caller fills, strokes or clips.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

void paintChrome(cairo_t* cr, Size size) {
  using namespace BoxWindowGeometry;
  // The whole outline is filled in the rim's colour and the floor laid over it, so the rim is what
  // stays uncovered.
  roundedRect(cr, 0, 0, size.width, size.height, outerRadius);
  cairo_set_source_rgb(cr, 0.50, 0.42, 0.33);  // the rim
  cairo_fill(cr);
  roundedRect(cr, rim, rim, size.width - 2 * rim, size.height - 2 * rim, innerRadius);
  cairo_set_source_rgb(cr, 0.93, 0.90, 0.85);  // the floor of the box
  cairo_fill(cr);
}

// The rim's inner edge: what lies inside `cover` (a rectangle inside the
// window's rounded outline) and outside the floor's rounded outline.
void paintRimEdge(cairo_t* cr, Rect cover, Rect content) {
  cairo_save(cr);
  // With the even-odd rule a point inside both shapes counts twice and stays unpainted, which
  // leaves the gap between the rectangle and the rounded floor. The restore puts the fill rule
  // back for later drawing.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, cover.minX(), cover.minY(), cover.width(), cover.height());
  roundedRect(cr, content.minX(), content.minY(), content.width(), content.height(), BoxWindowGeometry::innerRadius);
  // Must equal the rim colour in paintChrome(), or the repainted corners would show as patches.
  cairo_set_source_rgb(cr, 0.50, 0.42, 0.33);
  cairo_fill(cr);
  cairo_restore(cr);
}

void paintLabel(cairo_t* cr, const std::string& text, double centreX, double y, double maxWidth) {
  PangoLayout* layout = widget::makeTextLayout(cr, text, kTextSize, PANGO_WEIGHT_BOLD);
  // Pango counts in units of 1/PANGO_SCALE. Text wider than this is cut with an ellipsis, so the
  // pill is at most about maxWidth + 12 wide.
  pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  // For text 60 by 13 centred on 100, the pill runs from 64 to 136 and is 19 high, and the text
  // starts at 70, 3 below the pill's top.
  roundedRect(cr, centreX - w / 2.0 - 6, y, w + 12, h + 6, 5);
  cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.85);
  cairo_fill(cr);
  cairo_move_to(cr, centreX - w / 2.0, y + 3);
  cairo_set_source_rgb(cr, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Whether any pixel of an ARGB32 surface is less than fully opaque.
bool hasTransparency(cairo_surface_t* surface) {
  // Cairo may still hold pending drawing; the flush makes the pixels current before they are read
  // directly.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride in bytes, which may be larger than width * 4. Pixels are native
    // 32-bit words with alpha in the top byte, so the shift below works in either byte order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      if ((row[x] >> 24) != 0xff) return true;
    }
  }
  return false;
}

// The RGBA pixels of an ARGB32 surface (premultiplied, as the mask reads only alpha).
RasterImage rasterOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  RasterImage image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.pixels.reserve(static_cast<std::size_t>(image.width * image.height * 4));
  for (std::int64_t y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (std::int64_t x = 0; x < image.width; ++x) {
      const std::uint32_t p = row[x];
      // Reorders each word to R, G, B, A bytes: 0x80402010 becomes 40, 20, 10, 80 in hex.
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                               static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
    }
  }
  return image;
}

}  // namespace

Rect contentRect(Size size) {
  const double rim = BoxWindowGeometry::rim;
  // At least 1 by 1, so a window no larger than its rim still gives a usable rectangle.
  return Rect(rim, rim, std::max(size.width - 2 * rim, 1.0), std::max(size.height - 2 * rim, 1.0));
}

Size windowSize(BoxSize preset) { return preset.size(); }

// Looks a thumbnail up without loading it, so it can be called while painting. Null covers both a
// picture not tried yet and one that failed; pictures_.contains() tells them apart. The pointer
// leads into the map, which keepOnly() rebuilds, so it must not be kept across that call.
BoxPainter::Picture* BoxPainter::madePicture(const BoxMaterial& material) {
  const auto found = pictures_.find(material.id);
  if (found == pictures_.end() || !found->second.bitmap) return nullptr;
  return &found->second;
}

BoxPainter::Picture* BoxPainter::picture(const BoxMaterial& material) {
  if (!material.isPicture()) return nullptr;
  // A failed load is stored too, with an empty bitmap, so an unreadable file is tried once and not
  // on every call.
  auto found = pictures_.find(material.id);
  if (found == pictures_.end()) {
    // The card's natural size in device pixels: a card is never drawn larger.
    const int pixels = static_cast<int>(
        std::ceil(std::max(material.cardSize.width, material.cardSize.height) * deviceScale_));
    // A card of 120 by 80 at device scale 2 asks for 240 pixels. The scale is the one paintCards()
    // last stored.
    Picture made{widget::loadThumbnail(material.storedPath, pixels), false, {}, false};
    made.transparent = made.bitmap && hasTransparency(made.bitmap.get());
    found = pictures_.emplace(material.id, std::move(made)).first;
  }
  return found->second.bitmap ? &found->second : nullptr;
}

const ImageAlphaMask* BoxPainter::cutOut(const BoxMaterial& material) {
  // Unlike the painting methods, this loads the picture if it was not made yet, so the answer does
  // not depend on how far loadNextPicture() has come.
  Picture* entry = picture(material);
  return entry != nullptr ? mask(*entry) : nullptr;
}

const ImageAlphaMask* BoxPainter::mask(Picture& entry) {
  // An opaque picture is a full rectangle: no mask is made or kept for it.
  if (!entry.transparent) return nullptr;
  if (!entry.masked) {
    // Set even when no mask comes out, so the pixels are copied and examined once per picture.
    entry.masked = true;
    entry.mask = ImageAlphaMask::make(rasterOf(entry.bitmap.get()));
    if (entry.mask && !entry.mask->irregular()) entry.mask.reset();  // only see-through at its edges
  }
  return entry.mask && entry.mask->irregular() ? &*entry.mask : nullptr;
}

bool BoxPainter::loadNextPicture(const BoxScene& scene) {
  const std::vector<CardPose> poses = scene.world().poses();
  // From the end of the list, as later poses are painted over earlier ones: the topmost pictures
  // appear first.
  for (auto pose = poses.rbegin(); pose != poses.rend(); ++pose) {
    const BoxMaterial* material = scene.material(pose->id);
    // Pictures already tried are skipped, failed ones included, and so are cards that are not
    // pictures, for which picture() stores nothing. Without these tests the same card would be
    // found again and the method would never return false.
    if (material == nullptr || !material->isPicture() || pictures_.contains(material->id)) continue;
    picture(*material);
    // One load a call, so the caller can do other work in between. True means one was tried, not
    // that it succeeded.
    return true;
  }
  return false;
}

// Copies the wanted entries into new maps and swaps them in. Icons are kept, as they go by icon
// name and not by card.
void BoxPainter::keepOnly(const std::vector<BoxMaterial>& materials) {
  std::map<Uuid, Picture> kept;
  std::map<Uuid, CardImage> keptCards;
  for (const BoxMaterial& material : materials) {
    if (auto found = pictures_.find(material.id); found != pictures_.end()) kept.insert(*found);
    if (auto found = cards_.find(material.id); found != cards_.end()) keptCards.insert(*found);
  }
  pictures_ = std::move(kept);
  cards_ = std::move(keptCards);
}

cairo_surface_t* BoxPainter::cardImage(const BoxMaterial& material, double scale, double deviceScale,
                                       cairo_surface_t* target) {
  // Creates an empty entry for a new card; its missing bitmap fails the test below, so the card is
  // drawn.
  CardImage& entry = cards_[material.id];
  // A picture card is drawn again once its thumbnail was made (or failed).
  const bool withPicture = !material.isPicture() || pictures_.contains(material.id);
  // Anything else that paintCard() comes to depend on must join this test, or a stale image is
  // returned.
  if (entry.bitmap && entry.scale == scale && entry.deviceScale == deviceScale && entry.favorite == material.favorite &&
      entry.withPicture == withPicture) {
    return entry.bitmap.get();
  }
  // Room for the shadow around the card.
  const double w = material.cardSize.width * scale + 2 * kShadow;
  const double h = material.cardSize.height * scale + 2 * kShadow;
  // A card of 100 by 60 at scale 1 is 106 by 66 with the border, which makes 212 by 132 pixels at
  // device scale 2.
  const int pixelsWide = static_cast<int>(std::ceil(w * deviceScale));
  const int pixelsHigh = static_cast<int>(std::ceil(h * deviceScale));
  // An image the display server can read without a copy (shared memory under
  // X11), made once: placing it on a frame then costs no upload of its own.
  // Cards made as plain images were copied into fresh shared memory on every
  // frame (paint 6-7 ms a frame with 50 cards shown, against 3-3.5 ms).
  widget::SurfaceHandle surface(target != nullptr ? cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32,
                                                                                      pixelsWide, pixelsHigh)
                                                  : nullptr);
  // Cairo reports failure through the surface's status. A plain image surface then takes its place
  // and draws the same card.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh));
  }
  // From here on drawing is in logical units, whatever the pixel density.
  cairo_surface_set_device_scale(surface.get(), deviceScale, deviceScale);
  cairo_t* cr = cairo_create(surface.get());
  // paintCard() draws around the origin, so the origin moves to the middle of the image.
  cairo_translate(cr, w / 2, h / 2);
  paintCard(cr, material, scale);
  cairo_destroy(cr);
  // The entry owns the image. The returned pointer is valid until this card is redrawn or dropped
  // by keepOnly().
  entry = CardImage{widget::shareSurface(std::move(surface)), scale, deviceScale, material.favorite, withPicture};
  return entry.bitmap.get();
}

void BoxPainter::paintFileIcon(cairo_t* cr, const BoxMaterial& material, double x, double y, double size) {
  gboolean uncertain = FALSE;
  // Goes by the name alone: no data is passed, so the file is not opened.
  gchar* type = g_content_type_guess(material.storedPath.c_str(), nullptr, 0, &uncertain);
  gchar* iconName = g_content_type_get_generic_icon_name(type);
  const std::string name = iconName != nullptr ? iconName : "text-x-generic";
  g_free(iconName);
  g_free(type);
  auto found = icons_.find(name);
  if (found == icons_.end()) {
    widget::Bitmap bitmap;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name.c_str(), 48,
                                                 GTK_ICON_LOOKUP_FORCE_SIZE, &error);
    if (error != nullptr) g_error_free(error);
    if (pixbuf != nullptr) {
      bitmap = widget::shareSurface(widget::SurfaceHandle(gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr)));
      g_object_unref(pixbuf);
    }
    // An icon the theme lacks is stored as an empty bitmap, so it is looked up once and drawn as
    // the plain block below.
    found = icons_.emplace(name, bitmap).first;
  }
  if (found->second) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // An icon 48 wide drawn at size 36 is scaled by 0.75.
    const double k = size / cairo_image_surface_get_width(found->second.get());
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, found->second.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  } else {
    roundedRect(cr, x, y, size, size, 4);
    cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
    cairo_fill(cr);
  }
}

// Draws one card centred on (0, 0), unrotated; paintCards() turns and places the finished image.
void BoxPainter::paintCard(cairo_t* cr, const BoxMaterial& material, double scale) {
  const double w = material.cardSize.width * scale;
  const double h = material.cardSize.height * scale;
  roundedRect(cr, -w / 2 + 1, -h / 2 + 2, w, h, kCardRadius);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.18);  // shadow
  cairo_fill(cr);
  Picture* shown = madePicture(material);
  // A picture with an irregular see-through shape gets neither the white face nor the outline, so
  // what lies beneath shows through. opaqueFace() makes the same test and must agree with it.
  if (shown == nullptr || mask(*shown) == nullptr) {
    roundedRect(cr, -w / 2, -h / 2, w, h, kCardRadius);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, material.favorite ? 0.6 : 0.15);
    cairo_set_line_width(cr, material.favorite ? 2 : 1);
    cairo_stroke(cr);
  }
  const double inset = ImageCardSizing::imageInset * scale;
  // A picture whose load failed is in the map and goes on, to be shown as a file icon with its
  // name.
  if (material.isPicture() && !pictures_.contains(material.id)) return;  // its thumbnail is still to be made
  if (shown != nullptr) {
    cairo_surface_t* surface = shown->bitmap.get();
    const double pw = w - 2 * inset;
    const double ph = h - 2 * inset;
    cairo_save(cr);
    cairo_translate(cr, -pw / 2, -ph / 2);
    // Fits the thumbnail to the card whatever its resolution: 200 pixels over a width of 100 give
    // a factor of 0.5.
    cairo_scale(cr, pw / cairo_image_surface_get_width(surface), ph / cairo_image_surface_get_height(surface));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  const bool textual = material.category == CaptureCategory::text || material.category == CaptureCategory::link;
  // For a card 80 high at scale 1, the icon spans -32 to 4 around the centre, and the name starts
  // at 4 with 32 to fill, which ends it 4 above the card's lower edge.
  if (!textual) paintFileIcon(cr, material, -18 * scale, -h / 2 + 8 * scale, 36 * scale);
  PangoLayout* layout =
      widget::makeTextLayout(cr, textual ? material.text : material.name, kTextSize * scale, PANGO_WEIGHT_NORMAL);
  pango_layout_set_width(layout, static_cast<int>((w - 2 * inset - 4) * PANGO_SCALE));
  // Pango applies a height limit only together with ellipsizing, so the two calls belong together:
  // text beyond the height ends in an ellipsis.
  pango_layout_set_height(layout, static_cast<int>((textual ? h - 2 * inset - 4 : h / 2 - 8) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  cairo_move_to(cr, -w / 2 + inset + 2, textual ? -h / 2 + inset + 2 : 4 * scale);
  cairo_set_source_rgb(cr, material.category == CaptureCategory::link ? 0.1 : 0.15,
                       material.category == CaptureCategory::link ? 0.3 : 0.15,
                       material.category == CaptureCategory::link ? 0.7 : 0.15);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

std::optional<CardPose> BoxPainter::paintCards(cairo_t* cr, Rect content, const BoxScene& scene) {
  const double scale = scene.world().scale();
  double deviceScale = 1;
  double ignored = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &deviceScale, &ignored);
  // Kept for picture(), which needs the pixel density to choose a thumbnail size.
  deviceScale_ = deviceScale;
  const double floorY = content.maxY();  // content y = 0 in window pixels (y downward)
  const std::vector<CardPose> poses = scene.world().poses();
  // One flag per pose in the same order, so both lists share the index n.
  const std::vector<bool>& shown = visibleCards(poses, content, scene);
  std::optional<CardPose> hovered;
  painted_ = 0;
  for (std::size_t n = 0; n < poses.size(); ++n) {
    const CardPose& pose = poses[n];
    // Noted before covered cards are skipped, so the result does not depend on the culling.
    if (scene.pointer().hovered() == pose.id) hovered = pose;
    const BoxMaterial* material = scene.material(pose.id);
    if (material == nullptr || !shown[n]) continue;
    cairo_surface_t* image = cardImage(*material, scale, deviceScale, cairo_get_target(cr));
    ++painted_;
    cairo_save(cr);
    // With the content from x 10 and its floor at y 210, a centre of (50, 30) in the world lands
    // at (60, 180).
    cairo_translate(cr, content.minX() + pose.centre.x, floorY - pose.centre.y);
    cairo_rotate(cr, -pose.angle);
    // Back from pixels to logical units, so that the image's middle falls on the card's centre.
    const double imageWidth = cairo_image_surface_get_width(image) / deviceScale;
    const double imageHeight = cairo_image_surface_get_height(image) / deviceScale;
    cairo_set_source_surface(cr, image, -imageWidth / 2, -imageHeight / 2);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return hovered;
}

bool BoxPainter::opaqueFace(const BoxMaterial& material) {
  Picture* shown = madePicture(material);
  // A picture still to be made counts as opaque, since it is drawn as a blank white card. Nothing
  // is loaded here.
  return shown == nullptr || mask(*shown) == nullptr;
}

const std::vector<bool>& BoxPainter::visibleCards(const std::vector<CardPose>& poses, Rect content,
                                                  const BoxScene& scene) {
  if (cullingOff_) {
    everyCard_.assign(poses.size(), true);
    return everyCard_;
  }
  footprints_.clear();
  const double scale = scene.world().scale();
  // With the constants above, a card paints up to 4.5 beyond its edge and covers others only from
  // 3.8 inside it. The 0.3 fits the corner: a radius of 6 cuts in by 6 * (1 - 0.707), about 1.76,
  // on each axis, and 6 * 0.3 is 1.8. One footprint is added per pose, so the result keeps the
  // poses' indices.
  for (const CardPose& pose : poses) {
    const BoxMaterial* material = scene.material(pose.id);
    CardFootprint card;
    card.centre = pose.centre;
    card.angle = pose.angle;
    card.size = Size{pose.natural.width * scale, pose.natural.height * scale};
    // The shadow and outline reach kShadow beyond the card; the image's
    // placement on whole pixels and its filtering, a pixel and a half more.
    card.paintMargin = kShadow + 1.5;
    // Inside the rounded corners' arcs, and clear of the filtered edge.
    card.opaqueInset = kCardRadius * 0.3 + 2;
    card.opaque = material == nullptr || opaqueFace(*material);
    footprints_.push_back(card);
  }
  // The cards are clipped to the content's rectangle on whole pixels: a
  // point around it may still show.
  const Rect area(-1, -1, content.width() + 2, content.height() + 2);
  return occlusion_.visible(footprints_, area);
}

void BoxPainter::paint(cairo_t* cr, Size size, const BoxScene& scene, Vector wobble, const std::string& message) {
  cairo_save(cr);
  // Wipes the last frame to full transparency, so what lies outside the rounded outline is
  // see-through. Done before the wobble moves the origin, so the whole surface is cleared.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, wobble.dx, -wobble.dy);
  paintChrome(cr, size);
  const Rect content = contentRect(size);
  // The cards are clipped to the content's rectangle (whole pixels, which
  // cairo composites without a clip mask) and the rim is painted again over
  // them: the same picture as clipping each card to the rounded floor.
  const double left = std::floor(content.minX());
  // Rounded outward: content from 10.5 to 189.5 gives a cover from 10 to 190, so no part of the
  // floor is cut off.
  const double top = std::floor(content.minY());
  const Rect cover(left, top, std::ceil(content.maxX()) - left, std::ceil(content.maxY()) - top);
  cairo_save(cr);
  cairo_rectangle(cr, cover.minX(), cover.minY(), cover.width(), cover.height());
  cairo_clip(cr);
  const std::optional<CardPose> hovered = paintCards(cr, content, scene);
  // Lifts the cards' clip. Clips only ever shrink, so it could not be widened again in any other
  // way.
  cairo_restore(cr);
  // Must follow the cards, whose corners may reach over the floor's rounded outline, and come
  // before the labels.
  paintRimEdge(cr, cover, content);
  roundedRect(cr, content.minX(), content.minY(), content.width(), content.height(), BoxWindowGeometry::innerRadius);
  cairo_clip(cr);
  if (hovered) {
    const BoxMaterial* material = scene.material(hovered->id);
    const double scale = scene.world().scale();
    const double floorY = content.maxY();
    // With the floor at 210, a centre 100 up and a card 60 high at scale 1, the card's top is at
    // 80 and the label starts at 56. The card's rotation is not counted.
    const double labelTop = floorY - hovered->centre.y - hovered->natural.height * scale / 2 - 24;
    paintLabel(cr, material->name, content.minX() + hovered->centre.x, std::max(labelTop, content.minY() + 2),
               content.width() - 20);
  }
  // Drawn last, so the message lies over the cards and over a hovered card's name.
  if (!message.empty()) paintLabel(cr, message, content.midX(), content.maxY() - 30, content.width() - 24);
  cairo_restore(cr);
}

}  // namespace stowpad::box
