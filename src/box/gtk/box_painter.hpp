// BoxPainter: paints a box with cairo and pango: the rim and rounded body of
// the window chrome (BoxWindowGeometry's measures), the cards of the scene at
// their poses (pictures from thumbnails, texts, file names with the icon
// theme's icon), the hovered card's name and the in-window message.
// Thumbnails are made at the card's natural size at the screen's scale
// factor, one at a time between frames (loadNextPicture), so the first frame
// comes before every picture is decoded; a picture card without its thumbnail
// yet is drawn as a plain card. Each card is drawn once per size and kept
// until the card goes, in an image the display server shares; a frame only
// places the images of the cards that show, leaving out those lying wholly
// under opaque cards (CardOcclusion). The cards are painted straight onto the
// window's surface: under X11 it lives in the display server, which composites
// them beside this process (a frame composed in memory first and handed over
// in one paint measured slower: 12 ms against 3-3.5 ms with 50 cards shown).
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "box_scene.hpp"
#include "card_occlusion.hpp"
#include "cairo_handles.hpp"
#include "stowpad/geometry/box_size.hpp"
#include "stowpad/geometry/image_alpha_mask.hpp"

namespace stowpad::box {

class BoxPainter {
 public:
  // Paints the whole window of `size` points: chrome, the scene's cards moved
  // by `wobble`, the hovered name and `message` (when not empty).
  void paint(cairo_t* context, Size size, const BoxScene& scene, Vector wobble, const std::string& message);

  // Whether cards lying wholly under opaque cards are left out (the default);
  // either way the window looks the same.
  enum class Culling { hiddenCards, none };
  void setCulling(Culling culling) noexcept { cullingOff_ = culling == Culling::none; }

  // How many cards the last frame painted.
  std::size_t paintedCards() const noexcept { return painted_; }

  // The alpha mask of a picture card's thumbnail when the picture is a
  // cut-out (irregular); nothing for other cards.
  const ImageAlphaMask* cutOut(const BoxMaterial& material);
  // Forgets pictures of cards no longer shown.
  void keepOnly(const std::vector<BoxMaterial>& materials);
  // Makes the thumbnail of one shown picture card that has none yet (top of
  // the pile first). Returns true when a thumbnail was made, so the window
  // must be drawn again and there may be more to make.
  bool loadNextPicture(const BoxScene& scene);

 private:
  struct Picture {
    widget::Bitmap bitmap;
    bool transparent = false;  // some pixel is not fully opaque
    std::optional<ImageAlphaMask> mask;
    bool masked = false;
  };
  // The picture of a picture card, made now when it has not been.
  Picture* picture(const BoxMaterial& material);
  // The picture of a picture card if it was made already.
  Picture* madePicture(const BoxMaterial& material);
  const ImageAlphaMask* mask(Picture& entry);
  // Places every card's image at its pose; returns the hovered card's pose.
  std::optional<CardPose> paintCards(cairo_t* context, Rect content, const BoxScene& scene);
  // Which of `poses` (bottom to top) show at all: the others lie wholly under
  // opaque cards above them and are not painted.
  const std::vector<bool>& visibleCards(const std::vector<CardPose>& poses, Rect content, const BoxScene& scene);
  // Whether the card's face hides what lies below it (all but cut-out pictures).
  bool opaqueFace(const BoxMaterial& material);
  void paintCard(cairo_t* context, const BoxMaterial& material, double scale);
  void paintFileIcon(cairo_t* context, const BoxMaterial& material, double x, double y, double size);

  // A card drawn once at a scale and device scale, reused while it looks the same.
  struct CardImage {
    widget::Bitmap bitmap;
    double scale = 0;
    double deviceScale = 0;
    bool favorite = false;
    bool withPicture = false;  // drawn with its thumbnail, or none will come
  };
  // The card's image, made like `target` (the surface it is painted on) when
  // it was not made for this scale yet.
  cairo_surface_t* cardImage(const BoxMaterial& material, double scale, double deviceScale, cairo_surface_t* target);

  std::map<Uuid, Picture> pictures_;
  std::map<Uuid, CardImage> cards_;
  std::map<std::string, widget::Bitmap> icons_;
  CardOcclusion occlusion_;
  std::vector<CardFootprint> footprints_;
  std::vector<bool> everyCard_;
  bool cullingOff_ = false;
  std::size_t painted_ = 0;
  // The screen's scale factor of the last frame drawn.
  double deviceScale_ = 1;
};

// The content area of a window of `size`: inside the rim.
Rect contentRect(Size size);
// The window's pixel size for a preset.
Size windowSize(BoxSize preset);

}  // namespace stowpad::box
